#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The per-clip processing of an audio lane: which clip's settings each slice of a block gets, where
// blocks are split, which stages exist and when they start afresh.

namespace quillfen::equalizer_tap_test {

// Stages that write what they are asked to do into one log and mark the sound they process.
class RecordingEffects final : public VideoEditorTapEffects {
public:
    std::vector<std::string> log;

    class Effect final : public VideoEditorTapEffect {
    public:
        Effect(std::vector<std::string>& log, std::string name, float mark)
            : m_log(log)
            , m_name(std::move(name))
            , m_mark(mark)
        {
        }
        void reset() override { m_log.push_back(m_name + " reset"); }
        void configure(const VideoEditorEqualizerSegment& segment) override
        {
            m_log.push_back(m_name + " configure " + std::to_string(static_cast<int>(segment.start)));
        }
        void process(float* interleaved, std::size_t frames) override
        {
            m_log.push_back(m_name + " " + std::to_string(frames));
            for (std::size_t i = 0; i < frames * 2; ++i)
                interleaved[i] += m_mark;
        }

    private:
        std::vector<std::string>& m_log;
        std::string m_name;
        float m_mark;
    };

    class Sound final : public VideoEditorTapSoundProcessor {
    public:
        explicit Sound(std::vector<std::string>& log)
            : m_log(log)
        {
        }
        void configure(double, int) override { }
        void update(const VideoEditorSound& sound) override
        {
            m_log.push_back("sound update " + std::to_string(static_cast<int>(sound.highPass)));
        }
        void process(float*, std::size_t frames, const VideoEditorTimeMap*, double, double segmentStart) override
        {
            m_log.push_back(
                "sound " + std::to_string(frames) + " from " + std::to_string(static_cast<int>(segmentStart)));
        }

    private:
        std::vector<std::string>& m_log;
    };

    std::unique_ptr<VideoEditorTapEffect> makeEqualizer(double, int, std::size_t) override
    {
        log.push_back("make eq");
        return std::make_unique<Effect>(log, "eq", 1.0f);
    }
    std::unique_ptr<VideoEditorTapEffect> makeCompressor(double, int, std::size_t) override
    {
        log.push_back("make comp");
        return std::make_unique<Effect>(log, "comp", 10.0f);
    }
    std::unique_ptr<VideoEditorTapSoundProcessor> makeSoundProcessor() override { return std::make_unique<Sound>(log); }

    // The entries that start with `prefix`, in order.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& entry : log) {
            if (entry.rfind(prefix, 0) == 0)
                out.push_back(entry);
        }
        return out;
    }
};

VideoEditorEqualizerSegment segment(double start, double end, double gain = 0,
    VideoEditorCompression compression = VideoEditorCompression::off, double highPass = 0)
{
    VideoEditorEqualizerSegment made;
    made.start = start;
    made.end = end;
    made.equalizer = VideoEditorEqualizer(std::vector<double>(31, gain));
    made.compression = compression;
    made.sound.highPass = highPass;
    return made;
}

TEST(VideoEditorEqualizerTap, SegmentLookupByHalving)
{
    const std::vector<VideoEditorEqualizerSegment> segments
        = {segment(0, 2), segment(2, 5), segment(7, 8), segment(8, 9), segment(12, 13)};
    const std::vector<std::pair<double, std::optional<std::size_t>>> cases = {{-0.1, {}}, {0, 0}, {1.999, 0}, {2, 1},
        {4.999, 1}, {5, {}}, {6.9, {}}, {7, 2}, {8, 3}, {9, {}}, {12.5, 4}, {13, {}}, {100, {}}};
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(VideoEditorEqualizerTap::segmentIndex(segments, time), expected) << time;
    EXPECT_EQ(VideoEditorEqualizerTap::segmentIndex({}, 1), std::nullopt);
}

TEST(VideoEditorEqualizerTap, BlocksSplitAtClipBoundaries)
{
    RecordingEffects effects;
    auto tap = VideoEditorEqualizerTap::make({segment(0, 2, 3), segment(2, 5, 6)}, nullptr, effects);
    ASSERT_TRUE(tap);
    tap->prepare(48000, 2, 1024);
    std::vector<float> block(1024 * 2, 0.0f);
    tap->process(block.data(), 1024, true, 1.99);
    // 480 frames = ceil(0.01 × 48000 − 0.000001) under the first clip, the rest under the second, each
    // with its own settings on a freshly reset equaliser.
    EXPECT_EQ(effects.only("eq"),
        (std::vector<std::string>{
            "eq reset", "eq reset", "eq configure 0", "eq 480", "eq reset", "eq configure 2", "eq 544"}));

    // A boundary 0.2 frames after the slice start gives a one-frame slice.
    effects.log.clear();
    const double boundary = 2 + 0.2 / 48000;
    auto near = VideoEditorEqualizerTap::make({segment(0, boundary, 3), segment(boundary, 5, 6)}, nullptr, effects);
    near->prepare(48000, 2, 1024);
    near->process(block.data(), 16, true, 2);
    EXPECT_EQ(effects.only("eq "),
        (std::vector<std::string>{
            "eq reset", "eq reset", "eq configure 0", "eq 1", "eq reset", "eq configure 2", "eq 15"}));
}

