#pragma once

#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceAudioIO.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen::testing {

// The voice audio end for model tests: a test delivers captured chunks and levels itself (on the
// thread it likes, as the capture thread would), scripts start and play failures and the echo
// cancellation flag, and finishes queued playback chunk by chunk. Every call is logged in order.
class FakeRealtimeVoiceAudioIO final : public XAIRealtimeVoiceAudioIO {
public:
    struct Queued {
        std::string chunk;
        std::function<void()> completion;
    };

    std::optional<RealtimeVoiceAudioError> startFailure;
    std::optional<RealtimeVoiceAudioError> playFailure;
    bool voiceProcessing = true;
    std::vector<std::string> calls; // "startInput", "stop", "play", "stopPlayer"
    std::deque<Queued> queued;
    std::vector<std::string> played;

    Result<void, RealtimeVoiceAudioError> startInput(AudioHandler onAudio, LevelsHandler onLevels) override
    {
        calls.push_back("startInput");
        stopCapture();
        if (startFailure)
            return Failure(*startFailure);
        m_onAudio = std::move(onAudio);
        m_onLevels = std::move(onLevels);
        return {};
    }
    void stop() override
    {
        calls.push_back("stop");
        stopCapture();
    }
    bool isVoiceProcessingActive() const override { return capturing() && voiceProcessing; }
    Result<void, RealtimeVoiceAudioError> play(std::string chunk, std::function<void()> completion) override
    {
        calls.push_back("play");
        if (chunk.size() < 2)
            return {};
        if (playFailure)
            return Failure(*playFailure);
        queued.push_back({std::move(chunk), std::move(completion)});
        return {};
    }
    void stopPlayer() override
    {
        calls.push_back("stopPlayer");
        queued.clear();
    }

    bool capturing() const { return static_cast<bool>(m_onAudio); }
    // One captured chunk, as the capture thread hands it over: the levels first, then the audio.
    void capture(std::string chunk, std::vector<double> levels = std::vector<double>(levelBands, 0.0))
    {
        if (m_onLevels)
            m_onLevels(std::move(levels));
        if (m_onAudio)
            m_onAudio(std::move(chunk));
    }
    // Plays the oldest queued chunk to its end; false when none waits.
    bool finishOne()
    {
        if (queued.empty())
            return false;
        Queued next = std::move(queued.front());
        queued.pop_front();
        played.push_back(std::move(next.chunk));
        if (next.completion)
            next.completion();
        return true;
    }

private:
    void stopCapture()
    {
        m_onAudio = nullptr;
        m_onLevels = nullptr;
    }
    AudioHandler m_onAudio;
    LevelsHandler m_onLevels;
};

} // namespace quillfen::testing
