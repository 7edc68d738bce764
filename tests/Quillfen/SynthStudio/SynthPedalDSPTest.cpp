#include "Quillfen/SynthStudio/SynthPedalDSP.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

using namespace quillfen;

namespace {

constexpr double bpm = 120;

SynthPedalSettings settingsFor(SynthPedalKind kind, double amount, double character, double mix = 1)
{
    SynthPedalSettings settings = SynthPedalSettings::newEffect(kind);
    settings.amount = amount;
    settings.character = character;
    settings.mix = mix;
    return settings;
}

// A fully wet processor, so that its output is the kind's wet pair.
SynthPedalDSP wetProcessor(SynthPedalKind kind, double amount, double character)
{
    SynthPedalDSP dsp(settingsFor(kind, amount, character));
    dsp.wet = 1;
    return dsp;
}

enum class Signal { impulse, constant };

std::pair<double, double> inputFrame(Signal signal, int frame)
{
    if (signal == Signal::constant) {
        return {0.5, 0.25};
    }
    return frame == 0 ? std::pair{1.0, 0.5} : std::pair{0.0, 0.0};
}

struct Point {
    int frame;
    double left;
    double right;
};

// `total` frames of music-like input: a few sines on each channel, and a slowly swinging sidechain level.
struct StereoInput {
    std::vector<double> left;
    std::vector<double> right;
    std::vector<double> level;
};

StereoInput stereoInput(std::size_t total)
{
    StereoInput input{std::vector<double>(total), std::vector<double>(total), std::vector<double>(total)};
    for (std::size_t n = 0; n < total; ++n) {
        const auto t = static_cast<double>(n);
        input.left[n] = 0.6 * std::sin(t * 0.031) + 0.2 * std::sin(t * 0.0071);
        input.right[n] = 0.5 * std::cos(t * 0.017);
        input.level[n] = std::abs(std::sin(t * 0.0005));
    }
    return input;
}

} // namespace

