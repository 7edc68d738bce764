// The colour grade's neutral curves and its clamping, as the image editor uses them. The video editor's
// engine defines both too; these definitions are weak, so that its own win wherever it is linked in.

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

__attribute__((weak)) std::vector<VideoEditorColor::Curve> VideoEditorColor::identityCurves()
{
    const Curve identity{0, 0.25, 0.5, 0.75, 1};
    return {identity, identity, identity, identity};
}

__attribute__((weak)) void VideoEditorColor::normalize()
{
    const auto clampField = [](double& value, double neutral, double low, double high) {
        value = std::isfinite(value) ? std::clamp(value, low, high) : neutral;
    };
    clampField(contrast, 1, 0, 2);
    clampField(vibrance, 0, -1, 1);
    clampField(shadows, 0, -1, 1);
    clampField(highlights, 1, 0, 1);
    clampField(temperature, 0, -4000, 4000);
    clampField(tint, 0, -150, 150);
    clampField(neutralRed, 1, 0.25, 4);
    clampField(neutralGreen, 1, 0.25, 4);
    clampField(neutralBlue, 1, 0.25, 4);
    const bool shaped = curves.size() == 4
        && std::all_of(curves.begin(), curves.end(), [](const Curve& curve) { return curve.size() == 5; });
    if (!shaped) {
        curves = identityCurves();
    }
    for (Curve& curve : curves) {
        for (std::size_t j = 0; j < curve.size(); ++j) {
            curve[j] = std::isfinite(curve[j]) ? std::clamp(curve[j], 0.0, 1.0) : static_cast<double>(j) * 0.25;
        }
    }
}

} // namespace quillfen
