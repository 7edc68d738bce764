// The realtime voice capture path, per second of live audio: WebRTC echo cancellation (with the played
// voice as its render side) in 10 ms frames at 48 kHz, resampling to 24 kHz, the band levels and the
// service message text of every 33 ms tap. The "audio_s_per_cpu_s" counter is seconds of audio handled
// per second of processor time; at least 20 keeps the path within 5 % of one core.

#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeInputAudioProcessor.h"
#include "Quillfen/RealtimeVoice/XAIRealtimeVoiceMessages.h"
#include "platform/Audio/EchoCancellation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace quillfen {
namespace {

void captureToSend(benchmark::State& state)
{
    constexpr int captureRate = 48000;
    auto made = EchoCancellation::system().create(captureRate, 24000);
    if (!made.ok()) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    std::unique_ptr<EchoCanceller> canceller = std::move(made.value());
    auto processor = XAIRealtimeInputAudioProcessor::make(captureRate, 1);
    const std::size_t tapFrames = RealtimeVoiceDeviceAudioIO::tapFrames(captureRate);

    // One second of a voice-like signal at the microphone (with the played voice's echo in it) and the
    // second of played voice the canceller hears.
    std::vector<std::int16_t> microphone(captureRate);
    std::vector<float> played(24000);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < played.size(); ++i)
        played[i] = static_cast<float>(
            0.3 * std::sin(2 * M_PI * 180 * double(i) / 24000) * std::sin(2 * M_PI * 3 * double(i) / 24000));
    for (std::size_t i = 0; i < microphone.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double voice = 0.2 * std::sin(2 * M_PI * 220 * double(i) / captureRate)
            + 0.05 * std::sin(2 * M_PI * 1700 * double(i) / captureRate);
        const double echo = 0.5 * played[i / 2];
        const double hiss = (static_cast<double>(noise >> 8) / double(1u << 24) - 0.5) * 0.01;
        microphone[i] = static_cast<std::int16_t>(std::lround((voice + echo + hiss) * 32767 * 0.8));
    }

    std::vector<std::int16_t> gathered;
    gathered.reserve(tapFrames * 2);
    std::size_t renderAt = 0;
    std::size_t renderDue = 0;
    std::size_t messageBytes = 0;
    const std::size_t frameSize = canceller->captureFrameSize();
    const std::size_t renderFrameSize = canceller->renderFrameSize();
    for (auto _ : state) {
        for (std::size_t tap = 0; tap + tapFrames <= microphone.size(); tap += tapFrames) {
            // What was played during this tap: 800 samples at 24 kHz, in 10 ms frames.
            renderDue += tapFrames / 2;
            for (; renderDue >= renderFrameSize; renderDue -= renderFrameSize) {
                if (renderAt + renderFrameSize > played.size())
                    renderAt = 0;
                canceller->analyzeRender(played.data() + renderAt);
                renderAt += renderFrameSize;
            }
            gathered.insert(gathered.end(), microphone.begin() + static_cast<std::ptrdiff_t>(tap),
                microphone.begin() + static_cast<std::ptrdiff_t>(tap + tapFrames));
            const std::size_t whole = gathered.size() / frameSize * frameSize;
            for (std::size_t at = 0; at < whole; at += frameSize)
                canceller->processCapture(gathered.data() + at);
            auto chunk = processor->process(gathered.data(), whole);
            gathered.erase(gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t>(whole));
            if (!chunk)
                continue;
            benchmark::DoNotOptimize(RealtimeVoiceDeviceAudioIO::chunkLevels(*chunk));
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk->data());
            const std::string message = inputAudioAppendMessage(std::span<const std::uint8_t>(bytes, chunk->size()));
            messageBytes += message.size();
            benchmark::DoNotOptimize(message.data());
        }
    }
    // Each iteration is one second of audio (30 taps of 1,600 frames).
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * double(microphone.size() / tapFrames * tapFrames) / captureRate,
        benchmark::Counter::kIsRate);
    state.counters["message_bytes_per_s"] = benchmark::Counter(static_cast<double>(messageBytes)
        / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}
BENCHMARK(captureToSend)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
} // namespace quillfen