// Each kind fed an impulse (1, 0.5) or a constant (0.5, 0.25), fully wet, against values worked out
// from its recipe.
TEST(SynthPedalDSP, EachKindFollowsItsRecipe)
{
    struct Case {
        const char* name;
        SynthPedalKind kind;
        double amount;
        double character;
        Signal signal;
        std::vector<Point> points;
    };
    const double tanh1 = std::tanh(1.0);
    const double tanhHalf = std::tanh(0.5);
    const std::vector<Case> cases{
        // 45 ms later through the tone filter (k = 0.11), which then decays by 0.89 a frame.
        {"analog delay, shortest", SynthPedalKind::analogDelay, 0, 0, Signal::impulse,
            {{2159, 0, 0}, {2160, 0.11 * tanh1, 0.11 * tanhHalf}, {2161, 0.89 * 0.11 * tanh1, 0.89 * 0.11 * tanhHalf}}},
        {"analog delay, longest", SynthPedalKind::analogDelay, 1, 0, Signal::impulse,
            {{40559, 0, 0}, {40560, 0.11 * tanh1, 0.11 * tanhHalf}}},
        // The extra taps: half the time on the left, three quarters on the right, weighted 0.28 (k = 0.19).
        {"tape echo taps", SynthPedalKind::tapeEcho, 0, 0, Signal::impulse,
            {{1079, 0, 0}, {1080, 0.19 * 0.28 * tanh1, 0}, {1620, 0, 0.19 * 0.28 * tanhHalf}}},
        // Coefficient 0.375 (character 0, oscillator at 0): an all-pass cascade of n stages answers
        // (−c)^n, then n(−c)^(n−1)(1 − c²).
        {"classic phaser", SynthPedalKind::classicPhaser, 0, 0, Signal::impulse,
            {{0, 0.019775390625, 0.0098876953125}, {1, -0.1812744140625, -0.09063720703125}}},
        {"stage phaser", SynthPedalKind::stagePhaser, 0, 0, Signal::impulse,
            {{0, 7.733484380878508e-06, 3.866742190439254e-06}, {1, -0.00021267082047415897, -0.00010633541023707949}}},
        // Drive 1, tone 0.025; then drive 36, tone 0.675.
        {"distortion, gentle", SynthPedalKind::distortion, 0, 0, Signal::constant,
            {{0, 0.023105857863000488, 0.012245933120185458}, {1, 0.045634069279426016, 0.024185717912366306}}},
        {"distortion, hard", SynthPedalKind::distortion, 1, 1, Signal::constant, {{0, 0.225, 0.22499999314650923}}},
        // No pitch motion: both grains replay 2N + 100 frames back (N = 960, then 13,440).
        {"granulator, short grains", SynthPedalKind::granulator, 0, 0, Signal::impulse,
            {{2018, 0, 0}, {2019, 1, 0.5}, {2020, 0, 0}}},
        {"granulator, long grains", SynthPedalKind::granulator, 1, 0, Signal::impulse,
            {{26978, 0, 0}, {26979, 1, 0.5}}},
        // Impulse responses b0, then b1 − a1 × b0 (735 Hz, Q 0.5).
        {"low-pass", SynthPedalKind::lowpass, 0.5, 0, Signal::impulse,
            {{0, 0.002108863920128546, 0.001054431960064273}, {1, 0.008048079577070823, 0.0040240397885354115}}},
        {"high-pass", SynthPedalKind::highpass, 0.5, 0, Signal::impulse,
            {{0, 0.9102641271056857, 0.45513206355284285}, {1, -0.1672059383713005, -0.08360296918565025}}},
        {"band-pass", SynthPedalKind::bandpass, 0.5, 0, Signal::impulse,
            {{0, 0.08762700897418571, 0.043813504487092855}, {1, 0.1591578587942296, 0.0795789293971148}}},
        // The undamped tap 30 frames (1,600 Hz) or 1,200 frames (40 Hz) back.
        {"comb, highest", SynthPedalKind::combResonator, 1, 0, Signal::impulse,
            {{29, 0, 0}, {30, tanh1, tanhHalf}, {31, 0, 0}, {60, 0, 0}}},
        {"comb, lowest", SynthPedalKind::combResonator, 0, 0, Signal::impulse, {{1199, 0, 0}, {1200, tanh1, tanhHalf}}},
        // Feedback 0.92 through the damping (0.35): the second repeat.
        {"comb, feedback", SynthPedalKind::combResonator, 1, 1, Signal::impulse,
            {{30, tanh1, tanhHalf}, {60, 0.24043270759940802, 0.1477131116191547}}},
        // Gain 1, no bias: (sin x + sin(x / 2)) / 4, then the DC blocker.
        {"wavefolder, gentle", SynthPedalKind::wavefolder, 0, 0.5, Signal::constant,
            {{0, 0.1817073744646815, 0.09301967315993766}, {1, 0.23924033012849333, 0.12346012847704561}}},
        // Gain 12, bias 0.25.
        {"wavefolder, folded", SynthPedalKind::wavefolder, 1, 1, Signal::constant,
            {{0, -0.03738425726922592, -0.3847964079959393}}},
        // A 20 Hz carrier peaks after 600 frames, crosses after 1,200; at 2 kHz after 6 frames, where
        // the full third-harmonic share gives 0.75 − 0.25.
        {"ring modulator, 20 Hz", SynthPedalKind::ringModulator, 0, 0, Signal::constant,
            {{599, 0.5, 0.25}, {1199, 0, 0}}},
        {"ring modulator, 2 kHz", SynthPedalKind::ringModulator, 1, 1, Signal::constant, {{5, 0.25, 0.125}}},
        // 12 Hz at full depth: silent at a quarter cycle, untouched at three quarters.
        {"tremolo, deep", SynthPedalKind::tremolo, 1, 1, Signal::constant, {{999, 0, 0}, {2999, 0.5, 0.25}}},
        {"tremolo, half", SynthPedalKind::tremolo, 1, 0.5, Signal::constant, {{999, 0.25, 0.125}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthPedalDSP dsp = wetProcessor(c.kind, c.amount, c.character);
        std::map<int, Point> expected;
        int last = 0;
        for (const Point& point : c.points) {
            expected[point.frame] = point;
            last = std::max(last, point.frame);
        }
        for (int frame = 0; frame <= last; ++frame) {
            const auto [x, y] = inputFrame(c.signal, frame);
            const auto [left, right] = dsp.process(0, true, x, y, bpm);
            if (const auto found = expected.find(frame); found != expected.end()) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                EXPECT_NEAR(left, found->second.left, 1e-6);
                EXPECT_NEAR(right, found->second.right, 1e-6);
            }
        }
    }
}

TEST(SynthPedalDSP, EchoFeedbackIsSquashedIntoTheBuffer)
{
    SynthPedalDSP dsp = wetProcessor(SynthPedalKind::analogDelay, 0, 1);
    dsp.process(0, true, 4, -4, bpm);
    // Written with tanh: within −1...1 whatever the input.
    EXPECT_NEAR(dsp.delay[0], std::tanh(4.0), 1e-6);
    EXPECT_NEAR(dsp.delay[1], -std::tanh(4.0), 1e-6);
    for (int frame = 1; frame <= 2160; ++frame) {
        dsp.process(0, true, 0, 0, bpm);
    }
    // At the first repeat the written frame carries the tone-filtered echo times 0.82.
    EXPECT_NEAR(dsp.delay[2 * 2160], std::tanh(0.82 * 0.11 * std::tanh(4.0)), 1e-6);
}

TEST(SynthPedalDSP, ANewEffectFadesInAndABypassedOneFadesOutThenPasses)
{
    SynthPedalDSP dsp(settingsFor(SynthPedalKind::ringModulator, 0.5, 0.5));
    EXPECT_EQ(dsp.wet, 0);
    // The first frame is almost dry.
    const auto first = dsp.process(0, true, 0.5, 0.5, bpm);
    EXPECT_NEAR(first.first, 0.5, 0.002);
    for (int frame = 1; frame < 500; ++frame) {
        dsp.process(0, true, 0.5, 0.5, bpm);
    }
    // 1 − 0.998^500: 63 % of the mix.
    EXPECT_NEAR(dsp.wet, 0.6324887451428414, 1e-9);

    dsp.settings.bypassed = true;
    for (int frame = 0; frame < 500; ++frame) {
        dsp.process(0, true, 0.5, 0.5, bpm);
    }
    EXPECT_NEAR(dsp.wet, 0.6324887451428414 * std::pow(0.998, 500), 1e-9);
    // Once the wet share is below 0.00001 (after about 5,750 frames) the input passes untouched.
    for (int frame = 0; frame < 5300; ++frame) {
        dsp.process(0, true, 0.5, 0.5, bpm);
    }
    const auto passed = dsp.process(0, true, 0.3, -0.7, bpm);
    EXPECT_EQ(passed.first, 0.3);
    EXPECT_EQ(passed.second, -0.7);
}

// The studio runs effects over blocks: any split of the frames into blocks gives exactly what the
// frames one by one give, across control updates, a modulation source, a sidechain, an edit and a
// bypass that fades the effect out until it passes its input.
TEST(SynthPedalDSP, BlocksGiveWhatTheFramesOneByOneGive)
{
    constexpr std::size_t total = 12000;
    constexpr std::size_t edited = 2500;
    constexpr std::size_t bypassed = 4000;
    const auto [left, right, level] = stereoInput(total);
    const auto change = [](SynthPedalDSP& dsp, std::size_t frame) {
        if (frame == edited) {
            dsp.settings.amount = 0.9;
            dsp.settings.modulation->shape = SynthModulationShape::steps;
        } else if (frame == bypassed) {
            dsp.settings.bypassed = true;
        }
    };
    const std::vector<std::size_t> lengths{1, 31, 32, 33, 257, 500, 7};
    for (const SynthPedalKind kind : allSynthPedalKinds()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        SynthPedalSettings settings = settingsFor(kind, 0.3, 0.7, 0.8);
        settings.modulation = SynthEffectModulation{SynthModulationShape::triangle, 0.5, 0.4, 1.0};
        if (kind == SynthPedalKind::sidechainCompressor)
            settings.sidechainTrack = 1;
        const bool ownLevel = !settings.sidechainTrack;
        SynthPedalDSP byFrame(settings);
        SynthPedalDSP byBlock(settings);

        std::vector<double> frameLeft(total);
        std::vector<double> frameRight(total);
        for (std::size_t n = 0; n < total; ++n) {
            change(byFrame, n);
            std::tie(frameLeft[n], frameRight[n]) = byFrame.process(level[n], ownLevel, left[n], right[n], bpm);
        }
        std::vector<double> blockLeft = left;
        std::vector<double> blockRight = right;
        std::size_t n = 0;
        for (std::size_t block = 0; n < total; ++block) {
            change(byBlock, n);
            const std::size_t next = n < edited ? edited : n < bypassed ? bypassed : total;
            const std::size_t length = std::min(lengths[block % lengths.size()], next - n);
            byBlock.processBlock(
                blockLeft.data() + n, blockRight.data() + n, ownLevel ? nullptr : level.data() + n, length, bpm);
            n += length;
        }
        EXPECT_EQ(blockLeft, frameLeft);
        EXPECT_EQ(blockRight, frameRight);
        EXPECT_EQ(byBlock.readout(), byFrame.readout());
        EXPECT_EQ(byBlock.wet, byFrame.wet);
        EXPECT_LT(byBlock.wet, 0.00001) << "the bypassed effect has faded out";
        EXPECT_EQ(byBlock.harmonic, byFrame.harmonic);
        EXPECT_EQ(byBlock.delay, byFrame.delay);
        EXPECT_EQ(byBlock.cursor, byFrame.cursor);
        EXPECT_EQ(byBlock.allpassL, byFrame.allpassL);
        EXPECT_EQ(byBlock.toneR, byFrame.toneR);
        EXPECT_EQ(byBlock.controlCounter, byFrame.controlCounter);
    }
}

TEST(SynthPedalDSP, SettledEchoBlocksGiveWhatTheFramesGiveAcrossTheEndOfTheBuffer)
{
    // Once the wet share has come to rest the echoes run their blocks from one control update to the
    // next (the delay moved by the modulation at each); they write their frames a few at a time, and
    // here one such stretch runs over the end of the buffer and goes on at its start.
    for (const SynthPedalKind kind : {SynthPedalKind::analogDelay, SynthPedalKind::tapeEcho}) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        SynthPedalSettings settings = settingsFor(kind, 0.02, 0.9, 0.8);
        settings.modulation = SynthEffectModulation{SynthModulationShape::triangle, 0.5, 0.04, 1.0};
        SynthPedalDSP byFrame(settings);
        SynthPedalDSP byBlock(settings);
        const std::size_t bufferFrames = byFrame.delay.size() / 2;
        const std::size_t total = bufferFrames + 3000;
        std::vector<double> left(total);
        std::vector<double> right(total);
        for (std::size_t n = 0; n < total; ++n) {
            left[n] = 0.9 * std::sin(static_cast<double>(n) * 0.013);
            right[n] = 0.7 * std::cos(static_cast<double>(n) * 0.029);
        }
        std::vector<double> frameLeft(total);
        std::vector<double> frameRight(total);
        for (std::size_t n = 0; n < total; ++n)
            std::tie(frameLeft[n], frameRight[n]) = byFrame.process(0, true, left[n], right[n], bpm);
        byBlock.processBlock(left.data(), right.data(), nullptr, bufferFrames - 10, bpm);
        ASSERT_NEAR(byBlock.wet, 0.8, 1e-12) << "the wet share has come to rest";
        const std::vector<std::size_t> lengths{64, 1, 31, 32, 33, 257, 7};
        for (std::size_t n = bufferFrames - 10, block = 0; n < total; ++block) {
            const std::size_t length = std::min(lengths[block % lengths.size()], total - n);
            byBlock.processBlock(left.data() + n, right.data() + n, nullptr, length, bpm);
            n += length;
        }
        EXPECT_EQ(left, frameLeft);
        EXPECT_EQ(right, frameRight);
        EXPECT_EQ(byBlock.delay, byFrame.delay);
        EXPECT_EQ(byBlock.cursor, byFrame.cursor);
        EXPECT_EQ(byBlock.readout(), byFrame.readout());
        EXPECT_EQ(byBlock.controlCounter, byFrame.controlCounter);
        EXPECT_EQ(byBlock.modulation, byFrame.modulation);
        EXPECT_EQ(byBlock.modPeak, byFrame.modPeak);
        EXPECT_EQ(byBlock.toneL, byFrame.toneL);
    }
}

