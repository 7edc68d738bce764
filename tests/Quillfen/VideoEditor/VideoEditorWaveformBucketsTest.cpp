/*
 * Pins down the arithmetic that turns sound peaks into a drawn waveform. The number of buckets
 * comes from the width, each bucket keeps its maximum, and bars are then made from the buckets.
 * Two further functions follow a clip's trims or time map: one picks peaks from a coarse list, the
 * other gives the source times for a detailed read. The cases call these functions directly with
 * small numbers that can be followed by hand.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorWaveformBuckets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfen::waveform_buckets_test {

TEST(VideoEditorWaveformBuckets, OneBucketPerTwoPointsBetweenOneAnd16384)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Half the width, rounded down and held between 1 and 16384: 5 gives 2 and 32767 gives 16383.
    // A width that is not finite gives 1, so infinity does not reach the upper bound as 1e9 does.
    for (const auto& [width, count] :
        std::initializer_list<std::pair<double, std::int64_t>>{{0, 1}, {1, 1}, {3, 1}, {-1, 1}, {-1e9, 1}, {4, 2},
            {5, 2}, {300, 150}, {32767, 16383}, {32768, 16384}, {1e9, 16384}, {infinity, 1}, {-infinity, 1}, {nan, 1}})
        EXPECT_EQ(waveformBucketCount(width), count) << width;
}

TEST(VideoEditorWaveformBuckets, MaximaOfBucketsThatCoverTheRunWithoutGaps)
{
    const std::vector<float> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Positions 0–1, 2–4, 5–6 and 7–9.
    EXPECT_EQ(waveformBucketMaxima(ten, 4), (std::vector<float>{1, 4, 6, 9}));
    const std::vector<float> descending{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // In falling order each maximum is the first value of its bucket, which pins where buckets
    // start; the rising run above pins where they end.
    EXPECT_EQ(waveformBucketMaxima(descending, 4), (std::vector<float>{9, 7, 4, 2}));
    // A count at or above the length keeps the run as it is.
    EXPECT_EQ(waveformBucketMaxima(ten, 10), ten);
    EXPECT_EQ(waveformBucketMaxima(ten, 1000), ten);
    EXPECT_EQ(waveformBucketMaxima(std::vector<float>{0.3F}, 7), (std::vector<float>{0.3F}));
    // A slice of a larger array.
    EXPECT_EQ(waveformBucketMaxima(std::span<const float>(ten).subspan(3, 4), 2), (std::vector<float>{4, 6}));
    // No values, or no buckets to put them in, gives an empty result.
    EXPECT_TRUE(waveformBucketMaxima({}, 4).empty());
    EXPECT_TRUE(waveformBucketMaxima(ten, 0).empty());
    EXPECT_TRUE(waveformBucketMaxima(ten, -3).empty());
}

TEST(VideoEditorWaveformBuckets, SignedMaximaAndNaN)
{
    // The maximum has to start from a value of the run. Started from 0, it would give 0 here.
    EXPECT_EQ(waveformBucketMaxima(std::vector<float>{-0.9F, -0.1F}, 1), (std::vector<float>{-0.1F}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two buckets of three: NaN, 0.5, 0.2 and 0.3, NaN, 0.1. Comparisons with NaN are false, so a
    // leading NaN is not replaced and a later one does not win.
    const std::vector<float> maxima = waveformBucketMaxima(std::vector<float>{nan, 0.5F, 0.2F, 0.3F, nan, 0.1F}, 2);
    ASSERT_EQ(maxima.size(), 2U);
    EXPECT_TRUE(std::isnan(maxima[0])) << "a NaN that opens a bucket stays";
    EXPECT_EQ(maxima[1], 0.3F) << "a NaN later in a bucket is passed over";
}

// Source 0...2 at twice the speed over clip time 0...1, then 2...4 at half the speed over 1...5.
VideoEditorTimeMap keyframedMap()
{
    VideoEditorTimeMap map;
    // Each segment gives source start, source length, clip start and clip length.
    map.segments = {{0, 2, 0, 1}, {2, 2, 1, 4}};
    return map;
}

TEST(VideoEditorWaveformBuckets, TheCoarseFallbackFollowsTheTrimsOrTheTimeMap)
{
    const std::vector<float> peaks{0.1F, 0.2F, 0.3F, 0.4F};
    const auto plain
        = [](double start, double end) { return VideoEditorTimeMap(VideoEditorClipAnimation{}, start, end); };
    // Four peaks over a source of 4, so one peak per unit: trimming 2 from the start leaves the
    // last two.
    EXPECT_EQ(waveformFallbackPeaks(peaks, 2, 0, 4, plain(2, 4)), (std::vector<float>{0.3F, 0.4F}));
    EXPECT_EQ(waveformFallbackPeaks(peaks, 5, 0, 4, plain(5, 5)), (std::vector<float>{0.4F})) << "trimmed past the end";
    EXPECT_EQ(waveformFallbackPeaks(peaks, 1, 3, 4, plain(1, 1)), (std::vector<float>{0.2F}))
        << "nothing left: one peak";
    // A source without length, or no peaks at all, gives nothing to draw.
    EXPECT_TRUE(waveformFallbackPeaks(peaks, 0, 0, 0, plain(0, 0)).empty());
    EXPECT_TRUE(waveformFallbackPeaks({}, 0, 0, 4, plain(0, 4)).empty());

    // With speed keyframes every peak is the one the map reaches at its share of the clip: the fast
    // part passes over peak 1, the slow part holds peak 2 twice. The trims are in the map already.
    const std::vector<float> five{0.1F, 0.2F, 0.3F, 0.4F, 0.5F};
    // Clip times 0, 1.25, 2.5, 3.75 and 5 map to source 0, 2.125, 2.75, 3.375 and 4, whose whole
    // parts pick peaks 0, 2, 2, 3 and 4. The trims of 9 have no effect.
    EXPECT_EQ(waveformFallbackPeaks(five, 9, 9, 4, keyframedMap()), (std::vector<float>{0.1F, 0.3F, 0.3F, 0.4F, 0.5F}));
}

TEST(VideoEditorWaveformBuckets, DetailedReadTimesGoThroughTheTimeMap)
{
    const std::vector<double> times = waveformSourceTimes(4, keyframedMap());
    // The middles of four equal parts of the clip, 0.625, 1.875, 3.125 and 4.375, taken through
    // the map: 0.625 doubles to 1.25, and 1.875 gives 2 + 0.875 / 2.
    const std::vector<double> expected{1.25, 2.4375, 3.0625, 3.6875};
    ASSERT_EQ(times.size(), expected.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_DOUBLE_EQ(times[i], expected[i]) << i;
    EXPECT_EQ(
        waveformSourceTimes(2, VideoEditorTimeMap(VideoEditorClipAnimation{}, 1, 3)), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(waveformSourceTimes(3, VideoEditorTimeMap{}), (std::vector<double>{0, 0, 0})) << "no segments: time 0";
    EXPECT_TRUE(waveformSourceTimes(0, keyframedMap()).empty());
}

TEST(VideoEditorWaveformBuckets, BarsShowTheLoudestOfTheirShareOrRepeatABucket)
{
    EXPECT_EQ(waveformBarHeights(std::vector<float>{0.1F, 0.9F, 0.2F, 0.1F, 0.3F, 0.8F}, 3),
        (std::vector<float>{0.9F, 0.2F, 0.8F}))
        << "a transient between two bars' samples still shows";
    // More bars than buckets: bars 0 to 4 take buckets 0, 0, 1, 1 and 2.
    EXPECT_EQ(waveformBarHeights(std::vector<float>{0.9F, 0.3F, 0.5F}, 5),
        (std::vector<float>{0.9F, 0.9F, 0.3F, 0.3F, 0.5F}));
    EXPECT_EQ(waveformBarHeights(std::vector<float>{0.1F, 0.9F}, 4), (std::vector<float>{0.1F, 0.1F, 0.9F, 0.9F}));
    EXPECT_TRUE(waveformBarHeights({}, 4).empty());
    EXPECT_TRUE(waveformBarHeights(std::vector<float>{0.5F}, 0).empty());
}

} // namespace quillfen::waveform_buckets_test
