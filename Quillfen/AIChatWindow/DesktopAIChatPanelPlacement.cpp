/*
 * Chooses a new panel's place by trying the saved frame, the saved origin and the main screen's
 * centre in turn, and writes the two saved values back. A saved place counts only if it meets a
 * screen's visible frame, so a panel last used on a screen since removed does not open out of
 * sight.
 */
#include "Quillfen/AIChatWindow/DesktopAIChatPanelPlacement.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "platform/Screens/GeometryStrings.h"
#include "platform/Screens/ScreenProvider.h"

#include <algorithm>

namespace quillfen {

namespace {

bool meetsAScreen(const ScreenProvider& screens, const ScreenRect& frame)
{
    // Kept in a local so that begin and end come from the same list.
    const auto all = screens.screens();
    return std::any_of(all.begin(), all.end(),
        [&frame](const ScreenDescription& screen) { return screen.visibleFrame.intersects(frame); });
}

} // namespace

DesktopAIChatPanelPlacement restoreChatPanelFrame(
    const SettingsStore& defaults, const ScreenProvider& screens, ScreenSize minimumSize, ScreenSize currentSize)
{
    using Kind = DesktopAIChatPanelPlacement::Kind;
    if (const auto text = defaults.stringValue(desktopAIChatPanelFrameKey)) {
        ScreenRect frame = rectFromString(*text);
        // Grown before the screen test, with the origin kept: {{100, 100}, {200, 300}} with a
        // minimum of 320 by 340 becomes {{100, 100}, {320, 340}}.
        frame.size.width = std::max(frame.size.width, minimumSize.width);
        frame.size.height = std::max(frame.size.height, minimumSize.height);
        if (meetsAScreen(screens, frame)) {
            return {Kind::savedFrame, frame};
        }
    }
    // Also reached when a frame was saved but meets no screen.
    if (const auto text = defaults.stringValue(desktopAIChatPanelOriginKey)) {
        const ScreenRect frame{pointFromString(*text), currentSize};
        if (meetsAScreen(screens, frame)) {
            return {Kind::savedOrigin, frame};
        }
    }
    if (const auto main = screens.mainScreen()) {
        const ScreenRect& visible = main->visibleFrame;
        // A visible frame of 1920 by 1040 at zero and a panel of 430 by 520 give the origin (960 -
        // 215, 520 - 260) = (745, 260).
        const ScreenPoint origin{visible.midX() - currentSize.width / 2, visible.midY() - currentSize.height / 2};
        return {Kind::centered, ScreenRect{origin, currentSize}};
    }
    return {};
}

void saveChatPanelFrame(SettingsStore& defaults, const ScreenRect& frame)
{
    defaults.setValue(desktopAIChatPanelFrameKey, stringFromRect(frame));
    defaults.setValue(desktopAIChatPanelOriginKey, stringFromPoint(frame.origin));
}

std::optional<ScreenSize> desktopAIChatPanelMaximumSize(const ScreenProvider& screens)
{
    const auto main = screens.mainScreen();
    if (!main) {
        return std::nullopt;
    }
    // Each side is limited on its own: a visible frame of 460 by 1040 gives 430 by 992, since 460
    // - 48 = 412 is below the initial width.
    return ScreenSize{
        std::max(main->visibleFrame.width() - desktopAIChatPanelScreenMargin, desktopAIChatPanelInitialSize.width),
        std::max(main->visibleFrame.height() - desktopAIChatPanelScreenMargin, desktopAIChatPanelInitialSize.height)};
}

} // namespace quillfen
