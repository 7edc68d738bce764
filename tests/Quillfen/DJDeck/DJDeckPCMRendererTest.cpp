/*
 * Renders short hand-made buffers through the PCM renderer without any audio device and compares
 * output samples and transport fields with values worked out on paper. Each test puts the
 * transport into a known state, either by its public calls or by writing the fields inside
 * changeTransport, and then renders. Gain, speed and filters advance per rendered sample, so the
 * number of frames rendered is the clock, and two renders in a row continue from one another. With
 * constant input the output shows the gain or a filter's response directly; a ramp shows the
 * position being read.
 */
#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quillfen::dj_deck_pcm_renderer_test {

using Mode = DJDeckPCMRenderer::Mode;

std::shared_ptr<const DJDeckPCMBuffer> bufferOf(std::vector<std::vector<float>> channels, double rate = 48000)
{
    auto buffer = std::make_shared<DJDeckPCMBuffer>();
    buffer->sampleRate = rate;
    buffer->channelCount = static_cast<int>(channels.size());
    // Takes the length from the first channel, so there must be at least one, and reads it before
    // the next line moves the vectors away.
    buffer->frameLength = channels.front().size();
    buffer->channels = std::move(channels);
    return buffer;
}

std::shared_ptr<const DJDeckPCMBuffer> constant(std::size_t frames, float value = 1, double rate = 48000)
{
    return bufferOf({std::vector<float>(frames, value)}, rate);
}

// Renders `frames` samples into `outputs` buffers (pre-filled with garbage) and returns them.
std::vector<std::vector<float>> render(DJDeckPCMRenderer& renderer, std::size_t frames, int outputs = 2)
{
    // A sample the renderer leaves unwritten stays 7 and fails the comparison, so silence has to
    // be written as zeros and cannot come from a buffer that merely started out empty.
    std::vector<std::vector<float>> out(static_cast<std::size_t>(outputs), std::vector<float>(frames, 7.0f));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());
    renderer.render(frames, pointers.data(), outputs);
    return out;
}

// A transport already at full speed and gain, so that samples read straight from the buffer.
void atSpeed(DJDeckPCMRenderer& renderer, double frame, double speed = 1)
{
    // scratchStep is the current speed and playbackRate the one it glides towards. Setting both to
    // the same value, with the gain already at 1, leaves nothing to settle, so the first rendered
    // sample is exact.
    renderer.changeTransport([&](DJDeckPCMRenderer::TransportState& s) {
        s.frame = frame;
        s.mode = Mode::playing;
        s.playbackRate = speed;
        s.scratchStep = speed;
        s.gain = 1;
    });
}

TEST(DJDeckPCMRendererTest, ATrackOfOneFrameOrACallForNoFramesStaysSilent)
{
    DJDeckPCMRenderer single(constant(1));
    single.startPlaying();
    for (const auto& channel : render(single, 64)) {
        for (float sample : channel)
            EXPECT_EQ(sample, 0.0f);
    }
    EXPECT_EQ(single.position().frame, 0.0) << "it never moves";

    DJDeckPCMRenderer renderer(constant(1000));
    atSpeed(renderer, 10);
    std::vector<float> untouched(4, 3.0f);
    float* pointer = untouched.data();
    // A call for no frames must leave the transport alone: the deck is playing at full speed here,
    // so one stray step would show as frame 11.
    renderer.render(0, &pointer, 1);
    EXPECT_EQ(renderer.position().frame, 10.0);
}

TEST(DJDeckPCMRendererTest, PlayingSpinsUpWithTheGainAndSpeedGlides)
{
    DJDeckPCMRenderer renderer(constant(100000));
    renderer.startPlaying();
    const std::size_t n = 2000;
    const auto out = render(renderer, n);
    // Constant input, filters dry: the output is the gain, which approaches 1 by 0.6 % a sample.
    for (std::size_t i : {0UL, 1UL, 10UL, 500UL, 1999UL}) {
        // The gain moves before the sample is written, hence i + 1: sample 0 is 1 - 0.994 = 0.006
        // and sample 1 is 1 - 0.994² = 0.011964.
        const double gain = 1 - std::pow(0.994, static_cast<double>(i + 1));
        EXPECT_NEAR(out[0][i], gain, 1e-5) << i;
        EXPECT_EQ(out[1][i], out[0][i]) << "a mono track plays on both outputs";
    }
    // The speed approaches the rate by 0.35 % a sample: the frame is the sum of those speeds.
    const double frame = n - 0.9965 * (1 - std::pow(0.9965, static_cast<double>(n))) / 0.0035;
    // The speed after step k is 1 - 0.9965^k and is updated before the frame advances. Summed over
    // k = 1 to 2000 this gives 2000 - 284.5, so about frame 1715.5 instead of 2000.
    EXPECT_NEAR(renderer.position().frame, frame, 1e-6);
}

