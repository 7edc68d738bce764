/*
 * Checks the maths behind the effect pedals at 48 kHz: modulation shapes and rates, biquad
 * coefficients with their response and running state, and the values a SynthHarmonicState derives
 * from pedal kind, amount and character. The expected numbers come from closed formulas, so a
 * changed constant in the tested code fails here. For the compressor, update() sets threshold,
 * release, step and target gain, and followDetector() later renews the gain against that
 * threshold, so update() has to come first. Comparisons with a tolerance allow for rounding; the
 * exact ones mark results that must agree to the last bit.
 */
#include "Quillfen/SynthStudio/SynthFilterCoefficients.h"
#include "Quillfen/SynthStudio/SynthEffectModulation.h"
#include "Quillfen/SynthStudio/SynthHarmonicState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace quillfen;

namespace {

// Leaves room for rounding in the powers and sines, yet the smallest expected coefficient (about
// 3.84e-06) is still checked to some three digits.
constexpr double tolerance = 1e-9;

// 30 × 600^amount Hz.
double filterFrequency(double amount)
{
    // Equal steps of the amount multiply the frequency equally: 0 gives 30 Hz, 0.5 about 734.8 Hz
    // and 1 gives 18,000 Hz. Nothing is clamped here, so the amount must stay within 0 to 1 to
    // agree with the filters.
    return 30 * std::pow(600.0, amount);
}

// Sets the fields one by one because the constructor with arguments takes a pedal kind, amount and
// character, not raw values. The values are expected already divided by the leading denominator
// coefficient, which has no field.
SynthFilterCoefficients coefficients(double b0, double b1, double b2, double a1, double a2)
{
    SynthFilterCoefficients c;
    c.b0 = b0;
    c.b1 = b1;
    c.b2 = b2;
    c.a1 = a1;
    c.a2 = a2;
    return c;
}

} // namespace

// The triangle rises from -1 to 1 in the first half and falls back in the second, so 0.875 gives 1
// - 4 × 0.375 = -0.5. The ramp is 2 × phase - 1, so 0.75 gives 0.5. The four samples of the steps
// lie in different quarters of the cycle, which pins the order of the levels.
TEST(SynthModulationShape, ValuesAtAFewPhases)
{
    struct Case {
        SynthModulationShape shape;
        double phase;
        double expected;
    };
    const std::vector<Case> cases{
        {SynthModulationShape::sine, 0, 0},
        {SynthModulationShape::sine, 0.25, 1},
        {SynthModulationShape::sine, 0.75, -1},
        {SynthModulationShape::triangle, 0, -1},
        {SynthModulationShape::triangle, 0.25, 0},
        {SynthModulationShape::triangle, 0.5, 1},
        {SynthModulationShape::triangle, 0.875, -0.5},
        {SynthModulationShape::ramp, 0, -1},
        {SynthModulationShape::ramp, 0.75, 0.5},
        {SynthModulationShape::ramp, 1.75, 0.5}, // only the fractional part counts
        {SynthModulationShape::steps, 0.1, -1},
        {SynthModulationShape::steps, 0.3, 0.5},
        {SynthModulationShape::steps, 0.6, -0.5},
        {SynthModulationShape::steps, 0.9, 1},
        {SynthModulationShape::envelope, 0.3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.shape)) + " at " + std::to_string(c.phase));
        EXPECT_NEAR(value(c.shape, c.phase), c.expected, tolerance);
    }
}

// The free rate is exponential, 0.05 × 240^rate Hz: 0 gives 0.05 Hz, 1 gives 12 Hz and 0.4 gives
// 0.05 × 8.955. The tempo matters once the last field holds a cycle length in beats.
TEST(SynthEffectModulation, FreeRatesAndTempoSyncedRates)
{
    EXPECT_NEAR(SynthEffectModulation({SynthModulationShape::sine, 0, 1, {}}).frequency(120), 0.05, tolerance);
    EXPECT_NEAR(SynthEffectModulation({SynthModulationShape::sine, 1, 1, {}}).frequency(120), 12, tolerance);
    // A rate that is not a number normalises to 0.4: about 0.45 Hz.
    const auto normalised = SynthEffectModulation(
        {SynthModulationShape::sine, std::numeric_limits<double>::quiet_NaN(), 1,
            {}}).normalized();
    // The replacement has to happen before the frequency is computed, as NaN would carry through
    // the power into the result.
    EXPECT_EQ(normalised.rate, 0.4);
    EXPECT_NEAR(normalised.frequency(120), 0.44777, 1e-5);
    // One cycle every 4 beats at 120 bpm: 0.5 Hz; every quarter beat at 60 bpm: 4 Hz.
    EXPECT_NEAR(SynthEffectModulation({SynthModulationShape::sine, 0.9, 1, 4.0}).frequency(120), 0.5, tolerance);
    // A rate of 0.9 would be about 6.9 Hz if free, so these two results also show that a length in
    // beats overrides the rate.
    EXPECT_NEAR(SynthEffectModulation({SynthModulationShape::sine, 0.9, 1, 0.25}).frequency(60), 4, tolerance);
}

