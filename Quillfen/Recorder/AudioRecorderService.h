#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Recorder/AudioRecorderInputCapture.h"
#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/Recorder/AudioRecordingManifest.h"
#include "Quillfen/Recorder/AudioRecordingSessionWriter.h"
#include "Quillfen/Recorder/RecorderLevelTest.h"
#include "Quillfen/Recorder/RecorderSourceTimeline.h"
#include "Quillfen/Recorder/RecorderSystemAudio.h"

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class AudioDeviceObservation;
class AudioSystem;
class SettingsStore;

// A player of one WAV part for review playback.
class RecorderAudioPlayer {
public:
    virtual ~RecorderAudioPlayer() = default;
    virtual double duration() const = 0;
    virtual bool play() = 0; // false when it cannot start
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual double currentTime() const = 0;
    virtual bool isPlaying() const = 0; // false once the part has played to its end
};
// Opens a part; nothing when it cannot.
using RecorderPlayerFactory = std::function<std::unique_ptr<RecorderAudioPlayer>(const std::string& path)>;

// The application's one audio recorder: up to three sources (system audio, two input devices)
// recorded into one session folder of WAV parts, with the state, meters and messages the card, the
// assistant and the status item show; the speaking-level test; review playback and deletion of
// recordings. Main thread only: captures hand audio to the session writer and levels to main-thread
// calls tagged with the capture's generation.
class AudioRecorderService : public QObject {
public:
    static constexpr const char* inputDefaultsKey = "audioRecorderInputDeviceUID";
    static constexpr const char* secondInputDefaultsKey = "audioRecorderSecondInputDeviceUID";
    static constexpr const char* systemAudioUnavailableMessage = "System audio capture is unavailable.";
    static constexpr const char* playbackUnavailableMessage = "Playback is unavailable for this track.";
    // For a second after a take stopped itself, a click on RECORD (meant for the STOP it replaced) is not
    // taken.
    static constexpr std::chrono::milliseconds selfStopGuard{1000};

    struct Dependencies {
        std::shared_ptr<AudioSystem> audio; // no inputs when empty
        std::shared_ptr<Clock> clock; // the system clock when empty
        // The captures of the inputs; on the sound system when empty.
        std::function<std::unique_ptr<AudioRecorderInputCapture>()> makeInputCapture;
        // The answer to "may Zentrova use the microphone?"; granted when empty.
        std::function<QCoro::Task<bool>()> requestMicrophoneAccess;
        RecorderPlayerFactory makePlayer; // plays WAV files through `audio` when empty
        // Calls `notShown` on the main thread when no file manager could show the folder.
        std::function<void(const std::string& folder, std::function<void()> notShown)> revealInFileManager;
        AudioRecordingSessionWriter::Options writerOptions;
        // Whether creation lists the inputs (else the owner calls `refreshAudioInputs` once it may
        // reach the sound server).
        bool refreshesInputsAtCreation = true;
    };

    AudioRecorderService(std::string rootURL, SettingsStore* defaults, Dependencies dependencies);
    ~AudioRecorderService() override;

    // MARK: Observable state
    Observable<AudioRecorderState> state;
    Observable<bool> capturesSystemAudio{false};
    Observable<bool> capturesAudioInput{true};
    Observable<std::string> selectedSecondAudioInputUID; // empty: no second input
    Observable<double> secondAudioInputPeakDB{-60};
    Observable<std::vector<AudioInputDevice>> availableAudioInputs;
    Observable<std::string> selectedAudioInputUID;
    Observable<double> audioInputPeakDB{-60};
    Observable<bool> isTestingLevels{false};
    Observable<int> levelTestSecondsRemaining{5};
    Observable<std::optional<std::string>> levelTestMessage;
    Observable<double> elapsedSeconds{0};
    Observable<std::vector<AudioRecordingSummary>> recordings;
    Observable<std::optional<std::string>> activeFolderURL;
    Observable<std::optional<AudioRecorderPermission>> permissionNeeded;
    Observable<std::optional<Uuid>> playbackRecordingID;
    Observable<std::optional<AudioRecorderSource>> playbackSource;
    Observable<bool> isPlaybackPlaying{false};
    Observable<double> playbackElapsedSeconds{0};
    Observable<double> playbackDuration{0};
    Observable<std::optional<std::string>> playbackError;
    // What the start-up scan could not read and where it was set aside; gone once a recording starts.
    Observable<std::optional<std::string>> libraryMessage;
    // The lines the card's status message takes beyond its first, at the card's width, as the card
    // measured them: the column's height estimate gives the card room for them.
    Observable<int> statusExtraLines{0};
    // The height the compact card's content needs at its width and font scale, as the card measured it
    // once laid out: the column gives the card that height (and no empty band below it).
    struct MeasuredCardHeight {
        double fontScale = 1;
        double height = 0;
        bool operator==(const MeasuredCardHeight&) const = default;
    };
    Observable<std::optional<MeasuredCardHeight>> measuredCardHeight;

