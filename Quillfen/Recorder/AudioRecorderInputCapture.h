#pragma once

#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"
#include "core/Result.h"
#include "platform/Audio/AudioCaptureThread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class AudioSystem;
class NoiseSuppression;
class RecorderProcessingQueue;

// An input device that can be recorded: its stable identifier (the sound server's name of the
// source) and its name for people.
struct AudioInputDevice {
    std::string id;
    std::string name;
    int channels = 1;
    bool operator==(const AudioInputDevice&) const = default;
};

// The sound system's recording inputs, without the monitors of outputs (system audio reaches the
// recorder through its own service), without entries lacking an identifier, a name or channels,
// sorted by name as a file manager sorts (case aside, runs of digits by value; equal names keep the
// system's order). Never fails: a sound system that cannot be reached lists nothing.
std::vector<AudioInputDevice> audioInputDevices(AudioSystem& audio);
// The order of names used above: negative, zero or positive.
int compareNamesLikeFileManager(const std::string& a, const std::string& b);

// The level statistics of a stretch of audio: the largest magnitude (1.0 = full scale), the sum of
// the squared samples, how many samples they are and the seconds covered.
struct RecorderLevelSample {
    double peak = 0;
    double squareSum = 0;
    std::int64_t sampleCount = 0;
    double duration = 0;

    void add(const RecorderLevelSample& other);
    // One buffer of interleaved 16-bit samples (value / 32768 per sample).
    static RecorderLevelSample measure(
        const std::int16_t* interleaved, std::size_t frames, int channels, double sampleRate);
    bool operator==(const RecorderLevelSample&) const = default;
};

// Interleaved 16-bit samples of `inputChannels` channels as a chunk of `outputChannels` channels
// (at least one; missing input channels repeat the last one): each sample v becomes
// round(max(v / 32768, -1) * 32767), halves away from zero. Nothing for an empty buffer.
std::optional<RecorderPCMChunk> makeRecorderPCMChunk(
    const std::int16_t* interleaved, std::size_t frames, int inputChannels, int outputChannels, double sampleRate);

// One input device captured into level samples (at least 0.1 s of audio each) and, when asked for,
// PCM chunks. Both callbacks run on a thread of the capture (never the caller's), one at a time.
class AudioRecorderInputCapture {
public:
    using LevelCallback = std::function<void(const RecorderLevelSample&)>;
    using AudioCallback = std::function<void(const RecorderPCMChunk&)>;

    virtual ~AudioRecorderInputCapture() = default;
    // Stops whatever ran, then captures `device` (the default input when absent). `voiceProcessing`
    // asks for the recorder's "Natural Voice" configuration.
    virtual Result<void, AudioRecorderError> start(const std::optional<AudioInputDevice>& device, bool voiceProcessing,
        LevelCallback onLevel, AudioCallback onAudio)
        = 0;
    // Ends the capture; the callbacks are not called after it returns.
    virtual void stop() = 0;
};

// The capture on the platform's sound system: a recording stream of 16-bit samples at 48,000 Hz with
// the device's channels, read 1,024 frames at a time on a thread of its own, which a stop interrupts
// (a device or sound server that went quiet never holds the caller). With voice processing
// ("Natural Voice") every buffer goes through noise suppression before it is measured and handed on;
// when no suppressor can be made the start fails rather than record the raw input under that name. The
// suppression runs on a thread of its own behind a queue of `suppressionBacklogSeconds`, so that a busy
// machine delays the levels and chunks rather than losing audio; the callbacks then run on that thread.
// While it is more than half that far behind, the audio is handed on without suppression until it has
// caught up, and a stop of a recording hands on everything captured before it (see
// RecorderProcessingQueue).
class SoundServerInputCapture final : public AudioRecorderInputCapture {
public:
    static constexpr int sampleRate = 48000;
    static constexpr std::size_t framesPerBuffer = 1024;
    static constexpr double suppressionBacklogSeconds = 10;

    // `suppression`: the system's noise suppression when absent (not owned).
    explicit SoundServerInputCapture(std::shared_ptr<AudioSystem> audio, NoiseSuppression* suppression = nullptr);
    ~SoundServerInputCapture() override;

    Result<void, AudioRecorderError> start(const std::optional<AudioInputDevice>& device, bool voiceProcessing,
        LevelCallback onLevel, AudioCallback onAudio) override;
    void stop() override;

private:
    std::shared_ptr<AudioSystem> m_audio;
    NoiseSuppression* m_suppression;
    AudioCaptureThread m_capture;
    std::shared_ptr<RecorderProcessingQueue> m_queue;
    bool m_queueRecords = false; // its blocks are recorded, not only measured
};

} // namespace quillfen
