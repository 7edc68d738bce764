/*
 * Steps synthesizer and drum voices at 48 kHz and checks their envelope, cycle counts and output.
 * The expected values are either worked out by hand or taken from a twin voice that goes through
 * the same samples another way. Voices keep their state between calls, so the order and number of
 * calls decide what each check sees.
 */
#include "Quillfen/Synth/SynthVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quillfen::synth_voice_test {

SynthVoice voiceOf(SynthInstrument instrument, int note, double velocity = 1)
{
    SynthVoice voice;
    voice.instrument = instrument;
    voice.note = note;
    voice.velocity = velocity;
    // The step is in cycles per sample, with note 69 at 440 Hz and twelve notes to the octave.
    // Note 69 gives 440 / 48000, about 0.00917, and note 60 gives 261.63 / 48000, about 0.00545.
    voice.phaseStep = 440.0 * std::pow(2.0, (note - 69) / 12.0) / 48000.0;
    return voice;
}

TEST(SynthVoiceTest, SustainedOrganSettlesAfterAttackAndDecay)
{
    auto voice = voiceOf(SynthInstrument::tidalOrgan, 60);
    int samples = 0;
    // The limit of one second makes an envelope that never reaches sustain fail the checks below
    // instead of hanging the test.
    while (voice.stage != SynthEnvelopeStage::sustain && samples < 48000) {
        voice.advanceEnvelope(48000);
        ++samples;
    }
    // Compared exactly: the decay has to land on the sustain level, not stop a rounding error away
    // from it.
    EXPECT_EQ(voice.envelope, 0.9);
    // 25 ms of attack (1,200 samples) and 250 ms of decay (12,000 samples).
    EXPECT_NEAR(samples, 1200 + 12000, 2);
}

TEST(SynthVoiceTest, ReleaseFallsLinearlyToFinished)
{
    auto voice = voiceOf(SynthInstrument::tidalOrgan, 60);
    voice.stage = SynthEnvelopeStage::release;
    voice.envelope = 0.9;
    // The rate is a drop per sample, taken from the level where the release starts: 0.9 over 8,640
    // samples is about 0.000104 each, so the fall takes 0.18 seconds.
    voice.releaseRate = 0.9 / (0.18 * 48000);
    int samples = 0;
    while (voice.stage != SynthEnvelopeStage::finished) {
        voice.advanceEnvelope(48000);
        ++samples;
    }
    EXPECT_NEAR(samples, 0.18 * 48000, 2);
    EXPECT_EQ(voice.envelope, 0);
}

TEST(SynthVoiceTest, PianoBodyDecayRisesAThirdOfAnOctavePerOctave)
{
    EXPECT_DOUBLE_EQ(synthBodyDecay(SynthInstrument::concertPiano, 60), 0.22);
    // Twelve notes up multiplies the decay by the cube root of two: 0.22 * 1.26 is about 0.277.
    EXPECT_NEAR(synthBodyDecay(SynthInstrument::concertPiano, 72), 0.277, 0.0005);
    EXPECT_EQ(synthBodyDecay(SynthInstrument::tidalOrgan, 72), 0);
}

TEST(SynthVoiceTest, WithTextureZeroTheSecondOscillatorIsSlightlySharp)
{
    std::uint64_t noise = 1;
    for (const auto instrument :
        {SynthInstrument::tidalOrgan, SynthInstrument::solarStrings, SynthInstrument::concertPiano}) {
        auto voice = voiceOf(instrument, 69);
        SynthVoiceContext context{48000, 0.5, 0, 0, 0, 0, 0, &noise};
        for (int i = 0; i < 1000; ++i)
            renderVoice(voice, context);
        // A thousand samples at 440 Hz make about 9.17 cycles. The ratio of the two counts is the
        // ratio of the frequencies only because the counts keep their whole cycles instead of
        // wrapping at one.
        const double ratio = voice.cyclesB / voice.cycles;
        if (instrument == SynthInstrument::concertPiano)
            EXPECT_NEAR(ratio, 1.00038, 1e-9);
        else
            EXPECT_NEAR(ratio, 1.0006, 1e-9) << rawValue(instrument);
    }
}