TEST(SynthPedalDSP, SettledEchoRunsReadWhatTheFramesReadAtEveryPlaceInTheBuffer)
{
    // A settled echo reads the frames of a run from one place on where their positions follow each
    // other exactly, and frame by frame where they cross a power of two or the end of the buffer.
    // Twice round the buffer at the shortest, a middling and the longest delay, each moved by the
    // modulation, each block against the same frames one by one (the first block lets the wet share
    // come to rest).
    for (const double amount : {0.0, 0.37, 1.0}) {
        SCOPED_TRACE(amount);
        SynthPedalSettings settings = settingsFor(SynthPedalKind::analogDelay, amount, 0.7, 0.6);
        settings.modulation = SynthEffectModulation{SynthModulationShape::sine, 0.3, 0.2, 1.0};
        SynthPedalDSP byFrame(settings);
        SynthPedalDSP byBlock(settings);
        const std::size_t total = byFrame.delay.size() + 5000;
        const std::size_t lengths[] = {512, 1, 31, 32, 33, 257, 7, 4000};
        std::vector<double> left;
        std::vector<double> right;
        for (std::size_t n = 0, block = 0; n < total; ++block) {
            const std::size_t length = std::min(block == 0 ? 20000 : lengths[block % 8], total - n);
            left.resize(length);
            right.resize(length);
            for (std::size_t i = 0; i < length; ++i) {
                const auto t = static_cast<double>(n + i);
                left[i] = 0.8 * std::sin(t * 0.011) + 0.1 * std::sin(t * 0.7);
                right[i] = 0.6 * std::cos(t * 0.023);
            }
            const std::vector<double> inputLeft = left;
            const std::vector<double> inputRight = right;
            byBlock.processBlock(left.data(), right.data(), nullptr, length, bpm);
            if (block == 0) {
                ASSERT_NEAR(byBlock.wet, 0.6, 1e-12) << "the wet share has come to rest";
            }
            for (std::size_t i = 0; i < length; ++i) {
                const auto [l, r] = byFrame.process(0, true, inputLeft[i], inputRight[i], bpm);
                ASSERT_EQ(left[i], l) << "frame " << n + i;
                ASSERT_EQ(right[i], r) << "frame " << n + i;
            }
            n += length;
        }
        EXPECT_EQ(byBlock.delay, byFrame.delay);
        EXPECT_EQ(byBlock.cursor, byFrame.cursor);
        EXPECT_EQ(byBlock.toneR, byFrame.toneR);
    }
}

