#pragma once

#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "platform/Audio/AudioCaptureThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class AudioCaptureStream;
class AudioDeviceObservation;
class AudioSystem;

// Why the system-audio capture could not start: the step that failed and the sound server's
// description, or the sound server's refusal to let the program record.
struct SystemAudioTapError {
    std::string operation;
    std::string detail;
    bool accessDenied = false;

    // "System audio recording permission was not granted." for a refusal; otherwise "Zentrova could
    // not <operation> (sound server error: <detail>).".
    std::string description() const;
    bool operator==(const SystemAudioTapError&) const = default;
};

// What the computer plays, recorded from the monitor of the default output and handed on block by
// block: every block as a chunk for the recorder, and about 30 times a second 28 band levels of its
// last 256 frames. The capture follows the default output when the user switches it. Blocks are read
// on a thread of the tap's own, where the callbacks run (audio first, then levels).
class SystemAudioTap {
public:
    using LevelsCallback = std::function<void(std::vector<double>)>;
    using AudioCallback = std::function<void(const RecorderPCMChunk&)>;
    // Runs on the capture thread when the sound server ends a running capture, with its description.
    using StoppedCallback = std::function<void(std::string)>;
    using UptimeSource = std::function<std::uint64_t()>;

    static constexpr int sampleRate = 48000;
    static constexpr int channelCount = 2;
    static constexpr std::size_t blockFrames = 1024;
    static constexpr int bandCount = 28;
    static constexpr std::uint64_t analysisIntervalNanoseconds = 33'333'333;
    static constexpr const char* streamName = "Zentrova System Audio";

    // `uptime` gives nanoseconds of a monotonic clock (the system's when empty).
    SystemAudioTap(std::shared_ptr<AudioSystem> audio, LevelsCallback onLevels, AudioCallback onAudio,
        StoppedCallback onStopped, UptimeSource uptime = {});
    ~SystemAudioTap();
    SystemAudioTap(const SystemAudioTap&) = delete;
    SystemAudioTap& operator=(const SystemAudioTap&) = delete;

    // Opens the capture and starts reading; blocks while the sound server answers, so it runs off the
    // main thread. Does nothing when already running. On failure nothing is left running.
    std::optional<SystemAudioTapError> start();
    // Ends the capture: interrupts a read that waits and waits a bounded time for the thread (see
    // AudioCaptureThread), so a sound server that stopped answering cannot hold the caller. Safe in
    // any state and more than once. Not at the same time as `start`.
    void stop();
    bool isRunning() const { return m_capture.isRunning(); }
    // Whether the capture pauses while the default output plays nothing (no blocks, no levels, no
    // wakeups meanwhile); off until set. Kept across starts and output switches. Not at the same time
    // as `start` or `stop`.
    void setPausesWhileOutputIdle(bool pauses);

    // One captured block: to the audio callback, the diagnostics, and (at most once an analysis
    // interval) the band analyser over its last 256 frames mixed to mono.
    void handle(const RecorderPCMChunk& chunk);

private:
    void recordDiagnostics(const RecorderPCMChunk& chunk);

    std::shared_ptr<AudioSystem> m_audio;
    LevelsCallback m_onLevels;
    AudioCallback m_onAudio;
    StoppedCallback m_onStopped;
    UptimeSource m_uptime;

    std::unique_ptr<AudioDeviceObservation> m_observation;
    std::shared_ptr<std::atomic<bool>> m_devicesChanged = std::make_shared<std::atomic<bool>>(false);
    AudioCaptureThread m_capture;
    bool m_pausesWhileOutputIdle = false;

    // Touched only by the capture thread while it runs (and by `stop` after it has ended).
    std::uint64_t m_lastAnalysisTime = 0;
    long m_diagnosticCallbackCount = 0;
    std::int16_t m_diagnosticPeak = 0;
    bool m_didLogFirstDiagnosticCallback = false;
};

} // namespace quillfen
