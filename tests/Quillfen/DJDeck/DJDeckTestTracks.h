#pragma once

// Tracks the DJ deck's tests and benchmarks make for themselves: a drum pattern and a click track at a
// known tempo, optionally under white noise, and a 16-bit WAV file of any samples. Header-only,
// standard C++.

#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"
#include "tests/support/TestWAVFile.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace quillfen::djdeck_tracks {

struct DrumPattern {
    double bpm = 120;
    double seconds = 30;
    double sampleRate = 44100;
    double noise = 0; // amplitude of the white noise under the pattern
    double firstBeat = 0.25; // seconds
};

// The times of the snare hits of a pattern (beats 2 and 4 of every bar).
inline std::vector<double> snareTimes(const DrumPattern& pattern)
{
    std::vector<double> times;
    const double period = 60 / pattern.bpm;
    for (int beat = 1; pattern.firstBeat + beat * period < pattern.seconds; beat += 2)
        times.push_back(pattern.firstBeat + beat * period);
    return times;
}

// A kick (a 50 Hz thump) on the first and third beat of a bar, a snare (a noise burst with a 200 Hz
// body) on the second and fourth, and a quiet hi-hat on every eighth.
inline std::vector<float> drumPattern(const DrumPattern& pattern)
{
    const auto frames = static_cast<std::size_t>(pattern.seconds * pattern.sampleRate);
    std::vector<float> samples(frames, 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const double period = 60 / pattern.bpm;
    const double rate = pattern.sampleRate;
    const auto add = [&](std::size_t start, double length, auto&& sound) {
        for (std::size_t k = 0; k < static_cast<std::size_t>(length * rate) && start + k < frames; ++k)
            samples[start + k] += static_cast<float>(sound(static_cast<double>(k) / rate));
    };
    constexpr double twoPi = 2 * std::numbers::pi;
    for (int eighth = 0;; ++eighth) {
        const auto start = static_cast<std::size_t>(std::lround((pattern.firstBeat + eighth * period / 2) * rate));
        if (start >= frames)
            break;
        add(start, 0.02, [&](double t) { return 0.12 * std::exp(-t * 200) * uniform(random); });
        if (eighth % 4 == 0)
            add(start, 0.15, [&](double t) { return 0.8 * std::exp(-t * 25) * std::sin(twoPi * 50 * t); });
        if (eighth % 4 == 2) {
            add(start, 0.12, [&](double t) {
                return std::exp(-t * 35) * (0.6 * uniform(random) + 0.2 * std::sin(twoPi * 200 * t));
            });
        }
    }
    if (pattern.noise > 0) {
        for (float& sample : samples)
            sample += static_cast<float>(pattern.noise) * uniform(random);
    }
    return samples;
}

// A click on every beat: a short noise burst over a 1 kHz ping.
inline std::vector<float> clickTrack(const DrumPattern& pattern)
{
    const auto frames = static_cast<std::size_t>(pattern.seconds * pattern.sampleRate);
    std::vector<float> samples(frames, 0.0f);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const double period = 60 / pattern.bpm;
    for (int beat = 0;; ++beat) {
        const auto start
            = static_cast<std::size_t>(std::lround((pattern.firstBeat + beat * period) * pattern.sampleRate));
        if (start >= frames)
            break;
        for (std::size_t k = 0; k < static_cast<std::size_t>(0.04 * pattern.sampleRate) && start + k < frames; ++k) {
            const double t = static_cast<double>(k) / pattern.sampleRate;
            samples[start + k] += static_cast<float>(
                std::exp(-t * 120) * (0.5 * uniform(random) + 0.5 * std::sin(2 * std::numbers::pi * 1000 * t)));
        }
    }
    if (pattern.noise > 0) {
        for (float& sample : samples)
            sample += static_cast<float>(pattern.noise) * uniform(random);
    }
    return samples;
}

// A decoded track of the same samples on every channel.
inline std::shared_ptr<const DJDeckPCMBuffer> pcmBuffer(const std::vector<float>& mono, double rate, int channels = 2)
{
    auto buffer = std::make_shared<DJDeckPCMBuffer>();
    buffer->sampleRate = rate;
    buffer->channelCount = channels;
    buffer->frameLength = mono.size();
    buffer->channels.assign(static_cast<std::size_t>(channels), mono);
    return buffer;
}

// A 16-bit PCM WAV file of mono samples (clipped to -1...1).
inline void writeWAV(const std::string& path, const std::vector<float>& mono, int rate)
{
    testing::writePCM16WAV(path, rate, 1, mono.size(), [&mono](std::size_t frame, int) {
        return static_cast<std::int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, mono[frame])) * 32000));
    });
}

} // namespace quillfen::djdeck_tracks