TEST(DJDeckPCMRendererTest, InterpolatesBetweenSamplesWithCatmullRom)
{
    struct Case {
        std::vector<float> samples;
        double frame;
        float expected;
    };
    // The curve runs through four samples, one before the frame and two after the one it falls on.
    // At frame 1.5 of the lone peak these are 0, 0, 1, 0 with a fraction of 0.5, so the linear,
    // square and cubic terms are 0.5, 1 and -0.375.
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 2.25, 2.25f}, // a straight line stays straight
        {{0, 0, 1, 0, 0, 0}, 1.5, 0.5625f}, // 0.5 x (0.5 + 1 - 0.375) on the way up to a lone peak
        {{0, 0, 1, 0, 0, 0}, 2.0, 1.0f}, // on a sample: the sample
        {{5, 1, 1, 1}, 0.5, 3.0f}, // at the start the sample before is the first: 0.5 x (10 - 2 - 3 + 1)
    };
    for (const Case& c : cases) {
        DJDeckPCMRenderer renderer(bufferOf({c.samples}));
        atSpeed(renderer, c.frame);
        // The sample is read before the frame advances, so a single rendered sample belongs to
        // exactly c.frame.
        EXPECT_NEAR(render(renderer, 1)[0][0], c.expected, 1e-6) << c.frame;
    }
}

TEST(DJDeckPCMRendererTest, ATrackPlaysBackwardsAtANegativeSpeed)
{
    std::vector<float> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    DJDeckPCMRenderer renderer(bufferOf({ramp}));
    // Written directly because a gesture begins at speed 0 with the gain still to rise. Here the
    // platter already turns at -2, so the first samples can be compared with the ramp, where a
    // sample's value is its own index.
    renderer.changeTransport([](DJDeckPCMRenderer::TransportState& s) {
        s.frame = 50;
        s.targetFrame = 0;
        s.mode = Mode::scratching;
        s.scratchStep = -2;
        s.commandedScratchStep = -2;
        s.gain = 1;
    });
    const auto out = render(renderer, 4, 1);
    EXPECT_NEAR(out[0][0], 50, 1e-4);
    EXPECT_LT(out[0][1], out[0][0]);
    EXPECT_LT(out[0][3], out[0][2]);
    // Four steps of about -2 lead from 50 to about 42. The last step stands for all four, so the
    // tolerance leaves room for the speed to drift a little between samples.
    EXPECT_NEAR(renderer.position().frame, 50 + 4 * renderer.transport().scratchStep, 0.05);
}

TEST(DJDeckPCMRendererTest, TheEndOfTheTrackPausesAndFadesOutOnTheLastFrame)
{
    std::vector<float> samples(64, 1.0f);
    DJDeckPCMRenderer renderer(bufferOf({samples}));
    atSpeed(renderer, 60);
    const auto out = render(renderer, 200, 1);
    EXPECT_EQ(renderer.position().mode, Mode::paused);
    EXPECT_EQ(renderer.position().frame, 63.0) << "held on the last frame";
    // Three samples at full gain move it from 60 to 63; from then on the gain falls by 0.6 % a sample.
    EXPECT_NEAR(out[0][2], 1.0f, 1e-6);
    EXPECT_NEAR(out[0][3], 0.994f, 1e-5);
    // Samples 3 to 199 are 197 fading ones, which leaves a gain of 0.994^197, about 0.306.
    EXPECT_NEAR(out[0][199], std::pow(0.994, 197), 1e-5);

    renderer.startPlaying();
    EXPECT_EQ(renderer.position().frame, 0.0) << "playing again from the end rewinds";
}

