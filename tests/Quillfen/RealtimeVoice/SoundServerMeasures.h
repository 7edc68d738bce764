#pragma once

// Measures of what a private sound server heard and played, and speech made with espeak-ng for its pipe
// microphone, shared by the voice tests that run on one.

#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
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
