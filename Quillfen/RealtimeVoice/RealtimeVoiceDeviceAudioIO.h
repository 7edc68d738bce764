#pragma once

#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceAudioIO.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTimer;

namespace quillfen {

class AudioSystem;
class AudioOutputStream;
class EchoCancellation;

// The voice conversation's audio end on the sound server. Capture reads the default input at
// `captureRate` (the sound server converts the device's own format) in taps of max(rate / 30, 512)
// frames on a thread of its own; each tap goes through the echo canceller in 10 ms frames and then the
// input processor, and becomes one 24 kHz chunk with its band levels. Playback is one 24 kHz mono
// output stream whose samples the echo canceller also hears as its render side, so the assistant's
// voice is taken out of what the microphone picks up. Capture never runs without echo cancellation.
//
// The callbacks run on the capture thread; `stop()` waits for a running tap to finish, so they must
// not wait for the main thread.
class RealtimeVoiceDeviceAudioIO final : public XAIRealtimeVoiceAudioIO {
public:
    RealtimeVoiceDeviceAudioIO(
        std::shared_ptr<AudioSystem> audio, EchoCancellation& echoCancellation, int captureRate = 48000);
    ~RealtimeVoiceDeviceAudioIO() override;
    RealtimeVoiceDeviceAudioIO(const RealtimeVoiceDeviceAudioIO&) = delete;
    RealtimeVoiceDeviceAudioIO& operator=(const RealtimeVoiceDeviceAudioIO&) = delete;

    Result<void, RealtimeVoiceAudioError> startInput(AudioHandler onAudio, LevelsHandler onLevels) override;
    void stop() override;
    bool isVoiceProcessingActive() const override;
    Result<void, RealtimeVoiceAudioError> play(std::string chunk, std::function<void()> completion) override;
    void stopPlayer() override;

    // Frames in one capture tap at `sampleRate`: about 33 ms, never fewer than 512.
    static std::size_t tapFrames(double sampleRate);
    // The 28 band levels of a 24 kHz chunk, from at most its last 256 samples.
    static std::vector<double> chunkLevels(const std::string& chunk);

    bool hasPlaybackConnection() const { return m_output != nullptr; }
    bool isCapturing() const { return m_capture != nullptr; }

    struct Player;
    struct Capture;

private:
    void connectPlayback();
    void deliverCompletions();

    std::shared_ptr<AudioSystem> m_audio;
    EchoCancellation& m_echoCancellation;
    int m_captureRate;
    std::shared_ptr<Player> m_player;
    std::unique_ptr<Capture> m_capture;
    bool m_voiceProcessingActive = false;
    struct PendingCompletion {
        std::uint64_t serial;
        std::function<void()> completion;
    };
    std::deque<PendingCompletion> m_completions;
    std::unique_ptr<QTimer> m_completionTimer;
    std::unique_ptr<AudioOutputStream> m_output; // last: it stops rendering before the player goes
};

} // namespace quillfen
