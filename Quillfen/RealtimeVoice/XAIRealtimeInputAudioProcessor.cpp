/*
 * Resamples the first microphone channel to 24 kHz 16-bit PCM and measures the level of finished
 * chunks. process() appends input to a buffer, reads it at fractional steps and keeps the unread
 * rest and position for the next call. The signal monitor is separate and keeps its counters under
 * its own lock.
 */
#include "Quillfen/RealtimeVoice/XAIRealtimeInputAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quillfen {

std::optional<XAIRealtimeInputAudioProcessor> XAIRealtimeInputAudioProcessor::make(double sampleRate, int channelCount)
{
    // The negated comparison also rejects NaN, for which every ordered comparison is false.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate) || channelCount <= 0)
        return std::nullopt;
    return XAIRealtimeInputAudioProcessor(sampleRate, channelCount);
}

std::optional<std::string> XAIRealtimeInputAudioProcessor::process(const std::int16_t* interleaved, std::size_t frames)
{
    if (interleaved == nullptr || frames < 1)
        return std::nullopt;
    const auto stride = static_cast<std::size_t>(std::max(m_channelCount, 1));
    m_bufferedSamples.reserve(m_bufferedSamples.size() + frames);
    for (std::size_t i = 0; i < frames; ++i)
        m_bufferedSamples.push_back(static_cast<float>(interleaved[i * stride]) / 32768.0f);

    // Input samples to advance per output sample: 48,000 Hz gives 2, so every second sample is
    // read; 12,000 Hz gives 0.5.
    const double ratio = m_inputSampleRate / outputSampleRate;
    m_output.clear();
    m_output.reserve(static_cast<std::size_t>(static_cast<double>(frames) / ratio) + 2);
    const float* s = m_bufferedSamples.data();
    const std::size_t count = m_bufferedSamples.size();
    // Interpolation needs the sample after the position too. With ratio 2 and three samples,
    // position 0 yields one output; position 2 must wait for a fourth sample.
    while (m_sourcePosition + 1 < static_cast<double>(count)) {
        const auto i = static_cast<std::size_t>(m_sourcePosition);
        const auto f = static_cast<float>(m_sourcePosition - static_cast<double>(i));
        const float v = s[i] + (s[i + 1] - s[i]) * f;
        const long w = v < 1.0f ? std::lround(std::max(v, -1.0f) * 32767.0f) : 32767L;
        m_output.push_back(static_cast<std::int16_t>(std::clamp(w, -32768L, 32767L)));
        m_sourcePosition += ratio;
    }
    // The position can pass the end of the buffer: ratio 3 with two samples stops at 3, both are
    // dropped, and position 1 remains to skip one sample of the next buffer.
    const std::size_t consumed = std::min(count, static_cast<std::size_t>(m_sourcePosition));
    if (consumed >= 1) {
        m_bufferedSamples.erase(
            m_bufferedSamples.begin(), m_bufferedSamples.begin() + static_cast<std::ptrdiff_t>(consumed));
        m_sourcePosition -= static_cast<double>(consumed);
    }
    if (m_output.empty())
        return std::nullopt;
    std::string chunk(m_output.size() * 2, '\0');
    for (std::size_t i = 0; i < m_output.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(m_output[i]);
        chunk[2 * i] = static_cast<char>(u & 0xff);
        chunk[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return chunk;
}

long XAIRealtimeAudioSignalMonitor::chunkPeak(const std::string& chunk)
{
    long peak = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    for (std::size_t i = 0; i + 1 < chunk.size(); i += 2) {
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        peak = std::max(peak, std::labs(static_cast<long>(value)));
    }
    return peak;
}

std::optional<XAIRealtimeAudioSignalMonitor::Report> XAIRealtimeAudioSignalMonitor::record(const std::string& chunk)
{
    // The scan needs no shared state, so it runs before the lock is taken.
    const long peak = chunkPeak(chunk);
    const std::lock_guard lock(m_lock);
    ++m_callbackCount;
    m_peak = std::max(m_peak, peak);
    if (m_didReportFirstCallback && m_callbackCount < 30)
        return std::nullopt;
    Report report{m_callbackCount, m_peak, static_cast<long>(chunk.size())};
    m_didReportFirstCallback = true;
    m_callbackCount = 0;
    m_peak = 0;
    return report;
}

} // namespace quillfen
