/*
 * Checks the ruler's time text and tick spacing against tables of inputs around each threshold.
 */
#include "Quillfen/ClipEditor/AudioTimelineLayout.h"

#include <gtest/gtest.h>

namespace quillfen::clipeditor_test {

TEST(AudioTimelineLayout, TimeTextsAndTickIntervals)
{
    // Tenths are cut, not rounded (75.36 gives 1:15.3), minutes run past 59, and a negative time
    // reads as zero.
    for (const auto& [seconds, text] : std::initializer_list<std::pair<double, const char*>>{
             {0, "0:00.0"}, {75.36, "1:15.3"}, {600, "10:00.0"}, {3600, "60:00.0"}, {-3, "0:00.0"}, {59.99, "0:59.9"}})
        EXPECT_EQ(audioTimelineTimeText(seconds), text) << seconds;
    // The lower bounds are inclusive: 42 points per second gives 2 s, 41.9 gives 5 s.
    for (const auto& [points, interval] : std::initializer_list<std::pair<double, double>>{{90, 1}, {89.9, 2}, {42, 2},
             {41.9, 5}, {12, 5}, {11.9, 10}, {6, 10}, {5.9, 20}, {1, 100}, {0.5, 200}, {0, 100000}})
        EXPECT_DOUBLE_EQ(audioTimelineTickInterval(points), interval) << points;
}

} // namespace quillfen::clipeditor_test