TEST(DJDeckPCMRendererTest, ScratchingPastEitherEndClampsAndKeepsScratching)
{
    for (const double commanded : {-4.0, 4.0}) {
        DJDeckPCMRenderer renderer(constant(200));
        // seek takes seconds, so this is frame 100, roughly midway between the two ends at 0 and
        // 199.
        renderer.seek(100.0 / 48000);
        renderer.beginScratch();
        renderer.updateScratch(commanded < 0 ? 0 : 199, commanded);
        // 20,000 samples are over 400 ms, far more than the 100 frames to either end need. They
        // also outlast the 20 ms after which an idle gesture decays, so the mode must survive both
        // the clamp and the decay; only ending the gesture leaves it.
        render(renderer, 20000, 1);
        const auto position = renderer.position();
        EXPECT_EQ(position.frame, commanded < 0 ? 0.0 : 199.0);
        EXPECT_EQ(position.mode, Mode::scratching);
    }
}

TEST(DJDeckPCMRendererTest, AGestureWithoutUpdatesDecaysAfterTwentyMillisecondsAndStops)
{
    DJDeckPCMRenderer renderer(constant(480000));
    renderer.seek(1);
    renderer.beginScratch();
    renderer.updateScratch(48000, 2);
    render(renderer, 960, 1); // 20 ms at 48 kHz: no decay yet
    EXPECT_EQ(renderer.transport().commandedScratchStep, 2.0);
    render(renderer, 1, 1);
    // Sample 961 is the first past the 20 ms and applies one decay step: 2 x 0.9992 = 1.9984.
    EXPECT_EQ(renderer.transport().commandedScratchStep, 2.0 * 0.9992);
    // With the target moved to where the platter is, no remaining distance to frame 48000 can keep
    // it turning, and the decay of the commanded speed is seen alone.
    renderer.changeTransport([](DJDeckPCMRenderer::TransportState& s) { s.targetFrame = s.frame; });
    render(renderer, 48000, 1);
    const auto s = renderer.transport();
    // 2 x 0.9992^n falls below 0.001 after about 9,500 samples, so the 48,000 rendered leave a
    // wide margin.
    EXPECT_LT(std::abs(s.commandedScratchStep), 0.001);
    const double frame = s.frame;
    const auto out = render(renderer, 48000, 1);
    EXPECT_NEAR(renderer.position().frame, frame, 1.0) << "the platter has (almost) stopped";
    EXPECT_LT(std::abs(out[0].back()), 1e-3) << "and the output faded out";
}

TEST(DJDeckPCMRendererTest, SeekingClearsFilterHistoryAndPlatterSpeed)
{
    DJDeckPCMRenderer renderer(constant(48000));
    renderer.setHighPassAmount(1);
    renderer.setLowPassEnabled(true);
    renderer.startPlaying();
    // Rendering with both filters on fills their history and brings the platter up to speed.
    // Without it the zeros checked below would be there from the start and prove nothing.
    render(renderer, 4800);
    renderer.seek(0.5);
    const auto s = renderer.transport();
    EXPECT_EQ(s.frame, 24000.0);
    EXPECT_EQ(s.targetFrame, 24000.0);
    EXPECT_EQ(s.scratchStep, 0.0);
    for (std::size_t k = 0; k < DJDeckPCMRenderer::historySlots; ++k) {
        EXPECT_EQ(s.highPassPreviousInput[k], 0.0f);
        EXPECT_EQ(s.highPassPreviousOutput[k], 0.0f);
        EXPECT_EQ(s.lowPassPreviousOutput[k], 0.0f);
    }
    EXPECT_EQ(s.mode, Mode::playing) << "a seek neither starts nor stops";
    renderer.seek(10);
    EXPECT_EQ(renderer.position().frame, 47999.0) << "beyond the end: the last frame";
}