TEST(SynthPedalDSP, SettledBlocksOfThePhasersFiltersAndCompressorGiveWhatTheFramesGive)
{
    // With the knobs at rest these kinds run their blocks from one control update to the next, both
    // channels of a filter at once. The amount swept by the modulation moves the phaser's and the
    // filters' coefficients at each update; a spike of a million on the left (and a NaN on the right) resets
    // only that channel of a filter.
    constexpr std::size_t total = 6000;
    const auto [left, right, level] = stereoInput(total);
    std::vector<double> spikedLeft = left;
    std::vector<double> spikedRight = right;
    spikedLeft[300] = 1e6;
    spikedRight[700] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::size_t> lengths{64, 1, 31, 32, 33, 257, 7, 512};
    for (const SynthPedalKind kind :
        {SynthPedalKind::classicPhaser, SynthPedalKind::stagePhaser, SynthPedalKind::lowpass, SynthPedalKind::highpass,
            SynthPedalKind::bandpass, SynthPedalKind::sidechainCompressor}) {
        for (const bool ownLevel : {true, false}) {
            SCOPED_TRACE(std::string(rawValue(kind)) + (ownLevel ? " (own level)" : " (sidechain)"));
            SynthPedalSettings settings = settingsFor(kind, 0.4, 0.6, 0.7);
            settings.modulation = SynthEffectModulation{SynthModulationShape::triangle, 0.5, 0.5, 0.25};
            SynthPedalDSP byFrame(settings);
            SynthPedalDSP byBlock(settings);
            byFrame.wet = byBlock.wet = 0.7;
            const bool filter = kind != SynthPedalKind::sidechainCompressor && kind != SynthPedalKind::classicPhaser
                && kind != SynthPedalKind::stagePhaser;
            const std::vector<double>& inLeft = filter ? spikedLeft : left;
            const std::vector<double>& inRight = filter ? spikedRight : right;
            std::vector<double> frameLeft(total);
            std::vector<double> frameRight(total);
            for (std::size_t n = 0; n < total; ++n)
                std::tie(frameLeft[n], frameRight[n]) = byFrame.process(level[n], ownLevel, inLeft[n], inRight[n], bpm);
            std::vector<double> blockLeft = inLeft;
            std::vector<double> blockRight = inRight;
            const double* sidechain = ownLevel ? nullptr : level.data();
            for (std::size_t n = 0, block = 0; n < total; ++block) {
                const std::size_t length = std::min(lengths[block % lengths.size()], total - n);
                byBlock.processBlock(blockLeft.data() + n, blockRight.data() + n,
                    sidechain == nullptr ? nullptr : sidechain + n, length, bpm);
                n += length;
            }
            // Bit for bit, NaNs included (the frame of a NaN input carries it in its dry share).
            const auto bits = [](const std::vector<double>& values) {
                std::vector<std::uint64_t> result;
                for (const double value : values)
                    result.push_back(std::bit_cast<std::uint64_t>(value));
                return result;
            };
            EXPECT_EQ(bits(blockLeft), bits(frameLeft));
            EXPECT_EQ(bits(blockRight), bits(frameRight));
            EXPECT_EQ(byBlock.harmonic, byFrame.harmonic);
            EXPECT_EQ(byBlock.allpassL, byFrame.allpassL);
            EXPECT_EQ(byBlock.allpassR, byFrame.allpassR);
            EXPECT_EQ(byBlock.readout(), byFrame.readout());
            EXPECT_EQ(byBlock.controlCounter, byFrame.controlCounter);
            EXPECT_EQ(byBlock.modulation, byFrame.modulation);
            EXPECT_EQ(byBlock.modPeak, byFrame.modPeak);
        }
    }
}