    // Called after each state change the operations name (installed by the application model).
    std::function<void()> stateDidChange;

    const std::string& rootURL() const { return m_rootURL; }
    bool isActive() const { return state.get().isActive(); }
    // Input 1 when recorded, then system audio when recorded, then Input 2 when one is chosen.
    std::vector<AudioRecorderSource> requestedSources() const;

    // MARK: Operations
    void refreshAudioInputs();
    QCoro::Task<> start(RecorderSystemAudio systemAudio);
    QCoro::Task<> stop();
    void shutdown();
    void revealLatestRecording();

    // Speaking-level test.
    QCoro::Task<> startLevelTest();
    void cancelLevelTest();
    const RecorderLevelTest& levelTest() const { return m_levelTest; }

    // Review playback and deletion.
    void togglePlayback(const AudioRecordingSummary& recording, AudioRecorderSource source);
    void startPlayback(const AudioRecordingSummary& recording, AudioRecorderSource source);
    void pausePlayback();
    void resumePlayback();
    void stopPlayback();
    // Removes a recording's folder (only one directly inside the root, never through a link).
    Result<void, AudioRecorderError> deleteRecording(const Uuid& id);

    // Whether the last take stopped itself (the writer failed) less than `selfStopGuard` ago.
    bool stoppedItselfJustNow() const;
    // Why a take that stopped itself ended, for its row: "the disk could not keep up" for a disk that
    // fell behind, else the writer's message in lower case.
    static std::string stopReason(const std::string& writerMessage);

    // For tests: the running session's writer.
    AudioRecordingSessionWriter* writer() const { return m_writer.get(); }

private:
    struct Playback;

    void setState(AudioRecorderState next);
    void notifyStateChange();
    // A take whose capture has ended, with its writer still to finish.
    struct EndedTake {
        std::shared_ptr<AudioRecordingSessionWriter> writer;
        AudioRecordingSessionWriter::Ending ending;
    };
    // Ends the capture now (the take's end): stops the sources and hands on the writer; nothing when no
    // take ran.
    std::optional<EndedTake> endCapture(
        AudioRecordingStatus status, std::optional<std::string> stopReason = std::nullopt);
    // Ends the capture and waits for the writer (for the program's end).
    void finishCapture(AudioRecordingStatus status, std::optional<std::string> stopReason = std::nullopt);
    // The writer finishes on its own thread; the take is listed once it has.
    QCoro::Task<> finishOffTheMainThread(EndedTake take);
    void finishInTheBackground(EndedTake take);
    void listFinished(const std::shared_ptr<AudioRecordingSessionWriter>& writer, const AudioRecordingSummary& summary);
    void failStart(const AudioRecorderError& error, bool systemAudioRequested, const RecorderSystemAudio& systemAudio);
    void startElapsedTimer(Date from);
    AudioRecorderInputCapture::LevelCallback levelConsumer(bool first);
    std::optional<AudioInputDevice> listedDevice(const std::string& uid) const;
    void writerFailed(const Uuid& session, const std::string& message);
    bool playCurrentPart();
    void failPlayback();
    void updatePlaybackElapsed();
    void startPlaybackTimer();
    void startObservingDevices();

    std::string m_rootURL;
    SettingsStore* m_defaults = nullptr;
    Dependencies m_dependencies;
    std::shared_ptr<Clock> m_clock;
    RecorderLevelTest m_levelTest;
    TaskHandle m_levelTestTask;
    Uuid m_inputCaptureID;
    std::unique_ptr<AudioRecorderInputCapture> m_inputCapture;
    std::unique_ptr<AudioRecorderInputCapture> m_secondInputCapture;
    std::shared_ptr<AudioRecordingSessionWriter> m_writer;
    // The writers of takes that have ended and are not yet finished, oldest first.
    std::vector<std::shared_ptr<AudioRecordingSessionWriter>> m_finishing;
    std::shared_ptr<RecorderSourceTimeline> m_timeline;
    TaskHandle m_timerTask;
    std::optional<RecorderSystemAudio> m_activeSystemAudio;
    std::unique_ptr<Playback> m_playback;
    std::unique_ptr<AudioDeviceObservation> m_deviceObservation;
    std::optional<MonotonicTime> m_stoppedItselfAt;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quillfen
