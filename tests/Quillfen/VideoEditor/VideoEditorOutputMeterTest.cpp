// The output meter: lanes written as the taps write them and read back as the meters view reads them,
// and its peak and RMS figures next to those of an independent meter (the ffmpeg command's astats and
// ebur128 filters) on the same generated signals.
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillfen::output_meter_test {

namespace {

constexpr double pi = 3.141592653589793;

// Interleaves the two sides, left at 2i and right at 2i + 1. Time comes from the frame index, so
// the signals are plain functions of time without any state.
std::vector<float> stereo(std::size_t frames, double rate, double (*left)(double), double (*right)(double))
{
    std::vector<float> audio(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        audio[i * 2] = static_cast<float>(left(t));
        audio[i * 2 + 1] = static_cast<float>(right(t));
    }
    return audio;
}

// At 48 kHz one cycle takes 48 samples, and sample 12 falls right on the crest, so the sample peak
// really is 1.
double fullSine(double t)
{
    return std::sin(2 * pi * 1000 * t);
}

double one(double)
{
    return 1;
}

double half(double)
{
    return 0.5;
}

// Times are in seconds; the defaults give a clip at full volume without fades.
VideoEditorEqualizerSegment clip(double start, double end, double volume = 1, double fadeIn = 0, double fadeOut = 0)
{
    VideoEditorEqualizerSegment segment;
    segment.start = start;
    segment.end = end;
    segment.volume = volume;
    segment.fadeIn = fadeIn;
    segment.fadeOut = fadeOut;
    return segment;
}

} // namespace

TEST(VideoEditorOutputMeter, LanesAreSummedOverTheLastFifteenthOfASecond)
{
    VideoEditorOutputMeter meter;
    EXPECT_EQ(meter.reading(1), VideoEditorMeterReading{}) << "no lanes";
    const auto sine = stereo(48000, 48000, fullSine, fullSine);
    auto first = meter.makeLane(Uuid::random(), 48000);
    first->record(sine.data(), 48000, 2, 0, nullptr);
    // The window ending at 0.5 s covers 3,200 samples, or 66 2/3 cycles. Because that is not a
    // whole number of cycles, the RMS only comes close to the root of one half.
    const VideoEditorMeterReading single = meter.reading(0.5);
    EXPECT_NEAR(single.left, 1, 0.001);
    EXPECT_NEAR(single.right, 1, 0.001);
    EXPECT_NEAR(single.leftRMS, std::sqrt(0.5), 0.001);

    auto second = meter.makeLane(Uuid::random(), 48000);
    second->record(sine.data(), 48000, 2, 0, nullptr);
    EXPECT_NEAR(meter.reading(0.5).left, 2, 0.002) << "two tracks of the same sound add up";
    // A time that is not a number gives the empty reading instead of an arbitrary position.
    EXPECT_EQ(meter.reading(std::nan("")), VideoEditorMeterReading{});

    // A lane made again under an identifier replaces the old one; clearing leaves nothing.
    const Uuid id = Uuid::random();
    meter.makeLane(id, 48000)->record(sine.data(), 48000, 2, 0, nullptr);
    EXPECT_EQ(meter.laneCount(), 3u);
    // The new lane under the same identifier has nothing recorded: the count stays at three, while
    // the sum falls from three sines to two.
    meter.makeLane(id, 48000);
    EXPECT_EQ(meter.laneCount(), 3u);
    EXPECT_NEAR(meter.reading(0.5).left, 2, 0.002);
    meter.removeAllLanes();
    EXPECT_EQ(meter.reading(0.5), VideoEditorMeterReading{});
}

TEST(VideoEditorOutputMeter, ClipVolumeFadesAndGapsScaleWhatIsRecorded)
{
    // A clip at volume 0.5 with a 1 s fade-in from 2 s, a gap, and a clip with a 1 s fade-out ending at
    // 6 s. DC of 1 makes each recorded sample the gain itself.
    const std::vector<VideoEditorEqualizerSegment> segments{clip(2, 4, 0.5, 1), clip(5, 6, 1, 0, 1)};
    // One sample per millisecond, so 2.25 s is exactly sample 2250 and nothing needs
    // interpolating.
    constexpr double rate = 1000;
    VideoEditorMeterLane lane(rate);
    const auto dc = stereo(7000, rate, one, one);
    lane.record(dc.data(), 7000, 2, 0, &segments);
    // One-element buffers, zeroed on each call, make the lane deliver the single sample at that
    // time instead of a whole window.
    const auto sampleAt = [&](double seconds) {
        std::vector<double> left(1, 0.0);
        std::vector<double> right(1, 0.0);
        lane.accumulate(left, right, seconds, rate);
        return left[0];
    };
    EXPECT_NEAR(sampleAt(2.25), 0.125, 1e-6) << "volume 0.5 x a quarter of the fade-in";
    EXPECT_NEAR(sampleAt(3.5), 0.5, 1e-6);
    EXPECT_EQ(sampleAt(1.5), 0) << "before the first clip";
    EXPECT_EQ(sampleAt(4.5), 0) << "the gap";
    EXPECT_NEAR(sampleAt(5.75), 0.25, 1e-6) << "a quarter of the fade-out left";
    EXPECT_EQ(sampleAt(6.5), 0) << "after the last clip";
}

TEST(VideoEditorOutputMeter, LanesAtOtherRatesAreInterpolatedToTheHighest)
{
    // Constant signals stay exact under interpolation, so 0.5 + 0.5 must give 1. Were a single
    // window sample missing from one lane, the RMS would drop to about 0.9999 and fail the 1e-6
    // tolerance.
    VideoEditorOutputMeter meter;
    const auto fortyFour = stereo(44100, 44100, half, half);
    const auto fortyEight = stereo(48000, 48000, half, half);
    meter.makeLane(Uuid::random(), 44100)->record(fortyFour.data(), 44100, 2, 0, nullptr);
    meter.makeLane(Uuid::random(), 48000)->record(fortyEight.data(), 48000, 2, 0, nullptr);
    const VideoEditorMeterReading reading = meter.reading(0.5);
    EXPECT_NEAR(reading.left, 1, 1e-6);
    EXPECT_NEAR(reading.leftRMS, 1, 1e-6) << "every one of the 3,200 window samples found in both lanes";

    // At time 0 the window starts at 0 and holds nothing played yet; the RMS counts it as silence.
    VideoEditorOutputMeter start;
    // 1,600 frames fill half of the 3,200-sample window: the root of 1600 * 0.25 / 3200 is 0.354,
    // which is 0.5 times the root of one half.
    start.makeLane(Uuid::random(), 48000)->record(fortyEight.data(), 1600, 2, 0, nullptr);
    EXPECT_EQ(start.reading(0).left, 0.5);
    EXPECT_NEAR(start.reading(0).leftRMS, 0.5 * std::sqrt(0.5), 1e-3) << "half the window played";
}

TEST(VideoEditorOutputMeter, StaleSlotsAndBusyLanes)
{
    VideoEditorOutputMeter meter;
    auto lane = meter.makeLane(Uuid::random(), 48000);
    const auto dc = stereo(4800, 48000, one, one);
    // 4,800 frames are a tenth of a second, longer than the window, so the reading at 1.1 s lies
    // wholly inside this block.
    lane->record(dc.data(), 4800, 2, 1, nullptr); // 1.0 s ... 1.1 s
    EXPECT_EQ(meter.reading(1.1).left, 1);
    EXPECT_EQ(meter.reading(0.9).left, 0) << "nothing played there";
    // A seek far ahead: the same ring slots, other positions.
    lane->record(dc.data(), 4800, 2, 1 + 65536.0 / 48000 * 3, nullptr);
    // The block went in 3 * 65536 = 196,608 positions later, a whole number of turns of the ring,
    // so it landed in the slots that held 1.0 s to 1.1 s. Those slots still contain ones, but for
    // another time, and must not count here.
    EXPECT_EQ(meter.reading(1.1), VideoEditorMeterReading{}) << "overwritten by later positions";

    // While the view reads the lane, a block that arrives is dropped rather than waited for.
    {
        const auto held = lane->hold();
        // The join comes while the lane is still held, so a record that waited for it would hang
        // the test here instead of returning.
        std::thread audio([&] { lane->record(dc.data(), 4800, 2, 10, nullptr); });
        audio.join();
    }
    EXPECT_EQ(meter.reading(10.1).left, 0);
    // The same block goes in once the hold is released, which shows that the lane itself is still
    // usable.
    lane->record(dc.data(), 4800, 2, 10, nullptr);
    EXPECT_EQ(meter.reading(10.1).left, 1);

    // Mono: the one channel feeds both sides.
    const std::vector<float> mono(4800, 0.25f);
    lane->record(mono.data(), 4800, 1, 20, nullptr);
    EXPECT_EQ(meter.reading(20.1).right, 0.25);
}

namespace {

// Index 0 is the left side and 1 the right. The ebur128 figure is a single one for the whole
// signal, and stays empty if its line is not found in the report.
struct Figures {
    double peakDB[2] = {0, 0};
    double rmsDB[2] = {0, 0};
    std::optional<double> ebur128PeakDB;
};

// The ffmpeg command's astats (per-channel peak and RMS) and ebur128 (sample peak) figures of
// `audio` (interleaved stereo float at 48 kHz); none without the command.
std::optional<Figures> ffmpegFigures(const std::vector<float>& audio, const testing::TemporaryDirectory& folder)
{
    const std::string raw = folder.file("signal.f32");
    const std::string report = folder.file("report.txt");
    {
        // The inner scope closes the stream, so that the samples are on disk before ffmpeg opens
        // the file. They are written in the machine's byte order, which has to be little-endian to
        // match f32le.
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size() * 4));
    }
    // Both filters print their figures to the error stream, hence the redirection into the report;
    // the null output throws the audio away.
    const std::string command = "ffmpeg -hide_banner -nostats -f f32le -ar 48000 -ac 2 -i '" + raw
        + "' -af astats,ebur128=peak=sample -f null - 2> '" + report + "'";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    std::istringstream lines(testing::readFile(report));
    Figures figures;
    // -1 means outside the sections for single channels.
    int channel = -1;
    bool samplePeak = false;
    for (std::string line; std::getline(lines, line);) {
        // Reads the number right after `key` in the current line; strtod stops at the first
        // character that does not belong to it, so a unit behind it does no harm.
        const auto value = [&](const char* key) -> std::optional<double> {
            const auto at = line.find(key);
            if (at == std::string::npos)
                return std::nullopt;
            return std::strtod(line.c_str() + at + std::string(key).size(), nullptr);
        };
        if (line.find("Parsed_astats") != std::string::npos) {
            // astats counts channels from 1, so "Channel: 2" selects index 1. The "Overall"
            // section resets the index, or its figures would overwrite those of the right channel.
            if (const auto c = value("Channel: "))
                channel = static_cast<int>(*c) - 1;
            else if (line.find("Overall") != std::string::npos)
                channel = -1;
            if (channel == 0 || channel == 1) {
                if (const auto peak = value("Peak level dB: "))
                    figures.peakDB[channel] = *peak;
                if (const auto rms = value("RMS level dB: "))
                    figures.rmsDB[channel] = *rms;
            }
        }
        // The heading and its value stand on different lines, so the flag carries over from one to
        // the next and is cleared once the peak has been read.
        if (line.find("Sample peak:") != std::string::npos)
            samplePeak = true;
        else if (samplePeak) {
            if (const auto peak = value("Peak: ")) {
                figures.ebur128PeakDB = *peak;
                samplePeak = false;
            }
        }
    }
    return figures;
}