TEST(SynthPedalDSP, TheKnobsGlideTowardsEditedSettings)
{
    SynthPedalDSP dsp(settingsFor(SynthPedalKind::tremolo, 0, 0));
    dsp.settings.amount = 1;
    dsp.settings.character = 0.5;
    dsp.process(0, true, 0, 0, bpm);
    EXPECT_NEAR(dsp.amount, 0.001, 1e-12);
    EXPECT_NEAR(dsp.character, 0.0005, 1e-12);
    // The control update on the first frame already used the glided amount.
    EXPECT_NEAR(dsp.effectiveAmount, 0.001, 1e-12);
}

TEST(SynthPedalDSP, AMadeProcessorNormalisesItsSettings)
{
    SynthPedalSettings settings = settingsFor(SynthPedalKind::bandpass, 1.5, std::nan(""), 2);
    settings.sidechainTrack = 5;
    const SynthPedalDSP dsp(settings);
    EXPECT_EQ(dsp.settings.amount, 1);
    EXPECT_EQ(dsp.settings.character, 0);
    EXPECT_EQ(dsp.settings.mix, 1);
    EXPECT_FALSE(dsp.settings.sidechainTrack);
    EXPECT_EQ(dsp.amount, 1);
    EXPECT_EQ(dsp.effectiveAmount, 1);
    EXPECT_EQ(dsp.harmonic.coefficients, SynthFilterCoefficients(SynthPedalKind::bandpass, 1, 0));
    EXPECT_TRUE(dsp.delay.empty());
    EXPECT_EQ(SynthPedalDSP(settingsFor(SynthPedalKind::combResonator, 0, 0)).delay.size(), 4096U);
}

