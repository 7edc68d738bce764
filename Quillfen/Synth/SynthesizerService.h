#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/SynthAudioEngine.h"
#include "Quillfen/Synth/SynthDSPRenderer.h"
#include "Quillfen/Synth/SynthFilePanels.h"
#include "Quillfen/Synth/SynthMIDIOverview.h"
#include "Quillfen/Synth/SynthMicrophoneCapture.h"
#include "Quillfen/SynthStudio/AISynthLibrary.h"
#include "Quillfen/SynthStudio/AISynthScore.h"
#include "Quillfen/SynthStudio/SynthStudioSession.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillfen {

class AudioSystem;
class MidiSystem;
class ModuleMIDIInput;
class SettingsStore;
class SoundFiles;

// Why a performance did not play to its end: an app-control error for the assistant, or the
// cancellation of the calling task.
struct SynthPerformanceFailure {
    std::optional<AIAppControlError> error; // none: cancelled
    bool cancelled() const { return !error.has_value(); }
};

// The application's one synthesizer: the persisted sound, switching on and off, preview notes, the
// meter, MIDI input, the studio's view state and assistant performances. Lives on the main thread
// and never renders sound itself: it drives the audio engine and the renderer, changing what the
// render thread reads only inside short sections on the renderer's lock.
class SynthesizerService final : public QObject {
    Q_OBJECT

public:
    struct Services {
        std::shared_ptr<AudioSystem> audio; // no output (every start fails) when empty
        std::shared_ptr<MidiSystem> midi; // no MIDI input when empty
        std::shared_ptr<Clock> clock; // the system clock when empty
        // When set, MIDI input is opened by `startMIDIInput` rather than by the construction.
        bool defersMIDIInput = false;
        // Asks whether the microphone may be used; the answer comes on the main thread, at once or
        // later. Granted when empty: the desktop has no per-application microphone permission.
        std::function<void(std::function<void(bool granted)>)> microphoneAccess = {};
        // The session package in which the studio's tracks are kept from one run to the next: read
        // back at construction, rewritten whenever what the studio holds changes while it is stopped.
        // Empty: the studio starts empty every time.
        std::string keptStudioPackage = {};
    };

    SynthesizerService(SettingsStore* defaults, Services services, QObject* parent = nullptr);
    ~SynthesizerService() override;

    // Opens MIDI input when the construction left it for later; nothing when it is open.
    void startMIDIInput();

    // Sound (persisted; clamped on assignment).
    Observable<SynthInstrument> instrument;
    Observable<double> tuningCents;
    Observable<double> brightness;
    Observable<double> texture;
    Observable<double> motion;
    Observable<double> space;
    Observable<double> masterGain;
    Observable<int> keyboardOctave;

    Observable<std::vector<std::string>> midiSourceNames;
    // False once MIDI input could not be opened (no sequencer on this machine, or access refused).
    Observable<bool> midiAvailable{true};
    Observable<SynthVisualFrame> visualFrame;
    Observable<bool> isActive{false};
    Observable<std::optional<std::string>> audioError;

