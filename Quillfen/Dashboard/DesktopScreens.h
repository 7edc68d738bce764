#pragma once

#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopDisplayMode.h"
#include "platform/Screens/ScreenProvider.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// One screen the dashboard is placed on.
struct DesktopScreenTarget {
    std::string id; // desktopScreenIdentifier of the screen
    ScreenDescription screen;
    DesktopDisplayContext context = DesktopDisplayContext::primary;

    friend bool operator==(const DesktopScreenTarget&, const DesktopScreenTarget&) = default;
};

// The stable text that names a screen in panel keys and saved column positions: "display-" followed by
// the display's UUID; by its display number in decimal when it has no UUID; by its localised name when
// it has no display number either.
std::string desktopScreenIdentifier(const ScreenDescription& screen);

// The primary screen (the first built-in display with a display number; else the main screen; else
// the first screen; none without screens) and every other screen, in the provider's order, whose
// identifier differs from the primary's.
struct DesktopScreenSplit {
    std::optional<ScreenDescription> primary;
    std::vector<ScreenDescription> others;
};
DesktopScreenSplit splitDesktopScreens(const ScreenProvider& provider);

// The screens that carry a dashboard in the mode, primary first when it is included:
// builtInOnly: the primary; mirror and separate: the primary, then every other screen (external);
// externalOnly: every other screen, or the primary when there is none. No screens, no targets.
std::vector<DesktopScreenTarget> desktopScreenTargets(const ScreenProvider& provider, DesktopDisplayMode mode);

} // namespace quillfen