TEST(SynthPedalDSP, TheSidechainCompressorFollowsTheGivenLevel)
{
    // Amount 0.5: threshold −24 dB; a steady 0 dB sidechain settles at 18 dB of reduction.
    SynthPedalDSP half = wetProcessor(SynthPedalKind::sidechainCompressor, 0.5, 0);
    const auto first = half.process(1, false, 0.5, 0.25, bpm);
    EXPECT_EQ(first.first, 0.5);
    // The detector's attack: 1 − 0.995842 of the way in one frame.
    EXPECT_NEAR(half.harmonic.detector, 1 - 0.995842, 1e-12);
    std::pair<double, double> out;
    for (int frame = 1; frame < 48000; ++frame) {
        out = half.process(1, false, 0.5, 0.25, bpm);
    }
    EXPECT_NEAR(out.first, 0.5 * 0.12589254117941673, 1e-6);
    EXPECT_NEAR(out.second, 0.25 * 0.12589254117941673, 1e-6);
    EXPECT_NEAR(half.readout().gain, 0.12589254117941673, 1e-6);

    // Amount 1: threshold 0 dB, no reduction at 0 dB.
    SynthPedalDSP top = wetProcessor(SynthPedalKind::sidechainCompressor, 1, 0);
    for (int frame = 0; frame < 48000; ++frame) {
        out = top.process(1, false, 0.5, 0.25, bpm);
    }
    EXPECT_NEAR(out.first, 0.5, 1e-9);

    // With its own level, a quiet input (−40 dB) stays below −24 dB.
    SynthPedalDSP own = wetProcessor(SynthPedalKind::sidechainCompressor, 0.5, 0);
    for (int frame = 0; frame < 48000; ++frame) {
        out = own.process(1, true, 0.01, 0.01, bpm);
    }
    EXPECT_NEAR(out.first, 0.01, 1e-9);
}

