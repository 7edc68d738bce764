/*
 * Renders known signals and compares the samples with figures worked out beforehand: sines for
 * pitch and level, a constant level for gain, seeded noise for exact comparison. The renderer
 * tests store stereo frames under a path, build lanes whose ranges name that path, and give the
 * renderer an opener that looks it up; the timeline is then pulled block by block and measured.
 * The opener and the sources it makes point back into the object holding the frames, so that
 * object has to outlive the renderer. The mixdown tests work on real files in a temporary folder
 * instead, and check both the copy and what is left on disk after a failure.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorAudioRenderer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"
#include "Quillfen/VideoEditor/Render/VideoEditorStereoMixdown.h"

#include "platform/Audio/SoundFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <random>

// The sound of a composition's lanes: speed by resampling and by time stretching, volumes and fades,
// seeking, unreadable sources; and the stereo copies of mono files.

namespace quillfen::audio_renderer_test {

// Sources made of generated stereo frames, by path.
class GeneratedSources {
public:
    // Adding under a path already present replaces its frames, also for sources opened earlier,
    // since they refer to the vector in the map and hold no copy.
    void add(const std::string& path, std::vector<float> interleaved) { m_sources[path] = std::move(interleaved); }

    // The returned function captures this object by pointer. Each call gives a new source with its
    // own read position, so two lanes can read the same path without disturbing each other.
    VideoEditorAudioSourceOpener opener()
    {
        // The integer argument is ignored: the frames are handed over as stored, so a test has to
        // generate them at the rate it gives the renderer.
        return [this](const std::string& path, int) -> Result<std::unique_ptr<VideoEditorAudioSource>, std::string> {
            const auto found = m_sources.find(path);
            // An unknown path is an error that names the path; the test of an unreadable source
            // looks for that name in the renderer's own error.
            if (found == m_sources.end())
                return Failure("No such file: " + path);
            // The pointer is converted to the base class first, so the Result is built from
            // exactly the type it holds.
            return std::unique_ptr<VideoEditorAudioSource>(std::make_unique<Source>(found->second));
        };
    }

private:
    // Plays interleaved stereo from memory. A frame is two floats, so frame n begins at index 2n.
    class Source final : public VideoEditorAudioSource {
    public:
        explicit Source(const std::vector<float>& frames)
            : m_frames(frames)
        {
        }
        bool seek(std::int64_t frame) override
        {
            m_at = static_cast<std::size_t>(frame);
            return true;
        }
        // Returns the frames copied, which are fewer than asked near the end and 0 at the end.
        // With 10 frames stored and the position at 8, a request for 5 copies 2 frames (4 floats)
        // and leaves the position at 10.
        Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
        {
            const std::size_t total = m_frames.size() / 2;
            // The end is tested before subtracting because both values are unsigned: total - m_at
            // would otherwise wrap to a huge count.
            const std::size_t count = m_at >= total ? 0 : std::min(frames, total - m_at);
            std::copy_n(m_frames.begin() + static_cast<std::ptrdiff_t>(m_at * 2), count * 2, interleaved);
            m_at += count;
            return count;
        }

    private:
        // Refers to the vector inside the map. Map entries stay in place when other paths are
        // added, so the reference holds as long as the enclosing object does.
        const std::vector<float>& m_frames;
        std::size_t m_at = 0;
    };

    std::map<std::string, std::vector<float>> m_sources;
};

// Both channels get the same value, so measuring the left one alone is enough. One second at 48000
// Hz gives 48000 frames, that is 96000 floats; a fraction of a frame is dropped.
std::vector<float> sine(double frequency, double seconds, int rate, float amplitude = 0.5f)
{
    std::vector<float> frames;
    const auto count = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < count; ++i) {
        // The product starts with a double and is evaluated from the left, so i / rate never
        // becomes an integer division.
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
        frames.push_back(value);
        frames.push_back(value);
    }
    return frames;
}

// The speed is sourceLength / length: 1 s of source over 0.5 s of timeline plays at double speed.
VideoEditorCompositionRange rangeOf(
    const std::string& path, double sourceStart, double sourceLength, double start, double length)
{
    return {path, VideoEditorMediaTime::fromSeconds(sourceStart), VideoEditorMediaTime::fromSeconds(sourceLength),
        VideoEditorMediaTime::fromSeconds(start), VideoEditorMediaTime::fromSeconds(length)};
}

// With spectral set, a speed change keeps the pitch; without it the source is resampled and the
// pitch follows the speed. The other parameters keep their defaults, which tests then override on
// the returned lane.
VideoEditorAudioRenderLane laneOf(std::vector<VideoEditorCompositionRange> ranges, bool spectral)
{
    VideoEditorAudioRenderLane lane;
    lane.ranges = std::move(ranges);
    lane.parameters.spectralPitch = spectral;
    return lane;
}

// Renders `seconds` of the timeline from `from` (frames) in blocks of `block`.
std::vector<float> renderAll(VideoEditorAudioRenderer& renderer, std::int64_t from, std::size_t frames)
{
    std::vector<float> out(frames * 2);
    const std::size_t block = renderer.maxBlockFrames();
    // The blocks follow each other without gaps and the last one is cut to what remains: 48000
    // frames in blocks of 1024 are 46 full blocks and one of 896.
    for (std::size_t done = 0; done < frames; done += block) {
        const std::size_t count = std::min(block, frames - done);
        // EXPECT is used because the ASSERT macros need a function returning void. A failed block
        // is recorded and rendering goes on.
        EXPECT_TRUE(renderer.render(from + static_cast<std::int64_t>(done), out.data() + done * 2, count).ok());
    }
    return out;
}

// Rising zero crossings a second in the left channel between two times.
double frequency(const std::vector<float>& interleaved, int rate, double from, double to)
{
    int crossings = 0;
    for (auto i = static_cast<std::size_t>(from * rate); i + 1 < static_cast<std::size_t>(to * rate); ++i) {
        // The strict test on one side and the inclusive one on the other count a sample of exactly
        // zero once.
        if (interleaved[i * 2] < 0 && interleaved[(i + 1) * 2] >= 0)
            ++crossings;
    }
    // Over a window of 0.4 s, one crossing more or less moves the result by 2.5 Hz, which is the
    // grain of this measure.
    return crossings / (to - from);
}

double rms(const std::vector<float>& interleaved, int rate, double from, double to)
{
    double sum = 0;
    std::size_t count = 0;
    for (auto i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate); ++i, ++count)
        sum += interleaved[i * 2] * interleaved[i * 2];
    // An empty window gives 0 instead of dividing zero by zero.
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

// The same one-second tone is squeezed into half a second on both kinds of lane. Resampling turns
// 1000 Hz into 2000 Hz, stretching leaves it at 1000 Hz.
TEST(VideoEditorAudioRenderer, DoubleSpeedRaisesPitchOnVarispeedAndKeepsItWhenStretched)
{
    constexpr int rate = 48000;
    GeneratedSources sources;
    sources.add("tone.wav", sine(1000, 1.0, rate));
    struct Case {
        bool spectral;
        double expectedFrequency;
    };
    for (const Case test : {Case{false, 2000}, Case{true, 1000}}) {
        VideoEditorAudioRenderer renderer(
            {laneOf({rangeOf("tone.wav", 0, 1, 0, 0.5)}, test.spectral)}, {rate, 1024, sources.opener()});
        // A full second is rendered although the clip ends at 0.5 s, so that the silence after it
        // can be checked too.
        const auto out = renderAll(renderer, 0, rate);
        // The window leaves out 0.05 s at each end of the clip, where a block edge or a
        // stretcher's start could disturb the count.
        EXPECT_NEAR(frequency(out, rate, 0.05, 0.45), test.expectedFrequency, 25) << test.spectral;
        // Sound over the whole half second (the sine alone has an RMS of 0.35), nothing after it.
        for (double from = 0.02; from < 0.48; from += 0.05)
            EXPECT_GT(rms(out, rate, from, from + 0.02), 0.2) << test.spectral << " at " << from;
        // Exactly zero is required: no tail of the stretcher or resampler may run past the clip's
        // end.
        EXPECT_EQ(rms(out, rate, 0.5, 1.0), 0) << test.spectral;
    }
}

TEST(VideoEditorAudioRenderer, VolumesAndFadesScaleEachLane)
{
    constexpr int rate = 1000;
    GeneratedSources sources;
    // Four seconds of stereo at the constant level 1, so an output sample equals the gain applied
    // to it.
    sources.add("level.wav", std::vector<float>(4 * rate * 2, 1.0f));
    // One clip from 0 to 2 s at 0.5 with a fade-in of 0.5 s and a fade-out of 0.5 s; a second clip at 2 s
    // at volume 2; and a second lane at the lane default of 1.
    auto lane = laneOf({rangeOf("level.wav", 0, 2, 0, 2), rangeOf("level.wav", 0, 1, 2, 1)}, false);
    // Each entry is a time and the volume that holds from there on: 0.5 until 2 s, then 2.
    lane.parameters.volumes = {{0, 0.5f}, {2, 2.0f}};
    // A ramp is start, end, level at the start, level at the end. Its levels replace the volume
    // and are not multiplied by it: at 0.25 s the first ramp gives 0.25, where multiplying by 0.5
    // would give 0.125.
    lane.parameters.ramps = {{0, 0.5, 0, 0.5f}, {1.5, 2, 0.5f, 0}};
    VideoEditorAudioRenderer renderer(
        {lane, laneOf({rangeOf("level.wav", 0, 0.1, 3.5, 0.1)}, true)}, {rate, 256, sources.opener()});
    const auto out = renderAll(renderer, 0, 4 * rate);
    // 3.0 s is the gap after the first lane's last clip, 3.55 s lies in the second lane's clip,
    // and 3.7 s is after everything.
    const std::vector<std::pair<double, float>> expected = {{0, 0}, {0.25, 0.25f}, {0.5, 0.5f}, {1.0, 0.5f},
        {1.75, 0.25f}, {2.0, 2.0f}, {2.9, 2.0f}, {3.0, 0}, {3.55, 1.0f}, {3.7, 0}};
    for (const auto& [time, value] : expected) {
        // Rounded because a product such as 3.55 * 1000 may fall just below the whole number, and
        // truncating would then pick the frame before.
        const auto frame = static_cast<std::size_t>(std::lround(time * rate));
        EXPECT_NEAR(out[frame * 2], value, 1e-5) << time;
        EXPECT_NEAR(out[frame * 2 + 1], value, 1e-5) << time;
    }
}

TEST(VideoEditorAudioRenderer, EachClipsSoundSettingsAreHeardAndMetered)
{
    // Two clips of a 1 kHz tone on one lane: the first with its 1 kHz band cut by 12 dB, the second
    // panned hard right. The lane's tap feeds a meter.
    constexpr int rate = 48000;
    GeneratedSources sources;
    sources.add("tone.wav", sine(1000, 2.0, rate));
    auto lane = laneOf({rangeOf("tone.wav", 0, 1, 0, 1), rangeOf("tone.wav", 1, 1, 1, 1)}, false);
    // Segment times are timeline seconds and match the two clips, so each setting is heard on one
    // clip only.
    VideoEditorEqualizerSegment cut;
    cut.start = 0;
    cut.end = 1;
    cut.equalizer.gains[17] = -12;
    VideoEditorEqualizerSegment panned;
    panned.start = 1;
    panned.end = 2;
    panned.sound.pan = 1;
    const auto meter = std::make_shared<VideoEditorOutputMeter>();
    // The meter is shared between the lane and the test, which reads it after rendering.
    lane.parameters.tap = VideoEditorLaneTap{{cut, panned}, meter};
    VideoEditorAudioRenderer renderer({lane}, {rate, 1024, sources.opener()});
    const auto out = renderAll(renderer, 0, 2 * rate);
    // The RMS of a sine of amplitude 0.5, about 0.354, is the 0 dB reference for the next check.
    const double tone = 0.5 / std::sqrt(2.0);
    // Measuring from 0.5 s gives the filter time to settle. A cut of 12 dB leaves about a quarter
    // of the level, an RMS near 0.089.
    EXPECT_NEAR(20 * std::log10(rms(out, rate, 0.5, 0.9) / tone), -12, 0.1) << "the first clip's equaliser";
    EXPECT_LT(rms(out, rate, 1.1, 1.9), 1e-6) << "the second clip panned away from the left";
    double right = 0;
    // The peak is taken here, not the RMS. Adding the left channel into the right while panning
    // would give 1.0 in place of 0.5.
    for (auto i = static_cast<std::size_t>(1.1 * rate); i < static_cast<std::size_t>(1.9 * rate); ++i)
        right = std::max(right, static_cast<double>(std::abs(out[i * 2 + 1])));
    EXPECT_NEAR(right, 0.5, 0.001) << "the near side keeps its level";
    // The reading is asked for at timeline second 1.9, inside the panned clip. It is a peak too:
    // an RMS would read about 0.354.
    const VideoEditorMeterReading reading = meter->reading(1.9);
    EXPECT_LT(reading.left, 1e-6);
    EXPECT_NEAR(reading.right, 0.5, 0.001);
}

// One renderer goes through the timeline in order and gives the reference; a second one jumps
// about at random. Noise makes a shift of even one frame visible, which a steady tone could hide.
TEST(VideoEditorAudioRenderer, SeekingGivesTheSamplesOfRenderingThrough)
{
    constexpr int rate = 8000;
    GeneratedSources sources;
    // The fixed seed also drives the random starts below, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> frames(6 * rate * 2);
    for (float& value : frames)
        value = noise(random);
    sources.add("noise.wav", frames);
    // Normal speed, faster, slower, a gap, then the start of the source at normal speed on a spectral lane.
    const auto makeRenderer = [&]() {
        // Both renderers come from this one function, so they differ only in the order of their
        // render calls. The first lane's speeds are 1, 1.5, 0.7 and 1, with the gap from 3 s to
        // 3.5 s.
        return std::make_unique<VideoEditorAudioRenderer>(
            std::vector<VideoEditorAudioRenderLane>{
                laneOf({rangeOf("noise.wav", 0.5, 1, 0, 1), rangeOf("noise.wav", 1.5, 1.5, 1, 1),
                           rangeOf("noise.wav", 3, 0.7, 2, 1), rangeOf("noise.wav", 4, 1, 3.5, 1)},
                    false),
                laneOf({rangeOf("noise.wav", 0, 2, 1, 2)}, true)},
            VideoEditorAudioRenderer::Settings{rate, 300, sources.opener()});
    };
    auto through = makeRenderer();
    const auto reference = renderAll(*through, 0, 5 * rate);
    // Without this check two silent renderings would compare as equal and the test would prove
    // nothing.
    ASSERT_GT(rms(reference, rate, 0, 4.5), 0.3);

    auto seeking = makeRenderer();
    // Both bounds are included. The last possible start is 39700, whose 300 frames end exactly at
    // the reference's 40000.
    std::uniform_int_distribution<std::int64_t> start(0, 5 * rate - 300);
    for (int i = 0; i < 60; ++i) {
        const std::int64_t from = start(random);
        std::vector<float> block(300 * 2);
        ASSERT_TRUE(seeking->render(from, block.data(), 300).ok());
        // The index counts floats, two a frame, and the comparison allows no tolerance: a seek has
        // to restore the resampling phase exactly.
        for (std::size_t j = 0; j < block.size(); ++j)
            ASSERT_EQ(block[j], reference[static_cast<std::size_t>(from) * 2 + j]) << "from " << from << " at " << j;
    }
}

// The failure of one lane must not take the others with it: render reports the error and still
// fills the block with what could be read.
TEST(VideoEditorAudioRenderer, AnUnreadableSourceIsSilentAndReported)
{
    constexpr int rate = 1000;
    GeneratedSources sources;
    sources.add("level.wav", std::vector<float>(rate * 2, 0.25f));
    VideoEditorAudioRenderer renderer(
        {laneOf({rangeOf("gone.wav", 0, 1, 0, 1)}, false), laneOf({rangeOf("level.wav", 0, 1, 0, 1)}, false)},
        {rate, 64, sources.opener()});
    // The filling of 9 would show up if render returned early and left the block unwritten.
    std::vector<float> block(64 * 2, 9.0f);
    const auto rendered = renderer.render(0, block.data(), 64);
    ASSERT_FALSE(rendered.ok());
    EXPECT_NE(rendered.error().find("gone.wav"), std::string::npos);
    // The lane that could not be read adds nothing, so the sum is the other lane's 0.25 alone.
    EXPECT_EQ(block, std::vector<float>(64 * 2, 0.25f));
}

TEST(VideoEditorStereoMixdown, MonoSourceBecomesTwoEqualChannels)
{
    testing::TemporaryDirectory folder;
    const std::string source = folder.file("voice.wav");
    constexpr int rate = 44100;
    std::vector<float> mono;
    // The product of the two waves stays within 0.6, so nothing clips; 30000 frames are about 0.68
    // s.
    for (int i = 0; i < 30000; ++i)
        mono.push_back(static_cast<float>(0.6 * std::sin(i * 0.01) * std::cos(i * 0.0007)));
    {
        // The writer lives only inside this block and is closed explicitly, so the file is
        // complete before it is read.
        auto writer = SoundFiles::system().create(source, SoundFileContainer::wav, rate, 1);
        ASSERT_TRUE(writer) << writer.error();
        ASSERT_TRUE(writer.value()->write(mono.data(), mono.size()).ok());
        ASSERT_TRUE(writer.value()->close().ok());
    }
    std::atomic<bool> cancelled = false;
    auto made = videoEditorRenderStereoMixdown(source, rate, cancelled, SoundFiles::system(), folder.path());
    ASSERT_TRUE(made) << made.error().message;
    const std::filesystem::path path = made.value();
    EXPECT_EQ(path.parent_path(), folder.path());
    // Searching backwards from position 0 can match only there, which makes this a test of the
    // beginning of the name.
    EXPECT_EQ(path.filename().string().rfind("Halvane-Stereo-", 0), 0u);
    EXPECT_EQ(path.extension(), ".caf");

    auto reader = SoundFiles::system().open(path.string());
    ASSERT_TRUE(reader) << reader.error();
    EXPECT_EQ(reader.value()->channels(), 2);
    EXPECT_EQ(reader.value()->sampleRate(), rate);
    ASSERT_EQ(reader.value()->frames(), static_cast<std::int64_t>(mono.size()));
    std::vector<float> stereo(mono.size() * 2);
    ASSERT_EQ(reader.value()->read(stereo.data(), mono.size()).value(), mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) {
        // The two channels must be identical, while the comparison with the input allows for
        // rounding when the samples are stored.
        ASSERT_EQ(stereo[i * 2], stereo[i * 2 + 1]) << i;
        ASSERT_NEAR(stereo[i * 2], mono[i], 1e-4) << i;
    }

    // Every copy gets a new name.
    auto again = videoEditorRenderStereoMixdown(source, rate, cancelled, SoundFiles::system(), folder.path());
    ASSERT_TRUE(again);
    EXPECT_NE(again.value(), made.value());
}

// Two failures, one from the contents of the input and one from cancelling, and afterwards the
// output folder may hold only the input files.
TEST(VideoEditorStereoMixdown, FailuresLeaveNoFile)
{
    testing::TemporaryDirectory folder;
    const std::string text = folder.file("notes.wav");
    testing::writeFile(text, "not a sound file");
    std::atomic<bool> cancelled = false;
    auto failed = videoEditorRenderStereoMixdown(text, 0, cancelled, SoundFiles::system(), folder.path());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().failure, VideoEditorMixdownFailure::corruptFile);

    const std::string source = folder.file("tone.wav");
    {
        const auto tone = sine(440, 0.5, 22050);
        std::vector<float> mono;
        // The generator returns stereo, so every other value is taken to get a mono signal.
        for (std::size_t i = 0; i < tone.size(); i += 2)
            mono.push_back(tone[i]);
        auto writer = SoundFiles::system().create(source, SoundFileContainer::wav, 22050, 1);
        ASSERT_TRUE(writer.value()->write(mono.data(), mono.size()).ok());
        ASSERT_TRUE(writer.value()->close().ok());
    }
    // The flag is set before the call, so the cancelled mixdown starts from a readable file and
    // fails for this reason alone.
    cancelled = true;
    auto stopped = videoEditorRenderStereoMixdown(source, 22050, cancelled, SoundFiles::system(), folder.path());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().failure, VideoEditorMixdownFailure::cancelled);

    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing. A partly
    // written copy would appear as a third name.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.wav", "tone.wav"}));
}

} // namespace quillfen::audio_renderer_test