TEST(SynthVoiceTest, BlocksRenderAsSampleBySample)
{
    // A block takes its partials from sine series, its decays from tables and its cycle counts at
    // once where every addition adds the same amount; one sample at a time takes each exactly. Half
    // a second, in which the counts of high notes pass through a dozen powers of two.
    constexpr std::uint64_t seed = 0x4D595DF4D0F33173ULL;
    for (const auto instrument : {SynthInstrument::concertPiano, SynthInstrument::aetherGlass,
             SynthInstrument::tidalOrgan, SynthInstrument::warmCello}) {
        for (const int note : {21, 108}) {
            auto alone = voiceOf(instrument, note, 0.8);
            auto blocked = alone;
            std::uint64_t noise = seed;
            SynthVoiceContext context{48000, 0.6, 0.4, 0.7, 0.2, 0.1, 0, &noise};
            // Both paths must draw the same noise. The stream starts from the seed moved on by one
            // multiply and add, while the context used sample by sample starts from the bare seed.
            SynthNoiseStream stream{seed * SynthNoiseStream::generatorMultiplier + 1};
            std::vector<double> block(480);
            std::vector<double> lfo(block.size());
            double worst = 0;
            for (int b = 0; b < 50; ++b) {
                renderVoice(blocked, context, stream, block.data(), lfo.data(), block.size());
                for (const double sample : block)
                    worst = std::max(worst, std::abs(sample - renderVoice(alone, context)));
            }
            const std::string name = std::string(rawValue(instrument)) + " " + std::to_string(note);
            EXPECT_LT(worst, 1e-9) << name;
            // The sound may differ by rounding, but the state carried into the next block may not,
            // or small differences would build up from block to block.
            EXPECT_EQ(blocked.envelope, alone.envelope) << name;
            if (instrument == SynthInstrument::warmCello) {
                // Vibrato steps follow the LFO, whose series differs from its exact sines by 1e-12.
                EXPECT_NEAR(blocked.cycles, alone.cycles, 1e-9) << name;
                continue;
            }
            EXPECT_EQ(blocked.cycles, alone.cycles) << name;
            EXPECT_EQ(blocked.cyclesB, alone.cyclesB) << name;
            EXPECT_EQ(blocked.cyclesC, alone.cyclesC) << name;
        }
    }
}

TEST(SynthVoiceTest, BlockEnvelopesStepExactlyAsOneSampleAtATime)
{
    // A block moves the envelope a chunk at once where each step of its stage moves it by the same
    // amount and the stage goes on: through attack, decay, sustain, a release and the end, in blocks
    // of assorted lengths, the envelope and its stage are exactly what the steps one by one give.
    for (const auto instrument : {SynthInstrument::concertPiano, SynthInstrument::tidalOrgan,
             SynthInstrument::solarStrings, SynthInstrument::aetherGlass}) {
        auto blocked = voiceOf(instrument, 60, 0.8);
        auto stepped = blocked;
        std::uint64_t noise = 1;
        const SynthVoiceContext context{48000, 0.6, 0.4, 0.7, 0.2, 0.1, 0, &noise};
        SynthNoiseStream stream{12345};
        std::vector<double> block(500);
        std::vector<double> lfo(block.size());
        // One round of these lengths is 923 samples, and none is longer than the 500 the buffers
        // hold. The 300 blocks before the release cover 55,380 samples, about 1.15 seconds. The
        // 100 after it cover 18,460, more than the 12,000 the release needs, so the voice finishes
        // within the loop.
        const std::size_t lengths[] = {500, 1, 129, 37, 256};
        for (int b = 0; b < 400; ++b) {
            if (b == 300) {
                for (SynthVoice* voice : {&blocked, &stepped}) {
                    voice->stage = SynthEnvelopeStage::release;
                    voice->releaseRate = voice->envelope / (0.25 * 48000);
                }
            }
            const std::size_t length = lengths[b % 5];
            renderVoice(blocked, context, stream, block.data(), lfo.data(), length);
            for (std::size_t i = 0; i < length; ++i)
                stepped.advanceEnvelope(48000);
            // Stops at the first block that differs, since the blocks after it would start from
            // unequal states.
            ASSERT_EQ(blocked.envelope, stepped.envelope) << rawValue(instrument) << " block " << b;
            ASSERT_EQ(blocked.stage, stepped.stage) << rawValue(instrument) << " block " << b;
        }
        EXPECT_EQ(blocked.stage, SynthEnvelopeStage::finished) << rawValue(instrument);
    }
}