TEST(SynthPedalDSP, ModulationMovesTheAmountAtTheControlRate)
{
    // Envelope: the follower rises by 1/8 of the peak (0.1) at the first update; the amount becomes
    // depth × min(4 × 0.0125, 1).
    SynthPedalSettings settings = settingsFor(SynthPedalKind::lowpass, 0, 0.3);
    settings.modulation = SynthEffectModulation{SynthModulationShape::envelope, 0, 1, {}};
    SynthPedalDSP envelope(settings);
    envelope.process(0, true, 0.1, -0.05, bpm);
    SynthEffectReadout readout = envelope.readout();
    EXPECT_NEAR(readout.envelope, 0.0125, 1e-12);
    EXPECT_NEAR(readout.amount, 0.05, 1e-12);
    EXPECT_NEAR(readout.phase, 0.05 * 32 / 48000.0, 1e-12);
    EXPECT_EQ(envelope.harmonic.coefficients, SynthFilterCoefficients(SynthPedalKind::lowpass, 0.05, 0.3));
    // Nothing changes until frame 32.
    for (int frame = 1; frame < 32; ++frame) {
        envelope.process(0, true, 0.5, 0.5, bpm);
    }
    EXPECT_NEAR(envelope.readout().amount, 0.05, 1e-12);
    envelope.process(0, true, 0, 0, bpm);
    // The peak since the last update (0.5) pulls the follower: 0.0125 + (0.5 − 0.0125) / 8.
    EXPECT_NEAR(envelope.readout().envelope, 0.0734375, 1e-12);
    EXPECT_NEAR(envelope.readout().amount, std::min(4 * 0.0734375, 1.0), 1e-12);

    // Steps synced to 4 beats at 120 bpm (0.5 Hz): −1 during the first quarter of the cycle, so the
    // amount 0.6 drops by the depth 0.5; the readout shows the source's phase.
    settings = settingsFor(SynthPedalKind::tremolo, 0.6, 0.5);
    settings.modulation = SynthEffectModulation{SynthModulationShape::steps, 0.9, 0.5, 4.0};
    SynthPedalDSP steps(settings);
    for (int frame = 0; frame < 33; ++frame) {
        steps.process(0, true, 0, 0, 120);
    }
    readout = steps.readout();
    EXPECT_NEAR(readout.phase, 2 * 0.5 * 32 / 48000.0, 1e-12);
    EXPECT_NEAR(readout.amount, 0.1, 1e-12);
    EXPECT_EQ(steps.modValue, -1);
    // The clamp at 0: the source cannot take the amount below nothing.
    settings.amount = 0.2;
    SynthPedalDSP clamped(settings);
    clamped.process(0, true, 0, 0, 120);
    EXPECT_EQ(clamped.effectiveAmount, 0);
}

TEST(SynthPedalDSP, ReadoutPhaseComesFromWhatMovesTheEffect)
{
    SynthPedalDSP phaser = wetProcessor(SynthPedalKind::stagePhaser, 1, 0.5);
    SynthPedalDSP tremolo = wetProcessor(SynthPedalKind::tremolo, 1, 0.5);
    for (int frame = 0; frame < 100; ++frame) {
        phaser.process(0, true, 0.1, 0.1, bpm);
        tremolo.process(0, true, 0.1, 0.1, bpm);
    }
    // The phaser shows its sweep oscillator (3.05 Hz), the tremolo its own (12 Hz).
    EXPECT_NEAR(phaser.readout().phase, 100 * 3.05 / 48000, 1e-12);
    EXPECT_NEAR(phaser.readout().processorPhase, 100 * 3.05 / 48000, 1e-12);
    EXPECT_NEAR(tremolo.readout().phase, 100 * 12.0 / 48000, 1e-12);
    EXPECT_NEAR(tremolo.readout().processorPhase, 100 * 3.05 / 48000, 1e-12);
    EXPECT_EQ(tremolo.readout().gain, 1);
    EXPECT_EQ(tremolo.readout().character, tremolo.character);
    // The internal oscillator's sine is refreshed once every 32 frames.
    EXPECT_NEAR(tremolo.modulation, std::sin(2 * std::numbers::pi * 96 * 3.05 / 48000), 1e-12);
}