// The three kinds at amount 0.5 and character 0 share their last two coefficients, because the
// cookbook denominator depends on frequency and Q, not on the kind. For the band-pass at 1 and 1,
// f0 is 18,000 Hz and Q is 12: alpha = sin(0.75π) / 24 ≈ 0.029463, and alpha / (1 + alpha) ≈
// 0.028620 is its first coefficient.
TEST(SynthFilterCoefficients, CookbookBiquadsAtTheEndsAndTheMiddleOfTheRange)
{
    struct Case {
        SynthPedalKind kind;
        double amount;
        double character;
        SynthFilterCoefficients expected;
    };
    // From the cookbook formulas with f0 = 30 × 600^amount and Q = 11.5 × character + 0.5.
    const std::vector<Case> cases{
        {SynthPedalKind::lowpass, 0, 0,
            coefficients(3.84022876040488e-06, 7.68045752080976e-06, 3.84022876040488e-06, -1.9921613993489873,
                0.9921767602640288)},
        {SynthPedalKind::lowpass, 1, 1,
            coefficients(
                0.8291250592658332, 1.6582501185316665, 0.8291250592658332, 1.3737393778052174, 0.9427608592581159)},
        {SynthPedalKind::lowpass, 0.5, 0,
            coefficients(0.002108863920128546, 0.004217727840257092, 0.002108863920128546, -1.8163105263711143,
                0.8247459820516285)},
        {SynthPedalKind::highpass, 0.5, 0,
            coefficients(
                0.9102641271056857, -1.8205282542113714, 0.9102641271056857, -1.8163105263711143, 0.8247459820516285)},
        {SynthPedalKind::bandpass, 0.5, 0,
            coefficients(0.08762700897418571, 0, -0.08762700897418571, -1.8163105263711143, 0.8247459820516285)},
        {SynthPedalKind::bandpass, 1, 1,
            coefficients(0.028619570370942034, 0, -0.028619570370942034, 1.3737393778052174, 0.9427608592581159)},
        // The amount is clamped for the frequency.
        {SynthPedalKind::bandpass, 1.5, 1,
            coefficients(0.028619570370942034, 0, -0.028619570370942034, 1.3737393778052174, 0.9427608592581159)},
        // A kind that is not a filter passes the signal.
        {SynthPedalKind::tremolo, 0.5, 0.5, coefficients(1, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)) + " " + std::to_string(c.amount));
        const SynthFilterCoefficients got(c.kind, c.amount, c.character);
        EXPECT_NEAR(got.b0, c.expected.b0, tolerance);
        EXPECT_NEAR(got.b1, c.expected.b1, tolerance);
        EXPECT_NEAR(got.b2, c.expected.b2, tolerance);
        EXPECT_NEAR(got.a1, c.expected.a1, tolerance);
        EXPECT_NEAR(got.a2, c.expected.a2, tolerance);
    }
}

