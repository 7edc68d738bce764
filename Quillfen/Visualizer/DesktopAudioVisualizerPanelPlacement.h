#pragma once

#include "platform/Screens/ScreenGeometry.h"

#include <optional>

namespace quillfen {

class ScreenProvider;
class SettingsStore;

// The detached visualizer panel's frame in the standard settings, in dashboard coordinates, as
// "{{x, y}, {w, h}}"; written on every move and resize, read when the panel is made.
inline constexpr const char* desktopAudioVisualizerPanelFrameKey = "desktopAudioVisualizerPanelFrame";
inline constexpr ScreenSize desktopAudioVisualizerPanelInitialSize{620, 340};
inline constexpr ScreenSize desktopAudioVisualizerPanelMinimumSize{360, 220};
// What the largest size leaves free of the screen's visible frame.
inline constexpr double desktopAudioVisualizerPanelScreenMargin = 48;

// The saved frame, grown to the minimum size, when it meets the visible frame of a screen; otherwise
// the panel at `currentSize` centred in the main screen's visible frame; none without a main screen
// (the window system centres it).
std::optional<ScreenRect> restoredAudioVisualizerPanelFrame(
    const SettingsStore& defaults, const ScreenProvider& screens, ScreenSize currentSize);
void saveAudioVisualizerPanelFrame(SettingsStore& defaults, const ScreenRect& frame);

// The visible frame of `screen` less the margin, never below the minimum size.
ScreenSize audioVisualizerPanelMaximumSize(const ScreenRect& visibleFrame);

// The frame after one pinch step of `magnification` (the change since the last step): scaled by
// 1 + magnification, at most 28 % a step either way and within the minimum and maximum sizes, about
// the old centre, and pushed inside `bounds` where it would leave them. A frame without area is kept.
ScreenRect pinchedAudioVisualizerPanelFrame(
    const ScreenRect& frame, const ScreenRect& bounds, double magnification, ScreenSize minimum, ScreenSize maximum);

} // namespace quillfen