// Rounding t * 48000 gets the sample index back despite the error of the division, so a given
// sample has the same value on each run.
double noise(double t)
{
    // A fixed pseudo-random sequence drawn from the time.
    const auto n = static_cast<std::uint32_t>(std::lround(t * 48000));
    // Unsigned arithmetic wraps at 32 bits by definition, and the hash relies on that.
    std::uint32_t x = n * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // Maps the 32-bit range onto -0.3 to 0.3: 0 gives -0.3 and the largest value 0.3.
    return (static_cast<double>(x) / 4294967295.0 * 2 - 1) * 0.3;
}

double tone440(double t)
{
    return 0.8 * std::sin(2 * pi * 440 * t);
}

// The phase makes the samples just miss the crest, so the highest one is about 0.4996 rather than
// 0.5.
double halfScale1k(double t)
{
    return 0.5 * std::sin(2 * pi * 1000 * t + 0.3);
}

// A cycle takes 960 samples, so the window holds 3 1/3 of them and the RMS depends on measuring
// exactly the same stretch as ffmpeg.
double hum(double t)
{
    return 0.05 * std::sin(2 * pi * 50 * t);
}

} // namespace

TEST(VideoEditorOutputMeter, AgreesWithFfmpegsMeters)
{
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        SKIP_WITHOUT_PEER() << "the ffmpeg command is needed (tools/install-deps installs it)";
    struct Signal {
        const char* name;
        double (*left)(double);
        double (*right)(double);
    };
    // Two of the signals differ between left and right, so swapped channels would show up.
    const Signal generated[] = {{"1 kHz sine at -6 dBFS", halfScale1k, halfScale1k},
        {"440 Hz at 0.8 / noise at 0.3", tone440, noise}, {"full-scale 1 kHz / 50 Hz hum", fullSine, hum}};
    testing::TemporaryDirectory folder;
    // One window's worth: the meter reads exactly the samples ffmpeg measures.
    constexpr std::size_t frames = 3200;
    for (const Signal& signal : generated) {
        const auto audio = stereo(frames, 48000, signal.left, signal.right);
        VideoEditorOutputMeter meter;
        meter.makeLane(Uuid::random(), 48000)->record(audio.data(), frames, 2, 0, nullptr);
        // Reading at 3200 / 48000 s, the end of the block, puts the start of the window at sample
        // 0.
        const VideoEditorMeterReading reading = meter.reading(static_cast<double>(frames) / 48000);
        const auto figures = ffmpegFigures(audio, folder);
        ASSERT_TRUE(figures) << "ffmpeg failed on " << signal.name;
        // Levels in decibels relative to a full scale of 1. No side of these signals is silent, so
        // the logarithm stays finite.
        const double ours[2][2] = {{20 * std::log10(reading.left), 20 * std::log10(reading.leftRMS)},
            {20 * std::log10(reading.right), 20 * std::log10(reading.rightRMS)}};
        for (int side = 0; side < 2; ++side) {
            std::printf("[ meter ] %-30s %s: peak %8.4f dB (astats %8.4f), RMS %8.4f dB (astats %8.4f)\n", signal.name,
                side == 0 ? "left " : "right", ours[side][0], figures->peakDB[side], ours[side][1],
                figures->rmsDB[side]);
            EXPECT_NEAR(ours[side][0], figures->peakDB[side], 0.001) << signal.name << " side " << side;
            EXPECT_NEAR(ours[side][1], figures->rmsDB[side], 0.001) << signal.name << " side " << side;
        }
        ASSERT_TRUE(figures->ebur128PeakDB) << signal.name;
        // ebur128 gives one figure for both channels, so the louder side is the one to compare.
        const double loudest = std::max(ours[0][0], ours[1][0]);
        std::printf(
            "[ meter ] %-30s sample peak %8.4f dB (ebur128 %6.1f)\n", signal.name, loudest, *figures->ebur128PeakDB);
        // Rounding to one decimal can shift the figure by 0.05: a peak of -6.027 dB is printed as
        // -6.0. The remaining 0.001 is the tolerance used for astats.
        EXPECT_NEAR(loudest, *figures->ebur128PeakDB, 0.051) << "ebur128 prints one decimal";
    }
}

} // namespace quillfen::output_meter_test