// The second argument of response() is the wet share, so 0 leaves the dry signal and a gain of 1
// at whatever frequency. The points 0 and 24,000 Hz are the two ends of the spectrum at 48 kHz,
// where the low-pass and high-pass fully pass or fully block.
TEST(SynthFilterCoefficients, ResponseAtKnownPoints)
{
    const SynthFilterCoefficients lowpass(SynthPedalKind::lowpass, 0.5, 0.3);
    const SynthFilterCoefficients highpass(SynthPedalKind::highpass, 0.5, 0.3);
    const SynthFilterCoefficients bandpass(SynthPedalKind::bandpass, 0.5, 0.3);
    for (const double frequency : {20.0, 734.0, 5000.0, 23000.0}) {
        EXPECT_NEAR(lowpass.response(frequency, 0), 1, tolerance);
        EXPECT_NEAR(bandpass.response(frequency, 0), 1, tolerance);
    }
    EXPECT_NEAR(lowpass.response(0, 1), 1, tolerance);
    EXPECT_NEAR(highpass.response(0, 1), 0, tolerance);
    EXPECT_NEAR(highpass.response(24000, 1), 1, tolerance);
    EXPECT_NEAR(lowpass.response(24000, 1), 0, tolerance);
    // The band-pass peaks at 0 dB at its centre; half wet there is still 1; at DC half wet is 0.5.
    EXPECT_NEAR(bandpass.response(filterFrequency(0.5), 1), 1, tolerance);
    // At its centre the band-pass does not shift the phase, so the halves add up to 0.5 + 0.5 = 1.
    // With a phase shift they would partly cancel.
    EXPECT_NEAR(bandpass.response(filterFrequency(0.5), 0.5), 1, tolerance);
    EXPECT_NEAR(bandpass.response(0, 0.5), 0.5, tolerance);
    // A resonant low-pass (Q 12) peaks at about Q near its cut-off.
    const SynthFilterCoefficients resonant(SynthPedalKind::lowpass, 0.5, 1);
    // The cookbook low-pass has a gain of exactly Q at f0, here 11.5 × 1 + 0.5 = 12.
    EXPECT_NEAR(resonant.response(filterFrequency(0.5), 1), 12, 0.05);
}

// The coefficients are sums of powers of two, so the hand-worked values are exact in binary. The
// state carries over between calls: the second one has input 0 and outputs what the first left
// behind.
TEST(SynthBiquadState, StepsInTransposedDirectFormAndResetsWhenItBlowsUp)
{
    const SynthFilterCoefficients c = coefficients(0.5, 0.25, 0.125, -0.5, 0.25);
    SynthBiquadState state;
    // y0 = 0.5; z1 = 0.25 + 0.25 = 0.5; z2 = 0.125 - 0.125 = 0.
    EXPECT_DOUBLE_EQ(state.process(1, c), 0.5);
    EXPECT_DOUBLE_EQ(state.z1, 0.5);
    EXPECT_DOUBLE_EQ(state.z2, 0);
    // y1 = 0.5; z1 = 0 + 0.25; z2 = -0.125.
    EXPECT_DOUBLE_EQ(state.process(0, c), 0.5);
    EXPECT_DOUBLE_EQ(state.z1, 0.25);
    EXPECT_DOUBLE_EQ(state.z2, -0.125);

    // 0.5 × 1 + 99.6 = 100.1 is over the limit of 100, so the call returns silence and clears both
    // stored values. A leftover 3 would leak into later samples.
    SynthBiquadState blown{99.6, 3};
    EXPECT_EQ(blown.process(1, c), 0);
    EXPECT_EQ(blown, SynthBiquadState());
    // Ordinary comparisons with NaN are false, so the limit check has to catch it too. The
    // equality below would fail if a NaN stayed in the state, since NaN does not equal itself.
    SynthBiquadState notFinite{std::numeric_limits<double>::quiet_NaN(), 1};
    EXPECT_EQ(notFinite.process(1, c), 0);
    EXPECT_EQ(notFinite, SynthBiquadState());
    // Exactly 100 still passes.
    SynthBiquadState edge;
    EXPECT_EQ(edge.process(200, c), 100);
}

// The step is the phase advance per frame, frequency / 48000. The ring modulator spans 20 to 2,000
// Hz, and the tremolo reaches 12 Hz at amount 1. A kind that needs none of these values leaves the
// state at its defaults.
TEST(SynthHarmonicState, ControlUpdateByKind)
{
    SynthHarmonicState filter;
    filter.update(SynthPedalKind::highpass, 0.5, 0);
    EXPECT_EQ(filter.coefficients, SynthFilterCoefficients(SynthPedalKind::highpass, 0.5, 0));

    SynthHarmonicState ring;
    ring.update(SynthPedalKind::ringModulator, 1, 0);
    EXPECT_NEAR(ring.step, 2000.0 / 48000, tolerance);
    // Updating the same object again must replace the step, not add to it.
    ring.update(SynthPedalKind::ringModulator, 0, 0);
    EXPECT_NEAR(ring.step, 20.0 / 48000, tolerance);

    SynthHarmonicState tremolo;
    tremolo.update(SynthPedalKind::tremolo, 1, 0);
    EXPECT_NEAR(tremolo.step, 12.0 / 48000, tolerance);

    SynthHarmonicState other;
    other.update(SynthPedalKind::analogDelay, 0.7, 0.7);
    EXPECT_EQ(other, SynthHarmonicState());
}

