// The clips' sound processing measured on generated signals: the clean-up filters, gate, automation and
// pan of the sound settings; the graphic equaliser's response at every band centre (stepped sine sweeps
// against the designed cascade and against the gains asked for); the dynamics processor's static curve
// and its attack and release times.
#include "Quillfen/VideoEditor/Render/VideoEditorSoundDSP.h"
#include "Quillfen/VideoEditor/Render/VideoEditorDynamicsProcessor.h"
#include "Quillfen/VideoEditor/Render/VideoEditorGraphicEqualizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace quillfen::sound_dsp_test {

namespace {

constexpr double pi = 3.141592653589793;

// Amplitude and phase-free level of the component at `frequency` in channel `channel` of `frames`
// interleaved stereo frames from `first` on (a whole number of cycles is not needed: the window is long).
double toneAmplitude(const std::vector<float>& audio, std::size_t first, std::size_t frames, double frequency,
    double sampleRate, int channel = 0, int channels = 2)
{
    double re = 0;
    double im = 0;
    for (std::size_t i = first; i < first + frames; ++i) {
        const double phase = 2 * pi * frequency * static_cast<double>(i) / sampleRate;
        const double x = audio[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        re += x * std::cos(phase);
        im += x * std::sin(phase);
    }
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
}

std::vector<float> stereoSine(double frequency, double amplitude, std::size_t frames, double sampleRate)
{
    std::vector<float> audio(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto x
            = static_cast<float>(amplitude * std::sin(2 * pi * frequency * static_cast<double>(i) / sampleRate));
        audio[i * 2] = x;
        audio[i * 2 + 1] = x;
    }
    return audio;
}

double dB(double ratio)
{
    return 20 * std::log10(ratio);
}

// A sound processor set up for stereo at `rate` with `sound`.
VideoEditorSoundDSP processor(const VideoEditorSound& sound, double rate = 48000)
{
    VideoEditorSoundDSP dsp;
    dsp.configure(rate, 2);
    dsp.update(sound);
    return dsp;
}

// The gain the sound processor gives a steady sine at `frequency` (measured once settled).
double soundResponseDB(const VideoEditorSound& sound, double frequency)
{
    constexpr double rate = 48000;
    VideoEditorSoundDSP dsp = processor(sound, rate);
    const std::size_t settle = 24000;
    const std::size_t measure = 24000;
    auto audio = stereoSine(frequency, 0.5, settle + measure, rate);
    dsp.process(audio.data(), settle + measure, nullptr, 0, 0);
    return dB(toneAmplitude(audio, settle, measure, frequency, rate) / 0.5);
}

} // namespace

TEST(VideoEditorSoundDSP, CleanUpFiltersMeasuredOnSines)
{
    VideoEditorSound highPass;
    highPass.highPass = 400;
    EXPECT_NEAR(soundResponseDB(highPass, 400), -3.01, 0.05) << "Butterworth corner";
    EXPECT_NEAR(soundResponseDB(highPass, 4000), 0, 0.05);
    EXPECT_NEAR(soundResponseDB(highPass, 100), -24.1, 0.3) << "12 dB per octave below the corner";

    VideoEditorSound hum;
    hum.humHz = 50;
    for (double harmonic : {50.0, 100.0, 150.0, 200.0})
        EXPECT_LT(soundResponseDB(hum, harmonic), -40) << harmonic;
    EXPECT_NEAR(soundResponseDB(hum, 1000), 0, 0.05) << "speech passes";
    EXPECT_NEAR(soundResponseDB(hum, 250), 0, 0.3) << "the fifth harmonic is kept";
}

TEST(VideoEditorSoundDSP, SectionSlotsAndTheirFrequencies)
{
    // The high-pass first, the notches after it; at a low sample rate every design stops at 0.45 x rate.
    VideoEditorSound sound;
    sound.highPass = 400;
    sound.humHz = 60;
    VideoEditorSoundDSP both = processor(sound);
    ASSERT_EQ(both.activeFilterCount(), 5);
    const auto expectSection = [](const VideoEditorBiquad& a, const VideoEditorBiquad& b, const char* what) {
        EXPECT_DOUBLE_EQ(a.b0, b.b0) << what;
        EXPECT_DOUBLE_EQ(a.b1, b.b1) << what;
        EXPECT_DOUBLE_EQ(a.a1, b.a1) << what;
        EXPECT_DOUBLE_EQ(a.a2, b.a2) << what;
    };
    expectSection(both.filters()[1][0], VideoEditorBiquad::highPass(400, 48000), "high-pass at 400 Hz");
    for (int k = 1; k <= 4; ++k)
        expectSection(both.filters()[0][static_cast<std::size_t>(k)], VideoEditorBiquad::notch(60.0 * k, 48000),
            "notch in slot k");

    sound.highPass = 0;
    VideoEditorSoundDSP humOnly = processor(sound);
    ASSERT_EQ(humOnly.activeFilterCount(), 4);
    expectSection(humOnly.filters()[0][0], VideoEditorBiquad::notch(60, 48000), "first notch in slot 0");

    sound.highPass = 400;
    VideoEditorSoundDSP slow = processor(sound, 500);
    expectSection(slow.filters()[0][0], VideoEditorBiquad::highPass(225, 500), "high-pass capped");
    expectSection(slow.filters()[0][4], VideoEditorBiquad::notch(225, 500), "240 Hz notch capped");
}

TEST(VideoEditorSoundDSP, GateOpensAtTheThresholdAndClosesToItsFloor)
{
    VideoEditorSound sound;
    sound.gateEnabled = true;
    sound.gateThreshold = -20;
    sound.gateRelease = 100;
    sound.gateReduction = 24;
    constexpr double rate = 48000;
    VideoEditorSoundDSP dsp = processor(sound, rate);
    EXPECT_NEAR(dsp.gateFloor(), 0.0631, 0.0001);

    // Quiet sound: the gain falls from 1 towards the floor with the release time constant.
    const std::size_t frames = 48000;
    std::vector<float> quiet(frames * 2, 0.01f);
    dsp.process(quiet.data(), frames, nullptr, 0, 0);
    const double atRelease = quiet[4800 * 2] / 0.01; // 100 ms in
    EXPECT_NEAR(atRelease, dsp.gateFloor() + (1 - dsp.gateFloor()) * std::exp(-1.0), 0.002);
    EXPECT_NEAR(quiet[(frames - 1) * 2] / 0.01, dsp.gateFloor(), 0.001);

    // A peak exactly at the threshold drives the gain back towards 1.
    const auto threshold = static_cast<float>(dsp.gateThreshold());
    std::vector<float> atThreshold(4800 * 2, threshold);
    dsp.process(atThreshold.data(), 4800, nullptr, 1, 0);
    EXPECT_NEAR(atThreshold.back() / threshold, 1, 0.001);

    // No reduction: the closed gate changes nothing.
    sound.gateReduction = 0;
    VideoEditorSoundDSP open = processor(sound, rate);
    std::vector<float> faint(2000 * 2, 0.001f);
    open.process(faint.data(), 2000, nullptr, 0, 0);
    EXPECT_FLOAT_EQ(faint.back(), 0.001f);
}

TEST(VideoEditorSoundDSP, AutomationFollowsTheTimeMapAndPanKeepsTheNearSide)
{
    VideoEditorSound sound;
    sound.volumePoints = {{Uuid::random(), 1, 0.5}, {Uuid::random(), 3, 1.5}};
    // The clip plays its source at double speed from timeline second 10.
    VideoEditorTimeMap map;
    map.segments = {{0, 8, 0, 4}};
    constexpr double rate = 100;
    VideoEditorSoundDSP dsp = processor(sound, rate);
    std::vector<float> ones(400 * 2, 1.0f);
    dsp.process(ones.data(), 400, &map, 10, 10);
    EXPECT_FLOAT_EQ(ones[0], 0.5f) << "source 0 s: before the first point";
    EXPECT_FLOAT_EQ(ones[50 * 2], 0.5f) << "timeline 0.5 s = source 1 s: the first point";
    EXPECT_FLOAT_EQ(ones[75 * 2], 0.75f) << "source 1.5 s: a quarter of the way";
    EXPECT_FLOAT_EQ(ones[100 * 2], 1.0f) << "source 2 s: halfway between the points";
    EXPECT_FLOAT_EQ(ones[150 * 2 + 1], 1.5f) << "source 3 s";
    EXPECT_FLOAT_EQ(ones[399 * 2], 1.5f) << "after the last point";

    // Pan: the far side falls as cos(p x pi / 2), the near side keeps its level.
    struct Case {
        double pan;
        float left;
        float right;
    };
    for (const Case& c :
        {Case{1, static_cast<float>(std::cos(pi / 2)), 1}, Case{-0.5, 1, 0.70710678f}, Case{0.5, 0.70710678f, 1}}) {
        VideoEditorSound panned;
        panned.pan = c.pan;
        VideoEditorSoundDSP panner = processor(panned);
        std::vector<float> frame{1, 1};
        panner.process(frame.data(), 1, nullptr, 0, 0);
        EXPECT_FLOAT_EQ(frame[0], c.left) << c.pan;
        EXPECT_FLOAT_EQ(frame[1], c.right) << c.pan;
    }
}

TEST(VideoEditorSoundDSP, BeforeItsChannelsAreKnownNothingChanges)
{
    VideoEditorSound sound;
    sound.pan = -1;
    VideoEditorSoundDSP unconfigured;
    unconfigured.update(sound);
    std::vector<float> frame{0.5f, 0.5f};
    unconfigured.process(frame.data(), 1, nullptr, 0, 0);
    EXPECT_EQ(frame, (std::vector<float>{0.5f, 0.5f}));
}

TEST(VideoEditorGraphicEqualizer, SweptBandCentresMatchTheDesignAndTheGainsAsked)
{
    constexpr double rate = 48000;
    const std::vector<double>& centres = VideoEditorEqualizer::bandFrequencies();
    struct Setting {
        const char* name;
        std::vector<double> gains;
    };
    std::vector<double> alternating(31);
    std::vector<double> smile(31);
    std::vector<double> single(31, 0.0);
    for (int i = 0; i < 31; ++i) {
        alternating[static_cast<std::size_t>(i)] = i % 2 == 0 ? 6 : -6;
        smile[static_cast<std::size_t>(i)] = 12 * std::cos(2 * pi * i / 30.0);
    }
    single[17] = -12;
    const Setting settings[] = {{"all +12 dB", std::vector<double>(31, 12)}, {"alternating +-6 dB", alternating},
        {"smile curve +-12 dB", smile}, {"1 kHz cut -12 dB", single}};

    for (const Setting& setting : settings) {
        VideoEditorGraphicEqualizer equalizer(rate, 2);
        equalizer.setGains(setting.gains);
        double worstAsked = 0;
        for (std::size_t band = 0; band < 31; ++band) {
            const double f = centres[band];
            // Settle (the lowest sections ring longest), then measure a whole number of cycles over at
            // least 0.2 s.
            const std::size_t settle = f < 100 ? 24000 : 9600;
            const auto measure = static_cast<std::size_t>(std::round(std::ceil(9600 * f / rate) * rate / f));
            auto audio = stereoSine(f, 0.1, settle + measure, rate);
            equalizer.reset();
            equalizer.process(audio.data(), settle + measure);
            const double measured = dB(toneAmplitude(audio, settle, measure, f, rate) / 0.1);
            const double right = dB(toneAmplitude(audio, settle, measure, f, rate, 1) / 0.1);
            EXPECT_NEAR(measured, equalizer.responseDB(f), 0.05) << setting.name << " at " << f << " Hz";
            EXPECT_NEAR(right, measured, 1e-6) << "both sides alike";
            EXPECT_NEAR(measured, setting.gains[band], 0.1) << setting.name << " at " << f << " Hz";
            worstAsked = std::max(worstAsked, std::abs(measured - setting.gains[band]));
        }
        std::printf("[ equaliser ] %s: largest difference from the gains asked at a band centre %.3f dB\n",
            setting.name, worstAsked);
    }
}

TEST(VideoEditorGraphicEqualizer, FlatGainsRunNothingAndBandsAboveTheRateAreLeftOut)
{
    VideoEditorGraphicEqualizer flat(48000, 2);
    flat.setGains(std::vector<double>(31, 0.0));
    auto audio = stereoSine(1000, 0.5, 256, 48000);
    const auto before = audio;
    flat.process(audio.data(), 256);
    EXPECT_EQ(audio, before);

    // At 22.05 kHz the bands from 10 kHz up are not designed; the rest still meet their gains.
    VideoEditorGraphicEqualizer slow(22050, 1);
    EXPECT_EQ(slow.usedBands(), 27);
    slow.setGains(std::vector<double>(31, 6));
    EXPECT_EQ(slow.sectionGain(30), 0);
    for (double f : {100.0, 1000.0, 8000.0})
        EXPECT_NEAR(slow.responseDB(f), 6, 0.1) << f;
}

TEST(VideoEditorDynamicsProcessor, StaticCurveMeasuredWithSteadyLevels)
{
    constexpr double rate = 48000;
    for (VideoEditorCompression preset :
        {VideoEditorCompression::gentle, VideoEditorCompression::balanced, VideoEditorCompression::strong}) {
        const VideoEditorCompressorSettings settings = *videoEditorCompressorSettings(preset);
        for (double levelDB = -60; levelDB <= 0; levelDB += 6) {
            VideoEditorDynamicsProcessor processor(rate, 2);
            processor.setSettings(settings);
            // A square wave: a steady level whatever the detector's timing.
            const auto amplitude = static_cast<float>(std::pow(10.0, levelDB / 20));
            const std::size_t frames = 48000;
            std::vector<float> audio(frames * 2);
            for (std::size_t i = 0; i < frames; ++i)
                audio[i * 2] = audio[i * 2 + 1] = (i / 24) % 2 == 0 ? amplitude : -amplitude;
            processor.process(audio.data(), frames);
            const double measured = dB(std::abs(audio[(frames - 1) * 2]) / amplitude);
            EXPECT_NEAR(measured, VideoEditorDynamicsProcessor::gainDB(settings, levelDB), 0.02)
                << rawValue(preset) << " at " << levelDB << " dB";
            if (levelDB <= settings.threshold) {
                EXPECT_NEAR(measured, 0, 0.02) << "no change below the threshold";
            }
            EXPECT_LT(levelDB + measured, settings.threshold + settings.headRoom) << "the head room is a ceiling";
        }
    }
    // Hand-worked points of the curve: gentle at full scale gives -18 + 12 tanh(1.5) = -7.138 dB out;
    // 1 dB above the threshold the curve has hardly bent.
    const VideoEditorCompressorSettings gentle = *videoEditorCompressorSettings(VideoEditorCompression::gentle);
    EXPECT_NEAR(VideoEditorDynamicsProcessor::gainDB(gentle, 0), -7.138, 0.001);
    EXPECT_NEAR(VideoEditorDynamicsProcessor::gainDB(gentle, -17), -0.0023, 0.0001);
    VideoEditorCompressorSettings expanding = gentle;
    expanding.expansionRatio = 2;
    expanding.expansionThreshold = -50;
    EXPECT_NEAR(VideoEditorDynamicsProcessor::gainDB(expanding, -60), -10, 1e-9);
}

TEST(VideoEditorDynamicsProcessor, AttackAndReleaseTimesMeasuredOnSteps)
{
    // A level step between -40 dB and full scale. The detector moves 1 - 1/e of the step in one time
    // constant, so the gain crosses the curve's value for that level one attack (or release) time after
    // the step.
    constexpr double rate = 48000;
    for (VideoEditorCompression preset :
        {VideoEditorCompression::gentle, VideoEditorCompression::balanced, VideoEditorCompression::strong}) {
        const VideoEditorCompressorSettings settings = *videoEditorCompressorSettings(preset);
        const auto measure = [&](double from, double to, double expectedSeconds, const char* what) {
            VideoEditorDynamicsProcessor processor(rate, 2);
            processor.setSettings(settings);
            const std::size_t before = 48000;
            const std::size_t after = 48000;
            std::vector<float> audio((before + after) * 2);
            for (std::size_t i = 0; i < before + after; ++i)
                audio[i * 2] = audio[i * 2 + 1] = static_cast<float>(i < before ? from : to);
            processor.process(audio.data(), before + after);
            const double crossing = from + (to - from) * (1 - std::exp(-1.0));
            const double gainAtCrossing = VideoEditorDynamicsProcessor::gainDB(settings, dB(crossing));
            std::size_t i = before;
            const bool rising = to > from;
            for (; i < before + after; ++i) {
                const double gain = dB(audio[i * 2] / to);
                if (rising ? gain <= gainAtCrossing : gain >= gainAtCrossing)
                    break;
            }
            const double seconds = static_cast<double>(i - before) / rate;
            std::printf("[ dynamics  ] %s %s: %.2f ms (set %.2f ms)\n", rawValue(preset).data(), what, seconds * 1000,
                expectedSeconds * 1000);
            EXPECT_NEAR(seconds, expectedSeconds, std::max(0.03 * expectedSeconds, 0.0005))
                << rawValue(preset) << " " << what;
        };
        measure(0.01, 1.0, settings.attackTime, "attack");
        measure(1.0, 0.01, settings.releaseTime, "release");
    }
}

TEST(VideoEditorDynamicsProcessor, ResetForgetsTheEnvelope)
{
    VideoEditorDynamicsProcessor processor(48000, 2);
    processor.setSettings(*videoEditorCompressorSettings(VideoEditorCompression::strong));
    std::vector<float> loud(4800 * 2, 1.0f);
    processor.process(loud.data(), 4800);
    EXPECT_LT(loud.back(), 0.1f);
    processor.reset();
    std::vector<float> quiet(32 * 2, 0.01f);
    processor.process(quiet.data(), 32);
    EXPECT_FLOAT_EQ(quiet.back(), 0.01f) << "a reset processor starts with no gain reduction";
}

} // namespace quillfen::sound_dsp_test