TEST(VideoEditorEqualizerTap, GapsPassUnchangedAndTheMeterHearsThem)
{
    RecordingEffects effects;
    auto meter = std::make_shared<VideoEditorOutputMeter>();
    auto tap = VideoEditorEqualizerTap::make({segment(0, 1, 3, VideoEditorCompression::off, 80)}, meter, effects);
    ASSERT_TRUE(tap);
    tap->prepare(1024, 2, 64);
    std::vector<float> block(20 * 2, 0.5f);
    const double time = 1 - 10.0 / 1024;
    tap->process(block.data(), 20, true, time); // 10 frames of clip, 10 of gap
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(block[i * 2], i < 10 ? 1.5f : 0.5f) << i;
    EXPECT_EQ(
        effects.only("sound"), (std::vector<std::string>{"sound update 80", "sound 10 from 0", "sound update 0"}));
    // The meter hears the processed clip and the gap as silence.
    ASSERT_EQ(meter->laneCount(), 1u);
    EXPECT_FLOAT_EQ(meter->reading(1).left, 1.5f);
    EXPECT_EQ(meter->reading(1 + 1.0 / 15 + 30.0 / 1024), VideoEditorMeterReading{});

    // Not prepared, or a time that is not finite: the block passes untouched.
    std::vector<float> untouched(8, 0.25f);
    tap->process(untouched.data(), 4, false, std::nan(""));
    tap->unprepare();
    tap->process(untouched.data(), 4, false, 0.5);
    EXPECT_EQ(untouched, std::vector<float>(8, 0.25f));
}

TEST(VideoEditorEqualizerTap, StagesExistOnlyWhereSomeClipNeedsThem)
{
    // Gains of ±0.0005 dB are flat: no equaliser. Compression on one clip: one compressor, reset at the
    // boundary and not run for the clip without compression.
    RecordingEffects effects;
    auto nearlyFlat = segment(0, 1, 0.0005, VideoEditorCompression::strong);
    auto tap = VideoEditorEqualizerTap::make({nearlyFlat, segment(1, 2, -0.0005)}, nullptr, effects);
    ASSERT_TRUE(tap);
    tap->prepare(100, 2, 400);
    std::vector<float> block(200 * 2, 0.0f);
    tap->process(block.data(), 200, false, 0);
    EXPECT_EQ(effects.only("make"), (std::vector<std::string>{"make comp"}));
    EXPECT_EQ(
        effects.only("comp "), (std::vector<std::string>{"comp reset", "comp configure 0", "comp 100", "comp reset"}));
    EXPECT_FLOAT_EQ(block[0], 10.0f);
    EXPECT_FLOAT_EQ(block[150 * 2], 0.0f);

    // Without a meter, a lane of neutral clips (or none) gets no tap; with a meter it always has one.
    EXPECT_FALSE(VideoEditorEqualizerTap::make({segment(0, 1, 0.0005)}, nullptr, effects));
    EXPECT_FALSE(VideoEditorEqualizerTap::make({}, nullptr, effects));
    auto meter = std::make_shared<VideoEditorOutputMeter>();
    auto metered = VideoEditorEqualizerTap::make({}, meter, effects);
    ASSERT_TRUE(metered);
    metered->prepare(100, 2, 16);
    std::vector<float> sound(16 * 2, 0.5f);
    metered->process(sound.data(), 16, true, 0);
    EXPECT_EQ(meter->laneCount(), 1u);
    EXPECT_EQ(meter->reading(0.1), VideoEditorMeterReading{}) << "outside every clip the meter hears silence";
}

TEST(VideoEditorEqualizerTap, StartOfStreamResetsAndReactivates)
{
    RecordingEffects effects;
    auto tap = VideoEditorEqualizerTap::make({segment(0, 1, 3), segment(1, 2, 6)}, nullptr, effects);
    tap->prepare(100, 2, 64);
    std::vector<float> block(10 * 2, 0.0f);
    tap->process(block.data(), 10, false, 0.5);
    effects.log.clear();
    // Still inside the same clip, but after a seek: the equaliser starts afresh with that clip's settings.
    tap->process(block.data(), 10, true, 0.6);
    EXPECT_EQ(effects.only("eq "), (std::vector<std::string>{"eq reset", "eq reset", "eq configure 0", "eq 10"}));
    effects.log.clear();
    tap->process(block.data(), 10, false, 0.7);
    EXPECT_EQ(effects.only("eq "), (std::vector<std::string>{"eq 10"}));
}

} // namespace quillfen::equalizer_tap_test