    Observable<SynthStudioStatus> studioStatus;
    Observable<int> selectedTrack{0};
    Observable<bool> showsTracks{false};
    Observable<bool> studioMetronome{false};
    Observable<bool> studioBusy{false};
    Observable<std::optional<std::string>> studioMessage;
    // What the start says in short of a kept studio that could not be read (set aside, or left where
    // it was; `studioMessage` says where, or why, in full): the card shows it until the user opens the
    // tracks.
    Observable<std::optional<std::string>> keptStudioNotice;
    Observable<bool> expandedFeaturesActive{false};
    Observable<int> editorStartBar{1};
    Observable<int> editorVisibleBars{4};
    Observable<bool> editorFitsSong{false};
    Observable<bool> editorFollowsPlayback{true};
    Observable<std::uint64_t> editorRevision{0};
    // The piano roll's window: its notes, or the condensed overview when more than 512 fall into it.
    Observable<std::vector<SynthTrackNote>> editorNotes;
    Observable<std::vector<SynthMIDIOverviewColumn>> editorOverview;
    Observable<bool> editorOverviewBuilding{false};
    // The on-screen effect visualisations, and the readouts of the selected track's effects gathered
    // for them while any is registered.
    Observable<std::set<Uuid>> effectVisualizationOwners;
    Observable<std::map<Uuid, SynthEffectReadout>> effectReadouts;
    Observable<bool> microphoneEnabled{false};
    Observable<bool> microphoneMonitoring{false};
    // The microphone sampler: starting while permission is asked, the input's level and captured
    // samples, and the monitoring gain in decibels (0...24; not a number gives 12).
    Observable<bool> microphoneStarting{false};
    Observable<double> microphoneLevel{0};
    Observable<int> microphoneFrames{0};
    Observable<double> microphoneGainDB{12};
    // The imprint: the last captured or loaded one and how the voices use it. Assigning one of the
    // three settings hands the imprint to the renderer, also when the value stays the same.
    Observable<std::optional<SynthImprint>> capturedImprint;
    Observable<bool> imprintEnabled{false};
    Observable<double> imprintBlend{1};
    Observable<double> imprintFormant{0};
    Observable<std::optional<Uuid>> aiPerformanceID;

    // The assistant's current draft score and the score of its last completed performance; the
    // assistant's commands read and replace them.
    std::optional<AISynthScore> aiScore;
    std::optional<AISynthScore> lastPerformedScore;
    // The saved-music library in the assistant's workspace ("Music Library"), fixed at construction.
    const AISynthLibrary& scoreLibrary() const { return m_scoreLibrary; }

    SettingsStore* defaults() const { return m_defaults; }
    // The clock its timers and the assistant's timed notes run on.
    const std::shared_ptr<Clock>& clock() const { return m_clock; }
    SynthParameters currentSound() const;
    bool isDrumKitSelected() const;
    bool isMicSamplerSelected() const;
    std::string currentSoundTitle() const;
    bool isPerformingAIScore() const { return aiPerformanceID.peek().has_value(); }
    const std::set<int>& pressedPreviewNotes() const { return m_pressedPreviewNotes; }
    // Whether the meter runs: while the synthesizer is active and a view that shows it is on screen
    // (or a take runs, whose note store the status refresh keeps ahead).
    bool hasMeterTimer() const { return m_meterTask.isValid(); }
    // Whether the output is paused because nothing sounds; the next note, playback, take, performance
    // or microphone opens it again.
    bool outputRestsWhileQuiet() const { return m_outputResting; }
    // How often a running output is checked for silence; it pauses at the second quiet check in a row.
    static constexpr int outputCheckMilliseconds = 500;
    int meterIntervalMilliseconds() const;

    void applySound(const SynthParameters& sound);
    void applyFactoryPreset(const std::string& id);
    void changeKeyboardOctave(int delta);
    void setActive(bool active);
    void pressNote(int note, std::uint8_t velocity);
    void releaseNote(int note);
    void stopAllNotes();
    void refreshStudioStatus();
    void setSurface(const std::string& surface, bool expanded);
    void setTrackInstrument(int track, const std::string& identifier);
    void moveStudio(int bar);

    // Studio transport and recording.
    void togglePlayback();
    void setSongMode(bool songMode);
    void recordSelectedTrack();
    void setDrumVariation(double variation);
    void setQuantization(const SynthQuantization& quantization);
    // The selected track's effect chain.
    void addEffect(SynthPedalKind kind);
    void moveEffect(const Uuid& id, int offset);
    void removeEffect(const Uuid& id);
    void updateEffect(const SynthPedalSettings& settings);
    void clearTrack(int track);
    // The imprint of the selected track's recording, analysed in the background.
    void captureImprint();
    // The microphone sampler.
    void startMicrophone();
    void stopMicrophone();
    // What the studio says while the mic is on; turning it off takes the words away.
    static std::string microphoneOnMessage();
    void setMicrophoneMonitoring(bool monitoring);
    // The last second of input becomes the selected track's texture; the microphone goes off.
    void captureMicTexture();
    // The studio's tempo (60...180 bpm) and loop length (1, 2, 4 or 8 bars), changed only while
    // stopped and while no track holds loop audio; the selected track's volume, mute and solo.
    void setStudioTempo(int bpm, int bars);
    void setTrackGain(double gain);
    void setTrackMuted(bool muted);
    void setTrackSolo(bool solo);