// The threshold is 48 × (amount - 1) dB. The release is a decay factor per frame: 1,440 frames are
// 30 ms and 38,400 frames are 800 ms. A ratio of 4:1 keeps a quarter of the excess and cuts three
// quarters, so 24 dB over gives 10^(-18 / 20) ≈ 0.1259.
TEST(SynthHarmonicState, CompressorThresholdReleaseAndTargetGain)
{
    struct Case {
        double amount;
        double character;
        double detector;
        double threshold;
        double release;
        double targetGain;
    };
    const std::vector<Case> cases{
        // Threshold 0 dB: a 0 dB level is not reduced.
        {1, 0, 1, 0, std::exp(-1.0 / 1440), 1},
        // Threshold −24 dB: 0 dB is 24 dB above, reduced by 18 dB at 4:1.
        {0.5, 1, 1, -24, std::exp(-1.0 / 38400), 0.12589254117941673},
        // Threshold −48 dB, level −20 dB: 28 dB above, reduced by 21 dB.
        {0, 0, 0.1, -48, std::exp(-1.0 / 1440), std::pow(10.0, -21.0 / 20)},
        // A detector at 10^−9 or below counts as −180 dB.
        {0, 0, 0, -48, std::exp(-1.0 / 1440), 1},
        {0, 0, 1e-12, -48, std::exp(-1.0 / 1440), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + " " + std::to_string(c.detector));
        SynthHarmonicState state;
        // Has to come before update(), which reads the detector to work out the target gain.
        state.detector = c.detector;
        state.update(SynthPedalKind::sidechainCompressor, c.amount, c.character);
        EXPECT_NEAR(state.threshold, c.threshold, tolerance);
        EXPECT_NEAR(state.release, c.release, 1e-12);
        EXPECT_NEAR(state.targetGain, c.targetGain, tolerance);
        // The compressor also gets a step, on the same 0.05 × 240^amount Hz curve as the free
        // modulation rate.
        EXPECT_NEAR(state.step, 0.05 * std::pow(240.0, c.amount) / 48000, tolerance);
    }
}

// Later updates follow the detector alone: the gain just under, at and just over the threshold (and
// well under and over it) is what the level in dB gives, to the last bit.
TEST(SynthHarmonicState, CompressorGainFollowsTheDetectorAcrossTheThreshold)
{
    for (const double amount : {0.0, 0.3, 0.5, 1.0}) {
        SynthHarmonicState state;
        state.update(SynthPedalKind::sidechainCompressor, amount, 0.4);
        // Converts the threshold from dB back to a linear level, about 0.00398 for -48 dB. The
        // conversion rounds, so the detectors beside it are judged by the formula below and not by
        // an assumed side of the threshold.
        const double atThreshold = std::pow(10.0, state.threshold / 20);
        for (const double detector : {0.0, 1e-12, 0.5 * atThreshold, std::nextafter(atThreshold, 0.0),
                 atThreshold * (1 - 1e-9), atThreshold * (1 - 2e-9), atThreshold, std::nextafter(atThreshold, 2.0),
                 atThreshold * (1 + 1e-12), 2 * atThreshold, 1.0, 8.0}) {
            SCOPED_TRACE(std::to_string(amount) + " " + std::to_string(detector / atThreshold));
            state.detector = detector;
            state.followDetector();
            const double level = 20 * std::log10(std::max(detector, 1e-9));
            // Exact on purpose: a shortcut that skips the logarithm below the threshold must still
            // give precisely 1, and above it the rounding must match. At amount 1 a detector of 8
            // is 18.06 dB over, cut by 13.55 dB to a gain of about 0.21.
            EXPECT_EQ(state.targetGain, std::pow(10.0, -0.75 * std::max(level - state.threshold, 0.0) / 20));
        }
    }
}
