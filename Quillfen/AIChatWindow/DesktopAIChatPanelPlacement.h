#pragma once

#include "platform/Screens/ScreenGeometry.h"

#include <optional>

namespace quillfen {

class ScreenProvider;
class SettingsStore;

// The detached chat panel's placement in the standard settings, in dashboard coordinates (origin at
// the bottom-left corner of the primary screen): its whole frame as "{{x, y}, {w, h}}" and its origin
// as "{x, y}". Both are written on every move and resize and read only when the panel is made.
inline constexpr const char* desktopAIChatPanelFrameKey = "desktopAIChatPanelFrame";
inline constexpr const char* desktopAIChatPanelOriginKey = "desktopAIChatPanelOrigin";

// The panel's size when it is made, its smallest size, and the margin its largest size leaves on the
// main screen's visible frame.
inline constexpr ScreenSize desktopAIChatPanelInitialSize{430, 520};
inline constexpr ScreenSize desktopAIChatPanelMinimumSize{320, 340};
inline constexpr double desktopAIChatPanelScreenMargin = 48;

// Where a newly made panel goes.
struct DesktopAIChatPanelPlacement {
    enum class Kind {
        savedFrame, // the saved frame, grown to the minimum size
        savedOrigin, // the saved origin, at the panel's current size
        centered, // centred in the main screen's visible frame
        systemCentered, // no main screen: the window system centres the panel
    };
    Kind kind = Kind::systemCentered;
    ScreenRect frame; // all but systemCentered

    friend bool operator==(const DesktopAIChatPanelPlacement&, const DesktopAIChatPanelPlacement&) = default;
};

// The saved frame when, grown to `minimumSize`, it meets the visible frame of some screen (the first
// in the screens' order); else the saved origin when the panel at its `currentSize` there meets one;
// else the panel centred in the main screen's visible frame. A saved place that only partly overlaps a
// screen is used as it is; an unreadable text reads as the zero rectangle or point.
DesktopAIChatPanelPlacement restoreChatPanelFrame(
    const SettingsStore& defaults, const ScreenProvider& screens, ScreenSize minimumSize, ScreenSize currentSize);

// Writes both keys from the panel's frame.
void saveChatPanelFrame(SettingsStore& defaults, const ScreenRect& frame);

// The panel's largest size: the main screen's visible frame less the margin, never below the initial
// size; none without a main screen.
std::optional<ScreenSize> desktopAIChatPanelMaximumSize(const ScreenProvider& screens);

} // namespace quillfen