    // The piano roll: its window, note edits, zoom and paging.
    void refreshEditor();
    void editNote(std::optional<std::uint32_t> removing, std::optional<SynthTrackNote> inserting);
    void zoomEditor(bool out);
    void fitEditorToSong();
    void setEffectVisualization(const Uuid& owner, bool active);
    // A view that shows the meter (the signal line, the keyboard's lit keys, the backdrop, the effect
    // readouts) says whether it can be seen: on screen, not covered, with the screens lit. A view is
    // known by its address and withdraws before it goes.
    void setMeterViewer(const void* viewer, bool shown);
    void followPlaybackInEditor();
    // The first bar of the page of `visibleBars` bars that holds `beat`; none for a beat that is
    // negative or not finite.
    static std::optional<int> editorPageStartBar(int visibleBars, double beat);
    // The running overview computation, note edit, imprint or texture work, for tests that wait for it.
    QCoro::Task<> studioWorkFinished();
    // The meter timer's work, also callable by tests.
    void meterTick();

    // Session files and the track mix (SynthesizerServiceFiles.cpp). Each refuses silently while the
    // studio is busy or a take runs or waits; the work runs off the main thread and ends with a
    // message in `studioMessage`.
    void setFilePanels(std::shared_ptr<SynthFilePanels> panels) { m_filePanels = std::move(panels); }
    // The sound file facility of saves and exports (the system's unless a test sets another).
    void setSoundFiles(std::shared_ptr<SoundFiles> files) { m_soundFiles = std::move(files); }
    void presentOpenSessionPanel();
    // Saves the session, or with `exportMix` exports the track mix, to a place the user chooses.
    void presentSavePanel(bool exportMix);
    void saveStudio(const std::filesystem::path& destination, bool exportMix);
    void openSession(const std::filesystem::path& folder);
    // The studio as a session package holds it. The caller holds the renderer's lock.
    SynthStudioSnapshot makeSessionSnapshot();
    // The same under the renderer's lock; none while a track takes or holds a recording.
    std::optional<SynthStudioSnapshot> sessionSnapshotUnlessRecording();
    // The same without the tracks' contents: the package's document alone.
    SynthStudioDocument makeSessionDocument();
    // The panel of a track mix export for the studio's status: CAF only for a song of more than
    // 10,000 seconds.
    static SynthFilePanel exportPanel(const SynthStudioStatus& status);
    // The running save, export or open, for tests that wait for it.
    QCoro::Task<> sessionFileWorkFinished();
    // The reading back or the keeping of the studio between runs, for tests that wait for it.
    QCoro::Task<> keptStudioWorkFinished();

    // Plays a performance on the renderer's clock and returns once it has played to its end.
    QCoro::Task<Result<void, SynthPerformanceFailure>> perform(
        std::shared_ptr<const SynthPerformance> performance, CancellationToken cancellation = {});

    SynthAudioEngine& audioEngine() { return *m_audio; }
    SynthDSPRenderer& renderer() { return m_audio->renderer(); }
    ModuleMIDIInput* midiInput() { return m_midiInput.get(); }

