#pragma once

#include "Quillfen/Astronomy/OrbitalAtlasGeometry.h"

#include <vector>

namespace quillfen {

// The lit part of the Moon's disc in the rectangle (x, y, width, height), y down: 73 points along the
// lit limb from the top to the bottom (on the right while waxing), then 73 back along the terminator,
// half an ellipse whose horizontal semi-axis is r·|2f − 1|. The illuminated fraction f is clamped to
// 0…1 (not a number counts as 0): 1 is the full disc, 0.5 a half disc, 0 no area.
std::vector<CanvasPoint> moonIlluminatedOutline(
    double x, double y, double width, double height, double illumination, bool isWaxing);

} // namespace quillfen
