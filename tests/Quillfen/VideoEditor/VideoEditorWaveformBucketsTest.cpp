#include "Quillfen/VideoEditor/Model/VideoEditorWaveformBuckets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillfen::waveform_buckets_test {

TEST(VideoEditorWaveformBuckets, OneBucketPerTwoPointsBetweenOneAnd16384)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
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
    EXPECT_EQ(waveformBucketMaxima(descending, 4), (std::vector<float>{9, 7, 4, 2}));
    // A count at or above the length keeps the run as it is.
    EXPECT_EQ(waveformBucketMaxima(ten, 10), ten);
    EXPECT_EQ(waveformBucketMaxima(ten, 1000), ten);
    EXPECT_EQ(waveformBucketMaxima(std::vector<float>{0.3F}, 7), (std::vector<float>{0.3F}));
    // A slice of a larger array.
    EXPECT_EQ(waveformBucketMaxima(std::span<const float>(ten).subspan(3, 4), 2), (std::vector<float>{4, 6}));
    EXPECT_TRUE(waveformBucketMaxima({}, 4).empty());
    EXPECT_TRUE(waveformBucketMaxima(ten, 0).empty());
    EXPECT_TRUE(waveformBucketMaxima(ten, -3).empty());
}

TEST(VideoEditorWaveformBuckets, SignedMaximaAndNaN)
{
    EXPECT_EQ(waveformBucketMaxima(std::vector<float>{-0.9F, -0.1F}, 1), (std::vector<float>{-0.1F}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> maxima = waveformBucketMaxima(std::vector<float>{nan, 0.5F, 0.2F, 0.3F, nan, 0.1F}, 2);
    ASSERT_EQ(maxima.size(), 2U);
    EXPECT_TRUE(std::isnan(maxima[0])) << "a NaN that opens a bucket stays";
    EXPECT_EQ(maxima[1], 0.3F) << "a NaN later in a bucket is passed over";
}

} // namespace quillfen::waveform_buckets_test
