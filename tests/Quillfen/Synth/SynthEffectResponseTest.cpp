/*
 * Tests the curves and captions drawn for synthesizer effects. Each case builds a
 * SynthEffectResponse from pedal settings and an optional live readout, then samples it at x from
 * 0 to 1 or compares its caption. Where a readout is given, its values replace the stored ones, so
 * several cases set the two apart to show which was used. The expected heights are fractions of
 * the plot, not decibels.
 */
#include "Quillfen/Synth/SynthEffectResponse.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillfen;

namespace synth_effect_response_test {

// Starts from newEffect, so a field not set here keeps that function's value; the modulation test
// relies on a new tremolo having no modulation.
SynthPedalSettings pedal(SynthPedalKind kind, double amount, double character, bool bypassed = false)
{
    SynthPedalSettings settings = SynthPedalSettings::newEffect(kind);
    settings.amount = amount;
    settings.character = character;
    settings.bypassed = bypassed;
    return settings;
}

TEST(SynthEffectResponse, BypassedFrequencyCurvesAreFlatAtZeroDecibels)
{
    for (const SynthPedalKind kind : {SynthPedalKind::classicPhaser, SynthPedalKind::stagePhaser,
             SynthPedalKind::lowpass, SynthPedalKind::bandpass, SynthPedalKind::combResonator}) {
        const SynthEffectResponse response(pedal(kind, 0.7, 0.9, true), std::nullopt);
        for (const double x : {0.0, 0.3, 0.77, 1.0}) {
            // The plot runs from -42 to +18 dB, a span of 60, so 0 dB lies at (0 + 42) / 60 = 0.7.
            EXPECT_NEAR(response.value(x), 42.0 / 60, 1e-9) << rawValue(kind) << " at " << x;
        }
    }
    // A bypassed delay still draws its repeats.
    const SynthEffectResponse delay(pedal(SynthPedalKind::analogDelay, 0, 0.5, true), std::nullopt);
    EXPECT_NEAR(delay.value(0.0225), 1, 1e-9);
}

TEST(SynthEffectResponse, CurvesFollowAmountCharacterAndReadout)
{
    // Character 0: one spike; amount 0 puts it at 0.045 s (x = 0.0225).
    const SynthEffectResponse single(pedal(SynthPedalKind::analogDelay, 0, 0), std::nullopt);
    // The time axis is 2 s wide: 0.045 / 2 = 0.0225. The next point checked, x = 0.045, is 0.09 s,
    // where a second repeat would fall.
    EXPECT_NEAR(single.value(0.0225), 1, 1e-9);
    EXPECT_NEAR(single.value(0.045), 0, 1e-9);
    // A low-pass passes the lows and cuts the highs.
    const SynthEffectResponse lowpass(pedal(SynthPedalKind::lowpass, 0.3, 0.1), std::nullopt);
    EXPECT_NEAR(lowpass.value(0), 42.0 / 60, 0.01);
    // A height of 0.3 stands for 0.3 * 60 - 42 = -24 dB.
    EXPECT_LT(lowpass.value(1), 0.3);
    // The readout's values take the place of the settings'.
    SynthEffectReadout readout;
    readout.amount = 1;
    readout.character = 0;
    const SynthEffectResponse driven(pedal(SynthPedalKind::distortion, 0, 0), readout);
    // The stored amount is 0, so this drive can only come from the readout. tanh(36) is
    // practically 1, which puts the curve at about 0.667.
    EXPECT_NEAR(driven.value(1), 0.5 + std::tanh(36.0) / 6, 1e-9);
}

TEST(SynthEffectResponse, CaptionsCarryTheirLiveValues)
{
    EXPECT_EQ(SynthEffectResponse(pedal(SynthPedalKind::lowpass, 1, 0), std::nullopt).caption(),
        "18000 Hz · Q 0.5 · 30 Hz…18 kHz · −42…+18 dB");
    // An amount above 1 is held at 1, so the frequency stays at 18000 Hz; the character going from
    // 0 to 1 moves Q from 0.5 to 12.
    EXPECT_EQ(SynthEffectResponse(pedal(SynthPedalKind::lowpass, 1.7, 1), std::nullopt).caption(),
        "18000 Hz · Q 12.0 · 30 Hz…18 kHz · −42…+18 dB");
    EXPECT_EQ(SynthEffectResponse(pedal(SynthPedalKind::sidechainCompressor, 0, 0), std::nullopt).caption(),
        "-48 dB · -0.0 dB GR · 4:1");
    SynthEffectReadout halved;
    // A gain of 0.5 is 20 * log10(0.5), about -6.02 dB, and is shown as 6.0 dB of reduction. The
    // readout's amount of 0.5 also moves the threshold from -48 to -24 dB.
    halved.gain = 0.5;
    halved.amount = 0.5;
    EXPECT_EQ(SynthEffectResponse(pedal(SynthPedalKind::sidechainCompressor, 0, 0), halved).caption(),
        "-24 dB · 6.0 dB GR · 4:1");
    EXPECT_EQ(SynthEffectResponse(pedal(SynthPedalKind::tremolo, 0, 0), std::nullopt).caption(),
        "0.05 Hz · Amplitude · one cycle");
    EXPECT_EQ(SynthEffectResponse(pedal(SynthPedalKind::granulator, 0, 0), std::nullopt).caption(),
        "Hann grain windows · one overlap cycle");
}

TEST(SynthEffectResponse, ModulationShapesAndThePlayhead)
{
    SynthPedalSettings settings = pedal(SynthPedalKind::tremolo, 0.5, 0.5);
    EXPECT_FALSE(SynthEffectResponse(settings, std::nullopt).modulationValue(0.2));
    settings.modulation = SynthEffectModulation{};
    settings.modulation->shape = SynthModulationShape::steps;
    SynthEffectReadout readout;
    readout.phase = 0.3;
    readout.envelope = 0.1;
    const SynthEffectResponse steps(settings, readout);
    // The cycle is split into four equal steps with the levels 0, 0.75, 0.25 and 1, and each
    // sample falls inside a different quarter. x = 1 wraps round to the first step instead of
    // staying on the last.
    EXPECT_DOUBLE_EQ(*steps.modulationValue(0.1), 0);
    EXPECT_DOUBLE_EQ(*steps.modulationValue(0.3), 0.75);
    EXPECT_DOUBLE_EQ(*steps.modulationValue(0.6), 0.25);
    EXPECT_DOUBLE_EQ(*steps.modulationValue(0.9), 1);
    EXPECT_DOUBLE_EQ(*steps.modulationValue(1.0), *steps.modulationValue(0.0));
    EXPECT_EQ(steps.playhead(), 0.3);
    EXPECT_FALSE(SynthEffectResponse(settings, std::nullopt).playhead()) << "no readout, no playhead";
    settings.modulation->shape = SynthModulationShape::envelope;
    const SynthEffectResponse envelope(settings, readout);
    // The envelope shape has no playhead even though the readout carries a phase.
    EXPECT_FALSE(envelope.playhead());
    // The height comes from the readout's envelope, scaled by four: 0.1 * 4 = 0.4. Without a
    // readout it is 0.
    EXPECT_DOUBLE_EQ(*envelope.modulationValue(0.5), 0.4);
    EXPECT_DOUBLE_EQ(*SynthEffectResponse(settings, std::nullopt).modulationValue(0.5), 0);
}

} // namespace synth_effect_response_test
