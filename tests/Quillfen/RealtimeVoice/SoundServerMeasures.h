#pragma once

// Measures of what a private sound server heard and played, and speech made with espeak-ng for its pipe
// microphone, shared by the voice tests that run on one.

#include "platform/Audio/AudioSystem.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillfen::voice_test {

using namespace std::chrono_literals;

// Seconds between the first and the last 10 ms window louder than a tenth of the loudest sample.
inline double activeSpan(const std::vector<double>& samples, double rate)
{
    double peak = 0;
    for (double x : samples)
        peak = std::max(peak, std::fabs(x));
    const auto window = static_cast<std::size_t>(rate / 100);
    long first = -1;
    long last = -1;
    for (std::size_t start = 0, index = 0; start + window <= samples.size(); start += window, ++index) {
        double windowPeak = 0;
        for (std::size_t i = start; i < start + window; ++i)
            windowPeak = std::max(windowPeak, std::fabs(samples[i]));
        if (windowPeak > peak / 10) {
            if (first < 0)
                first = static_cast<long>(index);
            last = static_cast<long>(index);
        }
    }
    return first < 0 ? 0 : static_cast<double>(last - first + 1) / 100.0;
}

// The seconds of `samples` in which something sounds: the 10 ms windows that reach a tenth of the peak.
// Unlike the span, a short gap (a busy machine's underrun) does not lengthen it.
inline double soundingSeconds(const std::vector<double>& samples, double rate)
{
    double peak = 0;
    for (double x : samples)
        peak = std::max(peak, std::fabs(x));
    const auto window = static_cast<std::size_t>(rate / 100);
    int sounding = 0;
    for (std::size_t start = 0; start + window <= samples.size(); start += window) {
        double windowPeak = 0;
        for (std::size_t i = start; i < start + window; ++i)
            windowPeak = std::max(windowPeak, std::fabs(samples[i]));
        sounding += windowPeak > peak / 10 ? 1 : 0;
    }
    return sounding / 100.0;
}

// `samples` without the silences the sound server fills in when a stream underruns on a busy machine: every
// run of at least a millisecond under a thousandth of full scale goes.
inline std::vector<double> withoutGaps(const std::vector<double>& samples, double rate)
{
    const auto shortest = static_cast<std::size_t>(rate / 1000);
    std::vector<double> kept;
    std::size_t quietFrom = 0;
    for (std::size_t i = 0; i <= samples.size(); ++i) {
        if (i < samples.size() && std::fabs(samples[i]) < 1e-3)
            continue;
        if (i - quietFrom < shortest)
            kept.insert(kept.end(), samples.begin() + static_cast<std::ptrdiff_t>(quietFrom),
                samples.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < samples.size())
            kept.push_back(samples[i]);
        quietFrom = i + 1;
    }
    return kept;
}

// The frequency of a steady tone from the median of the periods between its rising zero crossings
// (placed between samples by linear interpolation). A busy machine's underrun or a monitor that could
// not keep up splices the recording with a jump of phase; that disturbs one or two periods, not the
// median, where a spectral peak over the whole window moves by a hertz or more.
inline double medianPeriodFrequency(const std::vector<double>& samples, double rate)
{
    std::vector<double> crossings;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) + -samples[i - 1] / (samples[i] - samples[i - 1]));
    }
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    if (periods.empty())
        return 0;
    const auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return rate / *middle;
}

// Records what a sound server's speakers play, from their monitor at 48 kHz mono, on a thread of its own.
class MonitorRecorder {
public:
    static constexpr double rate = 48000;

