#pragma once

#include "Quillfen/ClipEditor/AudioClipPlayer.h"
#include "Quillfen/ClipEditor/AudioEditorError.h"
#include "Quillfen/ClipEditor/AudioEditorRestartState.h"
#include "Quillfen/ClipEditor/MP3Export.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Result.h"
#include "core/Uuid.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class AudioSystem;

// The selection clamping rule: 0 ≤ start, start + minimum ≤ end ≤ duration, the minimum being 0.05 s (or
// the whole duration for a shorter source).
AudioClipSelection clampedAudioClipSelection(double start, double end, double duration);

// A clip's length on the timeline and its track (0 when absent or negative, at most 3).
double audioClipTimelineLength(const AudioTimelineClip& clip);
double audioClipTimelineEnd(const AudioTimelineClip& clip);
int audioClipEffectiveTrack(const AudioTimelineClip& clip);

// The audio clip editor: a timeline of clips made from the user's audio files on up to four tracks, each
// with a trimmed selection, a gain and two fades; its preview, which plays every clip's own player at
// its timeline position and advances the playhead 20 times a second from the clock; waveform overviews
// analysed in the background; and the export of one clip or of the mix as WAV. Main thread only.
class AudioClipEditorModel {
public:
    static constexpr int maximumTrackCount = 4;
    static constexpr int overviewPeakCount = 180;

    struct Dependencies {
        std::shared_ptr<Clock> clock;
        // Makes each clip's preview player; without it clips play through `audio`.
        AudioClipPlayerFactory players;
        std::shared_ptr<AudioSystem> audio;
    };

    explicit AudioClipEditorModel(Dependencies dependencies);
    ~AudioClipEditorModel();
    AudioClipEditorModel(const AudioClipEditorModel&) = delete;
    AudioClipEditorModel& operator=(const AudioClipEditorModel&) = delete;

    Observable<std::vector<AudioTimelineClip>> clips;
    Observable<std::optional<Uuid>> selectedClipID;
    Observable<int> trackCount{1};
    Observable<int> selectedTrack{0};
    Observable<double> timelinePlayhead{0};
    Observable<bool> isPlaying{false};
    Observable<bool> exporting{false};
    Observable<std::optional<std::string>> feedback;

    // Derived values.
    double timelineDuration() const;
    std::optional<AudioTimelineClip> selectedClip() const;
    double selectedClipPlayheadTime() const;
    double selectedSelectionDuration() const;
    bool isAnalyzingWaveforms() const;
    bool isExporting() const { return exporting.peek(); }

    // Adds each file (a path or a file:// URL) in order; stops at the first that cannot be opened and
    // gives its error (the clips added before it stay).
    Result<void, AudioEditorError> importAudio(const std::vector<std::string>& locations);
    // Adds one file. A `readPath` (a checked file's /proc/self/fd path, which `held` keeps open while
    // the clip stays) is read in place of the file at `location`, which still names the clip.
    Result<void, AudioEditorError> addClip(
        const std::string& location, Uuid id, const std::string& readPath = {}, std::shared_ptr<const void> held = {});
    void selectClip(Uuid id);
    void setSelectionStart(double seconds);
    void setSelectionEnd(double seconds);
    void setSelection(AudioClipSelection selection, Uuid id);
    void setGain(float gain, Uuid id);
    void setUsesFadeIn(bool on);
    void setUsesFadeOut(bool on);
    void setUsesFadeIn(bool on, Uuid id);
    void setUsesFadeOut(bool on, Uuid id);
    void moveClip(Uuid id, double timelineStart);
    void moveClipToTrack(Uuid id, int track);
    void addTrack();
    void selectTrack(int track);
    void removeClip(Uuid id);
    void removeAllClips();

    // Preview.
    void play();
    void pause();
    void stop();
    void seek(double seconds);
    // One tick of the 20 Hz playhead timer.
    void playheadTimerFired();

    // Where the clip's sound is read: the checked open file it was made from (its /proc/self/fd path, held
    // open while the clip stays), else the file it names.
    std::string readablePath(const AudioTimelineClip& clip) const;

    // Exports the single clip (at timeline start 0) or the mix to `destination` in the background, as WAV,
    // or with `mp3` encoded as MP3 with those settings; the outcome shows in `feedback`. Nothing while an
    // export runs or without clips.
    void exportTimeline(const std::string& destination, std::optional<MP3ExportSettings> mp3 = std::nullopt);
    // Completes when the running export (if any) has ended.
    QCoro::Task<> exportFinished() const;

    AudioEditorRestartState restartState();
    Result<void, std::string> restore(const AudioEditorRestartState& state);

    // The player of a clip (for the views' level and for tests); null when none.
    const AudioClipPlayer* player(Uuid id) const;
    // How often preview was paused (the application pauses the editor when its module is hidden).
    int pauseCount() const { return m_pauseCount; }

    // The scope text of the assistant's application-data snapshot.
    std::string scopeText() const;

private:
    void schedulePlayers(bool playing, double from);
    void startPlayheadTimer();
    void advancePlayhead();
    void startWaveformTask(Uuid id, const std::string& path);
    void clampPlayhead();
    template <typename F> void editClip(Uuid id, F&& edit);

    std::shared_ptr<Clock> m_clock;
    AudioClipPlayerFactory m_makePlayer;
    std::map<Uuid, std::unique_ptr<AudioClipPlayer>> m_players;
    // The checked open files that clips read in place of their named files: the /proc/self/fd path
    // and what keeps it open, for as long as the clip stays.
    struct HeldFile {
        std::string readPath;
        std::shared_ptr<const void> held;
    };
    std::map<Uuid, HeldFile> m_heldFiles;
    std::map<Uuid, TaskHandle> m_waveformTasks;
    TaskHandle m_playheadTimer;
    TaskHandle m_export;
    std::optional<MonotonicTime> m_playbackStartDate;
    double m_playbackStartPosition = 0;
    int m_pauseCount = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The local path of a clip's source URL (a file:// URL or a path).
std::string audioClipLocalPath(const std::string& sourceURL);

} // namespace quillfen