TEST(SynthPedalDSP, ReadingTheDelayBuffer)
{
    SynthPedalDSP dsp(settingsFor(SynthPedalKind::combResonator, 0, 0));
    const int frames = 2048;
    for (int k = 0; k < frames; ++k) {
        dsp.delay[2 * static_cast<std::size_t>(k)] = static_cast<float>(k);
        dsp.delay[2 * static_cast<std::size_t>(k) + 1] = static_cast<float>(-k);
    }
    struct Case {
        int cursor;
        int channel;
        double delay;
        double expected;
    };
    const std::vector<Case> cases{
        {10, 0, 1, 9}, {10, 0, 2.5, 7.5}, {10, 1, 2.5, -7.5}, {10, 0, 0, 9}, // below 1: one frame back
        {10, 0, 0.5, 9}, {10, 0, std::numeric_limits<double>::quiet_NaN(), 9},
        {10, 0, 20, 2038}, // wraps round the start
        {10, 0, 5000, 12}, // at most F − 2 frames back
        {0, 0, 1.5, 2046.5}, {1, 0, 1.5, 1023.5}, // between the last frame (2047) and the first (0)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cursor) + " " + std::to_string(c.delay));
        dsp.cursor = c.cursor;
        EXPECT_NEAR(dsp.read(c.channel, c.delay), c.expected, 1e-9);
    }

    // A buffer of fewer than 4 frames reads F − 2 frames back for a delay below 1.
    dsp.delay = {5, 0, 7, 0};
    dsp.cursor = 1;
    EXPECT_EQ(dsp.read(0, 0), 7);
    dsp.delay.clear();
    EXPECT_EQ(dsp.read(0, 10), 0);
}

TEST(SynthPedalDSP, DelayKindsPassTheInputWithoutABufferUntilPrepared)
{
    SynthPedalDSP dsp = wetProcessor(SynthPedalKind::tapeEcho, 0.5, 0.5);
    dsp.process(0, true, 1, 1, bpm);
    EXPECT_TRUE(dsp.isRinging());
    dsp.releaseIdleMemory();
    EXPECT_TRUE(dsp.delay.empty());
    const auto passed = dsp.process(0, true, 0.25, -0.5, bpm);
    EXPECT_EQ(passed.first, 0.25);
    EXPECT_EQ(passed.second, -0.5);

    dsp.cursor = 17;
    dsp.toneL = 0.5;
    dsp.prepareDelayBuffer();
    EXPECT_EQ(dsp.delay.size(), 96000U);
    EXPECT_EQ(dsp.cursor, 0);
    EXPECT_EQ(dsp.toneL, 0);
    // A prepared buffer is kept as it is.
    dsp.delay[4] = 0.5F;
    dsp.prepareDelayBuffer();
    EXPECT_EQ(dsp.delay[4], 0.5F);

    SynthPedalDSP phaser = wetProcessor(SynthPedalKind::classicPhaser, 0.5, 0.5);
    phaser.process(0, true, 1, 1, bpm);
    phaser.releaseIdleMemory();
    EXPECT_EQ(phaser.allpassL, (std::array<double, 12>{}));
    phaser.prepareDelayBuffer();
    EXPECT_TRUE(phaser.delay.empty());
}

// After an impulse, every kind without feedback stops ringing within two seconds of silence (the
// echoes' and the granulator's one-second buffers are overwritten by then).
TEST(SynthPedalDSP, StopsRingingAfterSilence)
{
    for (const SynthPedalKind kind : allSynthPedalKinds()) {
        SCOPED_TRACE(std::string(rawValue(kind)));
        SynthPedalDSP dsp = wetProcessor(kind, 0.5, 0);
        EXPECT_FALSE(dsp.isRinging());
        dsp.process(0, true, 1, -1, bpm);
        const bool keepsState = kind != SynthPedalKind::ringModulator && kind != SynthPedalKind::tremolo
            && kind != SynthPedalKind::sidechainCompressor;
        EXPECT_EQ(dsp.isRinging(), keepsState);
        for (int frame = 0; frame < 2 * 48000; ++frame) {
            dsp.process(0, true, 0, 0, bpm);
        }
        EXPECT_FALSE(dsp.isRinging());
    }
}
