#include "platform/Audio/NoiseSuppression.h"
#include "platform/Audio/FakeNoiseSuppression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

// Noise suppression: the stream that gathers blocks of any size into 10 ms frames (with a fake
// suppressor), and WebRTC's suppressor in its module on a voice-like signal in white noise.

namespace quillfen::noise_suppression_test {

TEST(NoiseSuppressionTest, StreamHandsOnEveryFrameProcessedAndOneFrameLate)
{
    FakeNoiseSuppression suppression(0.5);
    auto suppressor = suppression.create(48000, 2);
    ASSERT_TRUE(suppressor) << suppressor.error();
    NoiseSuppressionStream stream(std::move(suppressor).value(), 1024);
    ASSERT_EQ(stream.latencyFrames(), 480u);

    // Blocks shorter than a frame, of a frame, of the most a block may be and longer, some in place.
    std::vector<std::int16_t> input;
    for (int i = 0; i < 6000 * 2; ++i)
        input.push_back(static_cast<std::int16_t>((i * 37) % 20000 - 10000));
    std::vector<std::int16_t> output(input.size());
    std::size_t at = 0;
    bool inPlace = false;
    for (const std::size_t block : {7, 1024, 480, 1, 2500, 479, 1024, 485}) {
        std::int16_t* out = output.data() + at * 2;
        if (inPlace) {
            std::copy_n(input.data() + at * 2, block * 2, out);
            stream.process(out, out, block);
        } else {
            stream.process(input.data() + at * 2, out, block);
        }
        inPlace = !inPlace;
        at += block;
    }
    ASSERT_EQ(at, 6000u);
    for (std::size_t i = 0; i < 480 * 2; ++i)
        ASSERT_EQ(output[i], 0) << "the first frame out is silence, at sample " << i;
    for (std::size_t i = 480 * 2; i < output.size(); ++i)
        ASSERT_EQ(output[i], static_cast<std::int16_t>(std::lround(input[i - 480 * 2] * 0.5))) << "sample " << i;
    EXPECT_EQ(suppression.processedFrames(), 12 * 480) << "the whole frames among 6,000 frames";

    suppression.setUnavailable("The module is missing.");
    const auto refused = suppression.create(48000, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The module is missing.");
    EXPECT_EQ(suppression.requests(), (std::vector<std::pair<int, int>>{{48000, 2}, {48000, 1}}));
}

// The energy of `signal` at `frequency` over [from, to), as a Goertzel filter measures it.
double energyAt(const std::vector<double>& signal, std::size_t from, std::size_t to, double frequency, double rate)
{
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double current = signal[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

double energy(const std::vector<double>& signal, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += signal[i] * signal[i];
    return sum;
}

// Syllables of a voice-like tone (a fundamental that changes from one syllable to the next, with three
// harmonics, rising and falling smoothly) with pauses between them, all in steady white noise. The
// noise in the pauses must fall a long way while the syllables' harmonics keep most of their energy.
TEST(NoiseSuppressionTest, WebRTCRemovesSteadyNoiseAndKeepsTheVoice)
{
    for (const int rate : {48000, 44100}) {
        SCOPED_TRACE(rate);
        auto made = NoiseSuppression::system().create(rate, 1);
        ASSERT_TRUE(made) << made.error();
        NoiseSuppressionStream stream(std::move(made).value(), 1024);

        const std::size_t syllable = static_cast<std::size_t>(rate) * 24 / 100;
        const std::size_t pause = static_cast<std::size_t>(rate) * 16 / 100;
        const std::size_t period = syllable + pause;
        const std::size_t total = static_cast<std::size_t>(rate) * 8;
        const double fundamentals[] = {140, 180, 120, 210, 160};
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, 0.02);
        std::vector<std::int16_t> samples(total);
        std::vector<double> input(total);
        for (std::size_t i = 0; i < total; ++i) {
            const std::size_t index = i / period;
            const std::size_t inside = i % period;
            double voice = 0;
            if (inside < syllable) {
                const double f0 = fundamentals[index % 5];
                const double t = static_cast<double>(i) / rate;
                const double envelope = std::sin(M_PI * static_cast<double>(inside) / static_cast<double>(syllable));
                voice = 0.25 * envelope
                    * (std::sin(2 * M_PI * f0 * t) + 0.6 * std::sin(4 * M_PI * f0 * t)
                        + 0.35 * std::sin(6 * M_PI * f0 * t));
            }
            input[i] = voice + noise(random);
            samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(input[i], -1.0, 1.0) * 32767));
            input[i] = samples[i] / 32768.0;
        }
        for (std::size_t at = 0; at < total; at += 1000)
            stream.process(samples.data() + at, samples.data() + at, std::min<std::size_t>(1000, total - at));
        // What came out, aligned with what went in.
        const std::size_t lag = stream.latencyFrames();
        std::vector<double> output(total, 0);
        for (std::size_t i = 0; i + lag < total; ++i)
            output[i] = samples[i + lag] / 32768.0;

        // After two seconds to learn the noise: the middles of the pauses and of the syllables.
        const std::size_t margin = static_cast<std::size_t>(rate) * 4 / 100;
        double noiseIn = 0;
        double noiseOut = 0;
        double voiceIn = 0;
        double voiceOut = 0;
        for (std::size_t start = static_cast<std::size_t>(rate) * 2 / period * period + period;
             start + period + lag < total; start += period) {
            noiseIn += energy(input, start + syllable + margin, start + period - margin);
            noiseOut += energy(output, start + syllable + margin, start + period - margin);
            const double f0 = fundamentals[(start / period) % 5];
            for (const double harmonic : {f0, 2 * f0, 3 * f0}) {
                voiceIn += energyAt(input, start + 2 * margin, start + syllable - 2 * margin, harmonic, rate);
                voiceOut += energyAt(output, start + 2 * margin, start + syllable - 2 * margin, harmonic, rate);
            }
        }
        ASSERT_GT(noiseIn, 0);
        ASSERT_GT(voiceIn, 0);
        const double noiseChangeDB = 10 * std::log10(noiseOut / noiseIn);
        const double voiceChangeDB = 10 * std::log10(voiceOut / voiceIn);
        EXPECT_LT(noiseChangeDB, -10) << "the noise between syllables falls by more than 10 dB";
        EXPECT_GT(voiceChangeDB, -3) << "the voice keeps more than half of its energy";
        std::cout << rate << " Hz: noise " << noiseChangeDB << " dB, voice " << voiceChangeDB << " dB\n";
    }
    const auto unframed = NoiseSuppression::system().create(22050, 1);
    ASSERT_FALSE(unframed) << "10 ms of 22,050 Hz is not a whole number of frames";
    EXPECT_EQ(unframed.error(), "Noise suppression does not support this audio format.");
}

} // namespace quillfen::noise_suppression_test