    // The MIDI input's handlers (any thread).
    void handleMIDIMessage(const SynthMIDIMessage& message);
    void updateMIDISources(const std::vector<std::string>& names);

private:
    void persistAndApply();
    void applySoundToRenderer();
    void restoreSelectedTrackSound();
    // Starts the meter when it should run and does not (or, with `restart`, anew at the current rate),
    // stops it when it should not.
    void followMeterViewers(bool restart = false);
    void startMeterTimer();
    void stopMeterTimer();
    void startAudioIfNeeded();
    // Pauses the output once it has been quiet for a whole check period.
    void checkOutputQuiet();
    void stopOutputWatch();
    bool studioIdle() const;
    void refreshEffectReadouts();
    QCoro::Task<> buildOverview(Uuid request, std::shared_ptr<SynthNoteStorage> storage, std::int64_t noteCount,
        int track, double start, double end, SynthQuantization quantization, CancellationToken cancellation);
    // The studio kept between runs (SynthesizerServiceKeeping.cpp): what a change is recognised by,
    // what a session package would hold, and the identities and revisions of the tracks' contents.
    struct KeptStudioMark {
        SynthStudioDocument document;
        std::vector<const void*> contents;
        std::vector<std::uint64_t> revisions;
        bool operator==(const KeptStudioMark&) const = default;
    };
    KeptStudioMark keptStudioMark();
    // Completes once each of the tasks has finished, each read when the one before has (a task may start
    // another).
    QCoro::Task<> tasksFinished(std::vector<TaskHandle SynthesizerService::*> tasks);
    void keepStudioIfChanged();
    QCoro::Task<> writeKeptStudio(SynthStudioSnapshot snapshot);
    QCoro::Task<> readKeptStudio();
    void adoptSession(const SynthStudioSnapshot& snapshot);
    void initializeLiveInput();
    void completeMicrophoneStart(Uuid requestID);
    void finishMicrophoneStart(Uuid requestID, bool granted);
    void applyMicrophoneGain();
    void refreshMicrophone();
    QCoro::Task<> buildMicTexture(std::vector<float> samples, int track);
    void applyImprint();
    QCoro::Task<> runImprintCapture(std::shared_ptr<const SynthStudioSnapshot> source, int track);
    QCoro::Task<> applyNoteEdit(std::shared_ptr<SynthNoteStorage> storage, int track,
        std::optional<std::uint32_t> removing, std::optional<SynthTrackNote> inserting);

    SettingsStore* m_defaults;
    std::shared_ptr<Clock> m_clock;
    AISynthLibrary m_scoreLibrary;
    std::unique_ptr<SynthAudioEngine> m_audio;
    std::shared_ptr<ModuleMIDIInput> m_midiInput;
    bool m_midiInputStarted = false;
    std::set<int> m_pressedPreviewNotes;
    std::set<std::string> m_expandedSurfaces;
    TaskHandle m_meterTask;
    std::set<const void*> m_meterViewers;
    int m_studioMeterTick = 0;
    TaskHandle m_outputWatch;
    int m_quietChecks = 0;
    bool m_outputResting = false;
    bool m_restoringTrackSound = false;
    bool m_reassigningTrack = false;
    TaskHandle m_editorOverviewTask;
    Uuid m_editorOverviewRequest = Uuid::random();
    TaskHandle m_noteEditTask;
    bool sessionFilesAllowed() const;
    QCoro::Task<> writeSession(SynthStudioSnapshot snapshot, std::filesystem::path destination, bool exportMix);
    QCoro::Task<> readSession(std::filesystem::path folder);
    std::shared_ptr<SynthFilePanels> m_filePanels;
    std::shared_ptr<SoundFiles> m_soundFiles;
    TaskHandle m_sessionFileTask;
    std::string m_keptStudioPackage;
    std::optional<KeptStudioMark> m_keptMark;
    bool m_keepPending = false;
    bool m_readingKeptStudio = false;
    TaskHandle m_keepTask;
    TaskHandle m_readKeptTask;
    std::shared_ptr<AudioSystem> m_audioSystem;
    std::function<void(std::function<void(bool)>)> m_microphoneAccess;
    std::unique_ptr<SynthMicrophoneCapture> m_microphoneCapture;
    Uuid m_microphoneRequestID = Uuid::random();
    std::uint64_t m_microphoneGeneration = 0;
    MonotonicTime m_microphoneLastInput{};
    TaskHandle m_micTextureTask;
    TaskHandle m_imprintTask;
    // Checked by the MIDI thread's posted work: whether the service still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Cancelled when the service goes: ends the clock waits of a performance.
    CancellationSource m_lifetime;
};

} // namespace quillfen
