/*
 * Builds the outline in one sweep down the limb and one back up, using the same angles for both so
 * that the two curves meet at the poles.
 */
#include "Quillfen/Astronomy/MoonShape.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

std::vector<CanvasPoint> moonIlluminatedOutline(
    double x, double y, double width, double height, double illumination, bool isWaxing)
{
    constexpr double pi = 3.141592653589793;
    const double r = std::min(width, height) * 0.5;
    const double cx = x + width / 2;
    const double cy = y + height / 2;
    const double s = isWaxing ? 1.0 : -1.0;
    const double f = std::isnan(illumination) ? 0.0 : std::clamp(illumination, 0.0, 1.0);
    // The sign picks the terminator's side: f = 0.25 gives -0.5, a crescent's edge within the lit
    // half; f = 0.75 gives 0.5, beyond the centre.
    const double k = 2 * f - 1;
    std::vector<CanvasPoint> points;
    points.reserve(146);
    points.push_back({cx + r * s * std::cos(-pi / 2), cy - r});
    for (int i = 1; i <= 72; ++i) {
        const double theta = (i / 72.0) * pi - pi / 2;
        points.push_back({cx + r * s * std::cos(theta), cy + r * std::sin(theta)});
    }
    for (int i = 72; i >= 0; --i) {
        const double theta = (i / 72.0) * pi - pi / 2;
        points.push_back({cx - r * s * k * std::cos(theta), cy + r * std::sin(theta)});
    }
    return points;
}

} // namespace quillfen
