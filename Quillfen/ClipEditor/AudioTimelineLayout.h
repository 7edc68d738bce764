#pragma once

#include <string>

namespace quillfen {

// Timeline times as the editor prints them: "%d:%02d.%d" (minutes, seconds, tenths); negative times
// print as 0:00.0.
std::string audioTimelineTimeText(double seconds);

// The ruler's tick spacing in seconds for a zoom of `pointsPerSecond`.
double audioTimelineTickInterval(double pointsPerSecond);

} // namespace quillfen
