#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// Turns captured microphone buffers of any rate and channel count into the voice service's audio:
// 24,000 Hz mono signed 16-bit little-endian PCM. Only the first channel is kept; the rate is changed by
// linear interpolation whose fractional read position and newest input sample carry over to the next
// buffer, so the output runs on without a seam. One capture, one thread at a time.
class XAIRealtimeInputAudioProcessor {
public:
    static constexpr double outputSampleRate = 24000;

    // Nothing for a format without a positive rate or without channels.
    static std::optional<XAIRealtimeInputAudioProcessor> make(double sampleRate, int channelCount);

    double inputSampleRate() const { return m_inputSampleRate; }
    int channelCount() const { return m_channelCount; }

    // One buffer of `frames` interleaved frames in; the 24 kHz samples it completes out, two bytes each,
    // or nothing when it completes none (its samples then wait for the next buffer).
    std::optional<std::string> process(const std::int16_t* interleaved, std::size_t frames);

    // What the interpolation has not yet passed; for tests.
    std::size_t bufferedSampleCount() const { return m_bufferedSamples.size(); }
    double sourcePosition() const { return m_sourcePosition; }

private:
    XAIRealtimeInputAudioProcessor(double sampleRate, int channelCount)
        : m_inputSampleRate(sampleRate)
        , m_channelCount(channelCount)
    {
    }

    double m_inputSampleRate;
    int m_channelCount;
    std::vector<float> m_bufferedSamples;
    double m_sourcePosition = 0;
    std::vector<std::int16_t> m_output;
};

// Counts the processed chunks of one capture for the diagnostics log: a report for the first chunk,
// then one for every 30 chunks after it, each with the chunks since the previous report, their
// largest absolute sample value and the current chunk's size. Any thread.
class XAIRealtimeAudioSignalMonitor {
public:
    struct Report {
        long callbacks = 0;
        long peak = 0;
        long bytes = 0;
        bool operator==(const Report&) const = default;
    };

    std::optional<Report> record(const std::string& chunk);

    // The largest absolute value of the little-endian 16-bit samples (32,768 for -32,768); a trailing
    // odd byte is ignored.
    static long chunkPeak(const std::string& chunk);

private:
    std::mutex m_lock;
    long m_callbackCount = 0;
    long m_peak = 0;
    bool m_didReportFirstCallback = false;
};

} // namespace quillfen
