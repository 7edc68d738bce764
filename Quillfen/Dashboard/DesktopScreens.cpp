/*
 * Chooses the screens that carry a dashboard. desktopScreenTargets has splitDesktopScreens pick
 * one primary screen and the rest, then applies the display mode to that split. Screens are told
 * apart by their identifier text alone. No state is kept, so a call sees the screens the provider
 * reports at that moment.
 */
#include "Quillfen/Dashboard/DesktopScreens.h"

#include <string_view>

namespace quillfen {

namespace {

constexpr std::string_view identifierPrefix = "display-";

} // namespace

std::string desktopScreenIdentifier(const ScreenDescription& screen)
{
    if (screen.displayNumber) {
        // An empty UUID counts as none, since the bare prefix would be the same text for every
        // such screen.
        if (screen.displayUuid && !screen.displayUuid->empty()) {
            return std::string(identifierPrefix) + *screen.displayUuid;
        }
        return std::string(identifierPrefix) + std::to_string(*screen.displayNumber);
    }
    return std::string(identifierPrefix) + screen.localizedName;
}

DesktopScreenSplit splitDesktopScreens(const ScreenProvider& provider)
{
    const std::vector<ScreenDescription> screens = provider.screens();
    if (screens.empty()) {
        return {};
    }
    std::optional<ScreenDescription> primary;
    for (const ScreenDescription& screen : screens) {
        // Only a screen with a display number can be asked whether it is built in.
        if (screen.displayNumber && screen.isBuiltIn) {
            primary = screen;
            break;
        }
    }
    if (!primary) {
        primary = provider.mainScreen();
    }
    if (!primary) {
        primary = screens.front();
    }
    DesktopScreenSplit split;
    const std::string primaryID = desktopScreenIdentifier(*primary);
    for (const ScreenDescription& screen : screens) {
        // Comparing identifiers also drops a second entry that shares the primary's text, as
        // mirrored entries may.
        if (desktopScreenIdentifier(screen) != primaryID) {
            split.others.push_back(screen);
        }
    }
    split.primary = std::move(primary);
    return split;
}

std::vector<DesktopScreenTarget> desktopScreenTargets(const ScreenProvider& provider, DesktopDisplayMode mode)
{
    DesktopScreenSplit split = splitDesktopScreens(provider);
    std::vector<DesktopScreenTarget> targets;
    if (!split.primary) {
        return targets;
    }
    // With externalOnly and two other screens this is false; with no other screen it is true, so a
    // lone screen still gets its target.
    const bool includesPrimary = !(mode == DesktopDisplayMode::externalOnly && !split.others.empty());
    if (includesPrimary) {
        targets.push_back({desktopScreenIdentifier(*split.primary), *split.primary, DesktopDisplayContext::primary});
    }
    if (mode == DesktopDisplayMode::builtInOnly) {
        return targets;
    }
    for (ScreenDescription& screen : split.others) {
        // Taken before the next line moves the screen's strings away.
        std::string id = desktopScreenIdentifier(screen);
        targets.push_back({std::move(id), std::move(screen), DesktopDisplayContext::external});
    }
    return targets;
}

} // namespace quillfen
