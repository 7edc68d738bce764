#include "Quillfen/ClipEditor/AudioTimelineLayout.h"

#include <gtest/gtest.h>

namespace quillfen::clipeditor_test {

TEST(AudioTimelineLayout, TimeTextsAndTickIntervals)
{
    for (const auto& [seconds, text] : std::initializer_list<std::pair<double, const char*>>{
             {0, "0:00.0"}, {75.36, "1:15.3"}, {600, "10:00.0"}, {3600, "60:00.0"}, {-3, "0:00.0"}, {59.99, "0:59.9"}})
        EXPECT_EQ(audioTimelineTimeText(seconds), text) << seconds;
    for (const auto& [points, interval] : std::initializer_list<std::pair<double, double>>{{90, 1}, {89.9, 2}, {42, 2},
             {41.9, 5}, {12, 5}, {11.9, 10}, {6, 10}, {5.9, 20}, {1, 100}, {0.5, 200}, {0, 100000}})
        EXPECT_DOUBLE_EQ(audioTimelineTickInterval(points), interval) << points;
}

TEST(AudioTimelineLayout, WaveformBarsAndTheCoarseFallback)
{
    const std::vector<float> peaks{0.1F, 0.2F, 0.3F, 0.4F};
    EXPECT_EQ(timelineWaveformFallback(peaks, 2, 0, 4), (std::vector<float>{0.3F, 0.4F}));
    EXPECT_EQ(timelineWaveformFallback(peaks, 5, 0, 4), (std::vector<float>{0.4F})) << "trimmed past the end";
    EXPECT_EQ(timelineWaveformFallback(peaks, 1, 3, 4), (std::vector<float>{0.2F})) << "nothing left: one peak";
    EXPECT_TRUE(timelineWaveformFallback(peaks, 0, 0, 0).empty());
    EXPECT_TRUE(timelineWaveformFallback({}, 0, 0, 4).empty());

    EXPECT_EQ(timelineWaveformBars({0.9F, 0.3F, 0.5F}, 5), (std::vector<float>{0.9F, 0.9F, 0.3F, 0.3F, 0.5F}));
    EXPECT_TRUE(timelineWaveformBars({}, 4).empty());
    EXPECT_EQ(timelineWaveformBars({0.1F, 0.9F}, 4), (std::vector<float>{0.1F, 0.1F, 0.9F, 0.9F}));
    EXPECT_EQ(timelineWaveformTimes(2, 1, 3), (std::vector<double>{1.5, 2.5}));
}

} // namespace quillfen::clipeditor_test
