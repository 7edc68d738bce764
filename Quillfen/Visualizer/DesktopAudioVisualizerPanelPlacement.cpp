/*
 * Decides where the detached panel appears and how large it may become. The saved frame goes
 * through the settings as text and is accepted again only if it still touches a connected screen.
 * Pinching is pure arithmetic on the rectangles passed in and stores nothing, so the caller
 * applies and saves the result.
 */
#include "Quillfen/Visualizer/DesktopAudioVisualizerPanelPlacement.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "platform/Screens/GeometryStrings.h"
#include "platform/Screens/ScreenProvider.h"

#include <algorithm>

namespace quillfen {

std::optional<ScreenRect> restoredAudioVisualizerPanelFrame(
    const SettingsStore& defaults, const ScreenProvider& screens, ScreenSize currentSize)
{
    if (const auto text = defaults.stringValue(desktopAudioVisualizerPanelFrameKey)) {
        ScreenRect frame = rectFromString(*text);
        // Growing happens before the screen test, so the test sees the frame that would be
        // returned. The origin stays as saved.
        frame.size.width = std::max(frame.size.width, desktopAudioVisualizerPanelMinimumSize.width);
        frame.size.height = std::max(frame.size.height, desktopAudioVisualizerPanelMinimumSize.height);
        for (const ScreenDescription& screen : screens.screens()) {
            // Any overlap is enough; a partly hidden frame is returned without being moved.
            if (screen.visibleFrame.intersects(frame)) {
                return frame;
            }
        }
    }
    if (const auto main = screens.mainScreen()) {
        const ScreenRect& visible = main->visibleFrame;
        return ScreenRect{
            ScreenPoint{visible.midX() - currentSize.width / 2, visible.midY() - currentSize.height / 2}, currentSize};
    }
    return std::nullopt;
}

void saveAudioVisualizerPanelFrame(SettingsStore& defaults, const ScreenRect& frame)
{
    defaults.setValue(desktopAudioVisualizerPanelFrameKey, stringFromRect(frame));
}

// A visible frame of 1920 x 1080 gives 1872 x 1032, while one 300 wide still gives 360.
ScreenSize audioVisualizerPanelMaximumSize(const ScreenRect& visibleFrame)
{
    return {std::max(desktopAudioVisualizerPanelMinimumSize.width,
                visibleFrame.width() - desktopAudioVisualizerPanelScreenMargin),
        std::max(desktopAudioVisualizerPanelMinimumSize.height,
            visibleFrame.height() - desktopAudioVisualizerPanelScreenMargin)};
}

ScreenRect pinchedAudioVisualizerPanelFrame(
    const ScreenRect& frame, const ScreenRect& bounds, double magnification, ScreenSize minimum, ScreenSize maximum)
{
    const double w = frame.width();
    const double h = frame.height();
    if (w <= 0 || h <= 0) {
        return frame;
    }
    double s = std::clamp(1 + magnification, 0.72, 1.28);
    // One factor for both sides keeps the proportions. A 620 x 340 frame with minimum 360 x 220
    // can shrink to about 0.647, where the height reaches its limit first.
    const double lower = std::max(minimum.width / w, minimum.height / h);
    const double upper = std::min(maximum.width / w, maximum.height / h);
    // The lower limit is applied last, so the minimum size wins if the two limits conflict.
    s = std::max(lower, std::min(s, upper));
    const double W = w * s;
    const double H = h * s;
    // If the panel is wider than the bounds, both maxima keep x from falling below the left edge,
    // and the panel starts there.
    const double x
        = std::min(std::max(bounds.minX(), bounds.maxX() - W), std::max(bounds.minX(), frame.midX() - W / 2));
    const double y
        = std::min(std::max(bounds.minY(), bounds.maxY() - H), std::max(bounds.minY(), frame.midY() - H / 2));
    return ScreenRect{ScreenPoint{x, y}, ScreenSize{W, H}};
}

} // namespace quillfen