TEST(SynthDrumVoiceTest, KindsComeFromGeneralMIDINotesElseTheNoteModTwelve)
{
    // Each pair is a note and its kind. Note 45 must give 4 although 45 mod 12 is 9, so the table
    // wins over the remainder. The last three have no table entry: 47 gives 11.
    const std::pair<int, int> cases[] = {{36, 0}, {38, 1}, {42, 2}, {46, 3}, {45, 4}, {50, 5}, {39, 6}, {37, 7},
        {49, 8}, {51, 9}, {54, 10}, {56, 11}, {60, 0}, {61, 1}, {47, 11}};
    for (const auto& [note, kind] : cases)
        EXPECT_EQ(SynthDrumVoice::kindForNote(note), kind) << note;
}

TEST(SynthDrumVoiceTest, BassDrumSweepsDownTowardFortyEightHertz)
{
    SynthDrumVoice drum(36, 12345, 0);
    std::vector<double> phases;
    double previous = 0;
    double firstStep = 0;
    double lastStep = 0;
    for (int i = 0; i < 24000; ++i) {
        drum.next(48000);
        // The phase wraps at one, so a step across the wrap comes out negative: from 0.999 to
        // 0.002 is -0.997, and adding one restores 0.003.
        double step = drum.phase - previous;
        if (step < 0)
            step += 1;
        previous = drum.phase;
        if (i == 0)
            firstStep = step;
        lastStep = step;
    }
    // A step is in cycles per sample, so multiplying by the sample rate gives hertz. The last step
    // is taken after half a second, when the sweep has settled.
    EXPECT_NEAR(firstStep * 48000, 178, 1);
    EXPECT_NEAR(lastStep * 48000, 48, 0.5);
}

TEST(SynthDrumVoiceTest, VariationZeroRepeatsExactlyAndVariationOneStaysInRange)
{
    // The seeds are far apart on purpose: at variation zero the seed must not change a single
    // sample.
    SynthDrumVoice a(38, 1, 0);
    SynthDrumVoice b(38, 0xFFFFFFFF, 0);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(a.next(48000), b.next(48000));
    for (const std::uint32_t seed : {0U, 1U, 0xFFFFU, 0xFFFF0000U, 0x12345678U, 0xFFFFFFFFU}) {
        SynthDrumVoice varied(38, seed, 1);
        // Full variation shifts the pitch by at most a tenth of an octave either way, a factor of
        // about 0.933 to 1.072, and the level by at most 12 percent.
        EXPECT_GE(varied.pitchScale, std::pow(2.0, -0.1) - 1e-12);
        EXPECT_LE(varied.pitchScale, std::pow(2.0, 0.1) + 1e-12);
        EXPECT_GE(varied.levelScale, 0.88 - 1e-12);
        EXPECT_LE(varied.levelScale, 1.12 + 1e-12);
    }
    // These seeds share their upper 16 bits, so the level has to depend on the lower ones.
    EXPECT_NE(SynthDrumVoice(38, 0x10000000U, 1).levelScale, SynthDrumVoice(38, 0x1000FFFFU, 1).levelScale);
}

TEST(SynthDrumVoiceTest, HitsEndByThemselves)
{
    SynthDrumVoice hat(42, 7, 0);
    int samples = 0;
    while (!hat.finished && samples < 48000 * 5) {
        hat.next(48000);
        ++samples;
    }
    EXPECT_TRUE(hat.finished);
    // The loop allows five seconds, but the hit has to be over in less than one.
    EXPECT_LT(samples, 48000);
}

TEST(SynthVoiceTest, TextureVoicePlaysThreeTimesSampleEnvelopeVelocity)
{
    std::vector<float> samples(800);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(std::sin(i * 0.05) * 0.5);
    auto texture = std::make_shared<SynthMicTexture>(samples, 60);
    auto voice = voiceOf(SynthInstrument::marimba, 60, 0.5);
    voice.micTexture = texture;
    std::uint64_t noise = 1;
    SynthVoiceContext context{48000, 1, 1, 1, 1, 1, 1, &noise};
    for (int i = 0; i < 200; ++i) {
        // Read before rendering, which moves the position on. The envelope in the check below is
        // read afterwards, because the output uses the level that the same call has just stepped
        // to.
        const double position = voice.samplePosition;
        const double out = renderVoice(voice, context);
        EXPECT_NEAR(out, 3 * texture->loopedSample(position) * voice.envelope * 0.5, 1e-12);
    }
    // A voice with a texture leaves the filter and the body decay clock untouched, even after 200
    // samples.
    EXPECT_EQ(voice.filterA, 0) << "no filter";
    EXPECT_EQ(voice.elapsedSamples, 0U) << "no body decay clock";
}

} // namespace quillfen::synth_voice_test