    // `error` says why the monitor could not be opened; nothing is recorded then.
    MonitorRecorder(AudioSystem& audio, const std::string& monitor, std::string& error)
    {
        AudioCaptureRequest request;
        request.streamName = "monitor";
        request.device = monitor;
        request.sampleRate = static_cast<int>(rate);
        request.channels = 1;
        m_stream = audio.openCapture(request, error);
        if (!m_stream)
            return;
        m_thread = std::thread([this] {
            std::vector<std::int16_t> block(480);
            while (m_recording.load() && !m_stream->read(block.data(), block.size() * 2)) {
                const std::lock_guard guard(m_lock);
                for (std::int16_t s : block)
                    m_heard.push_back(s / 32768.0);
            }
        });
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;
    ~MonitorRecorder() { stop(); }

    bool isRecording() const { return m_thread.joinable(); }

    // Whether something louder than a tenth of full scale was heard and 300 ms of quiet have followed
    // it: the sound server's buffers (longer on a busy machine) hold the end of a sound for a while.
    bool quietAfterSound()
    {
        const std::lock_guard guard(m_lock);
        const auto last = std::find_if(m_heard.rbegin(), m_heard.rend(), [](double x) { return std::fabs(x) > 0.1; });
        return last != m_heard.rend() && last - m_heard.rbegin() >= static_cast<std::ptrdiff_t>(rate * 0.3);
    }

    // How many samples were heard so far, silence included.
    std::size_t heardSamples()
    {
        const std::lock_guard guard(m_lock);
        return m_heard.size();
    }

    // Everything heard so far, silences included.
    std::vector<double> samples()
    {
        const std::lock_guard guard(m_lock);
        return m_heard;
    }

    // The loudest sample heard so far.
    double loudest()
    {
        const std::lock_guard guard(m_lock);
        double peak = 0;
        for (double x : m_heard)
            peak = std::max(peak, std::fabs(x));
        return peak;
    }

    // Ends the recording: what was heard, without the silences of a busy machine's underruns.
    std::vector<double> stop()
    {
        if (m_thread.joinable()) {
            m_recording = false;
            m_stream->interrupt();
            m_thread.join();
            m_stream.reset();
        }
        const std::lock_guard guard(m_lock);
        return withoutGaps(m_heard, rate);
    }

private:
    std::unique_ptr<AudioCaptureStream> m_stream;
    std::atomic<bool> m_recording{true};
    std::mutex m_lock;
    std::vector<double> m_heard;
    std::thread m_thread;
};

// The sound server's recording streams, one a line.
inline int sourceOutputs(const std::string& server)
{
    quillfen::testing::Subprocess pactl(
        {quillfen::testing::findProgram("pactl"), "list", "short", "source-outputs"}, {{"PULSE_SERVER", server}}, true);
    int lines = 0;
    while (pactl.readLine(2s))
        ++lines;
    pactl.waitForExit(5s);
    return lines;
}

// Speech spoken by espeak-ng into `wav`: its samples at the file's rate, and the same resampled to the
// 16 kHz 16-bit PCM the pipe microphone takes. Empty when espeak-ng failed.
struct SpokenText {
    std::vector<double> speech;
    double rate = 0;
    std::string fed;
};

inline SpokenText speakAt16kHz(const std::string& espeak, const std::string& wav, const std::string& text)
{
    SpokenText spoken;
    quillfen::testing::Subprocess speaker({espeak, "-s", "160", "-w", wav, text});
    if (speaker.waitForExit(60s) != 0)
        return spoken;
    std::ifstream file(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 44)
        return spoken;
    std::uint32_t wavRate = 0;
    std::memcpy(&wavRate, bytes.data() + 24, 4);
    spoken.rate = wavRate;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes.data() + at, 2);
        spoken.speech.push_back(value / 32768.0);
    }
    const double step = static_cast<double>(wavRate) / 16000.0;
    const std::vector<double>& speech = spoken.speech;
    for (double position = 0; position + 1 < static_cast<double>(speech.size()); position += step) {
        const auto i = static_cast<std::size_t>(position);
        const double v = speech[i] + (speech[i + 1] - speech[i]) * (position - static_cast<double>(i));
        const auto sample = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        spoken.fed.append(reinterpret_cast<const char*>(&sample), 2);
    }
    return spoken;
}

} // namespace quillfen::voice_test