TEST(DJDeckPCMRendererTest, FilterCutoffsFollowTheSampleRate)
{
    // A step into a settled filter, wet only: the first high-pass sample is its pole, the first low-pass
    // sample one minus its pole.
    struct Case {
        double rate;
        double highPass;
        double lowPass;
    };
    const Case cases[] = {
        {48000, 180, 4000}, {44100, 180, 4000}, {8000, 180, 3600}, // 0.45 x the rate
    };
    for (const Case& c : cases) {
        for (const bool lowPass : {false, true}) {
            DJDeckPCMRenderer renderer(constant(1000, 1, c.rate));
            atSpeed(renderer, 10);
            // The mixes are set along with the switches so that the filter is fully wet from the
            // first sample, with no glide from dry to wet.
            renderer.changeTransport([&](DJDeckPCMRenderer::TransportState& s) {
                s.highPassAmount = lowPass ? 0 : 1;
                s.highPassMix = lowPass ? 0 : 1;
                s.lowPassEnabled = lowPass;
                s.lowPassMix = lowPass ? 1 : 0;
            });
            // At 48 kHz the high-pass pole is exp(-2π x 180 / 48000), about 0.9767, and the
            // low-pass one about 0.5924, so its first sample is 0.4076. At 8 kHz a 4000 Hz cutoff
            // would sit at half the rate, so 0.45 x 8000 = 3600 applies.
            const double pole = std::exp(-2 * std::numbers::pi * (lowPass ? c.lowPass : c.highPass) / c.rate);
            EXPECT_NEAR(render(renderer, 1, 1)[0][0], lowPass ? 1 - pole : pole, 1e-6) << c.rate << lowPass;
        }
    }
}

TEST(DJDeckPCMRendererTest, OutputsFromTheThirtySecondOnShareTheLastHistorySlot)
{
    DJDeckPCMRenderer renderer(constant(1000));
    atSpeed(renderer, 10);
    renderer.changeTransport([](DJDeckPCMRenderer::TransportState& s) {
        s.highPassAmount = 1;
        s.highPassMix = 1;
    });
    const auto out = render(renderer, 1, 34);
    const double pole = std::exp(-2 * std::numbers::pi * 180 / 48000);
    EXPECT_NEAR(out[0][0], pole, 1e-6);
    EXPECT_NEAR(out[31][0], pole, 1e-6);
    // A high-pass sample is pole x (previous output + input - previous input). Output 31 starts
    // from zeros and gives the pole, 0.9767. Output 32 finds that result and an input of 1 in the
    // slot, so 1 - 1 cancels and 0.9767² = 0.9540 is left; output 33 multiplies once more.
    EXPECT_NEAR(out[32][0], pole * pole, 1e-6) << "slot 31 already holds output 31's sample";
    EXPECT_NEAR(out[33][0], pole * pole * pole, 1e-6);
}

TEST(DJDeckPCMRendererTest, EndingAGestureResumesAtThePlaybackRateOrPauses)
{
    DJDeckPCMRenderer renderer(constant(48000));
    renderer.setPlaybackRate(1.25);
    renderer.startPlaying();
    render(renderer, 100);
    // beginScratch returns the state from before the gesture, which is how a caller learns whether
    // to resume afterwards, while the live transport has already been stopped.
    const auto before = renderer.beginScratch();
    EXPECT_EQ(before.mode, Mode::playing);
    EXPECT_EQ(renderer.transport().scratchStep, 0.0);
    renderer.endScratch(true);
    auto s = renderer.transport();
    EXPECT_EQ(s.mode, Mode::playing);
    EXPECT_EQ(s.scratchStep, 1.25) << "at once, without a spin-up";
    renderer.beginScratch();
    renderer.endScratch(false);
    s = renderer.transport();
    EXPECT_EQ(s.mode, Mode::paused);
    EXPECT_EQ(s.scratchStep, 0.0);
}

TEST(DJDeckPCMRendererTest, PausingFadesTheGainWhileThePositionHolds)
{
    DJDeckPCMRenderer renderer(constant(48000));
    atSpeed(renderer, 100);
    renderer.pause();
    const auto out = render(renderer, 3, 1);
    EXPECT_NEAR(out[0][0], 0.994f, 1e-6);
    EXPECT_NEAR(out[0][2], std::pow(0.994f, 3), 1e-6);
    // The frame stops at once, yet the gain needs time to fall, so the fade repeats the sample at
    // frame 100. The exact comparison would catch even a fraction of a step.
    EXPECT_EQ(renderer.position().frame, 100.0);
}

} // namespace quillfen::dj_deck_pcm_renderer_test
