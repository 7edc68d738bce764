/*
 * Computes where desktop panels stand and keeps column positions in the settings store. A saved
 * column origin is read, shifted so that a top-corner column keeps its top edge, snapped to the
 * grid if asked, clamped into the placement area and written back. Dropped columns and snapped
 * corner spots go through the same snap and clamp, so they land by the same rules. With y pointing
 * up, a frame's origin is its bottom-left corner, and a fixed top edge means moving y when the
 * height changes.
 */
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "platform/Screens/GeometryStrings.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr const char* columnOriginKeyPrefix = "desktopDashboardColumnOrigin.edgeV2.";

} // namespace

ScreenRect placementArea(const ScreenDescription& screen)
{
    const ScreenRect& visible = screen.visibleFrame;
    // For a screen 1080 high with a dock of 60 and a top bar of 25, the area runs from y = 60 to
    // 1080, a height of 1020.
    return {visible.minX(), visible.minY(), visible.width(), std::max(screen.frame.maxY() - visible.minY(), 0.0)};
}

ScreenPoint clampedOrigin(ScreenPoint origin, ScreenSize size, const ScreenRect& area)
{
    // The upper bound is itself held at the area's minimum. In an area from 0 to 1000, x = 900
    // with width 300 becomes 700, while width 1200 gives a bound of 0 instead of -200.
    return {std::min(std::max(origin.x, area.minX()), std::max(area.minX(), area.maxX() - size.width)),
        std::min(std::max(origin.y, area.minY()), std::max(area.minY(), area.maxY() - size.height))};
}

ScreenRect constrainedDesktopPanelFrame(const ScreenRect& frame, const ScreenDescription* screen)
{
    if (!screen) {
        return frame;
    }
    return {clampedOrigin(frame.origin, frame.size, placementArea(*screen)), frame.size};
}

double snappedGridDistance(double distance)
{
    // 59 gives 40 and 60 gives 80; -30 rounds to -40 and then becomes 0, which brings a column
    // beyond the edge back to it.
    return std::max(std::round(distance / dashboardGridStep) * dashboardGridStep, 0.0);
}

ScreenPoint gridSnappedColumnOrigin(const ScreenRect& frame, const ScreenRect& area, DesktopSide side, bool topCorner)
{
    const bool right = side == DesktopSide::right;
    // Measured from the column's outer edge, so the gap is a grid multiple whatever the width.
    // With a right edge at 1920, a column 300 wide at x = 1510 has a gap of 110, which becomes 120
    // and gives x = 1500.
    const double dx
        = snappedGridDistance(right ? area.maxX() - frame.minX() - frame.width() : frame.minX() - area.minX());
    const double dy
        = snappedGridDistance(topCorner ? area.maxY() - frame.minY() - frame.height() : frame.minY() - area.minY());
    return {right ? area.maxX() - frame.width() - dx : area.minX() + dx,
        topCorner ? area.maxY() - frame.height() - dy : area.minY() + dy};
}

ScreenPoint droppedColumnOrigin(
    const ScreenRect& frame, const ScreenRect& area, DesktopSide side, DesktopCorner corner, bool snapsToGrid)
{
    // Clamping comes last because rounding can push a column out: in an area 1000 wide, a left
    // column of width 375 at 622 snaps to 640 and is clamped to 625, off the grid.
    const ScreenPoint origin = snapsToGrid ? gridSnappedColumnOrigin(frame, area, side, isTop(corner)) : frame.origin;
    return clampedOrigin(origin, frame.size, area);
}

ScreenPoint cornerColumnOrigin(const ScreenRect& visibleFrame, ScreenSize size, DesktopCorner corner, DesktopSide side)
{
    return {side == DesktopSide::right ? visibleFrame.maxX() - size.width - dashboardCornerMargin
                                       : visibleFrame.minX() + dashboardCornerMargin,
        isTop(corner) ? visibleFrame.maxY() - size.height - dashboardCornerMargin
                      : visibleFrame.minY() + dashboardCornerMargin};
}

ScreenPoint placedCornerColumnOrigin(
    const ScreenDescription& screen, ScreenSize size, DesktopCorner corner, DesktopSide side, bool snapsToGrid)
{
    const ScreenPoint spot = cornerColumnOrigin(screen.visibleFrame, size, corner, side);
    // The side margin of 24 snaps to 40. At the top the distance counts from the screen's edge, so
    // under a bar of 25 the 49 becomes 40.
    return snapsToGrid ? droppedColumnOrigin({spot, size}, placementArea(screen), side, corner, true) : spot;
}

ScreenPoint resizedColumnOrigin(const ScreenRect& frame, double newHeight, DesktopCorner corner, const ScreenRect& area)
{
    const double y = isTop(corner) ? frame.maxY() - newHeight : frame.minY();
    return clampedOrigin({frame.minX(), y}, {frame.width(), newHeight}, area);
}

ColumnPairOrigins alignedColumnPair(const ScreenRect& leading, const ScreenRect& partner, const ScreenRect& partnerArea)
{
    const double tallest = std::max(leading.height(), partner.height());
    // Leaves room below the shared top for the taller column. In an area from 0 to 1000, a leading
    // top of 500 and heights 300 and 700 give a top of 700 and origins at y = 400 and 0.
    const double top = std::min(std::max(partnerArea.minY() + tallest, leading.maxY()), partnerArea.maxY());
    return {clampedOrigin({leading.minX(), top - leading.height()}, leading.size, partnerArea),
        clampedOrigin({partner.minX(), top - partner.height()}, partner.size, partnerArea)};
}

std::string columnOriginKey(const std::string& screenID, DesktopSide side)
{
    return std::string(columnOriginKeyPrefix) + screenID + "." + std::string(rawValue(side));
}

std::string legacyColumnOriginKey(DesktopSide side)
{
    return std::string(columnOriginKeyPrefix) + std::string(rawValue(side));
}

std::optional<ScreenPoint> storedColumnOrigin(
    const SettingsStore& store, const std::string& screenID, DesktopSide side, DesktopDisplayContext context)
{
    std::optional<std::string> text = store.stringValue(columnOriginKey(screenID, side));
    // The older key names no screen, so other displays do not take its position over.
    if (!text && context == DesktopDisplayContext::primary) {
        text = store.stringValue(legacyColumnOriginKey(side));
    }
    if (!text) {
        return std::nullopt;
    }
    return pointFromString(*text);
}

std::string columnHeightKey(const std::string& screenID, DesktopSide side)
{
    return columnOriginKey(screenID, side) + ".height";
}

std::optional<double> storedColumnHeight(const SettingsStore& store, const std::string& screenID, DesktopSide side)
{
    const SettingsRead<double> read = store.readDouble(columnHeightKey(screenID, side));
    // The height enters the top-edge arithmetic, so a value that is not finite and positive counts
    // as none.
    if (!read.found() || !read.value || !std::isfinite(*read.value) || *read.value <= 0) {
        return std::nullopt;
    }
    return read.value;
}

void storeColumnOrigin(SettingsStore& store, const ScreenRect& frame, const std::string& screenID, DesktopSide side)
{
    store.setValue(columnOriginKey(screenID, side), stringFromPoint(frame.origin));
    store.setValue(columnHeightKey(screenID, side), frame.height());
}

ColumnPlacement positionColumnPanel(SettingsStore& store, const std::optional<ScreenDescription>& panelScreen,
    const std::string& screenID, DesktopSide side, DesktopDisplayContext context, DesktopCorner corner,
    bool snapsToGrid, ScreenSize size)
{
    if (!panelScreen) {
        return {};
    }
    const ScreenRect area = placementArea(*panelScreen);
    const std::optional<ScreenPoint> saved = storedColumnOrigin(store, screenID, side, context);
    if (!saved) {
        return {ColumnPlacement::Kind::corner,
            {placedCornerColumnOrigin(*panelScreen, size, corner, side, snapsToGrid), size}};
    }
    // A column of a top corner is placed by its top edge, which the saved origin and height give: it may
    // start taller or shorter than it was (its cards' heights are estimated before they are laid out).
    ScreenPoint start = *saved;
    // A saved y of 200 and height of 500 put the top at 700; a column now 620 high starts at y =
    // 80. Without a saved height the saved y is used as it stands.
    if (const std::optional<double> height = storedColumnHeight(store, screenID, side); height && isTop(corner)) {
        start.y += *height - size.height;
    }
    const ScreenPoint origin = droppedColumnOrigin({start, size}, area, side, corner, snapsToGrid);
    // Writing back stores an origin found under the older key under the screen's own key, with the
    // height that matches it.
    storeColumnOrigin(store, {origin, size}, screenID, side);
    return {ColumnPlacement::Kind::savedOrigin, {origin, size}};
}

std::optional<ScreenRect> centeredOnMainScreen(const ScreenProvider& screens, ScreenSize size)
{
    const std::optional<ScreenDescription> main = screens.mainScreen();
    if (!main) {
        return std::nullopt;
    }
    const ScreenRect& visible = main->visibleFrame;
    return ScreenRect{visible.midX() - size.width / 2, visible.midY() - size.height / 2, size.width, size.height};
}

bool meetsAScreen(const ScreenProvider& screens, const ScreenRect& frame)
{
    for (const ScreenDescription& screen : screens.screens()) {
        if (screen.visibleFrame.intersects(frame)) {
            return true;
        }
    }
    return false;
}

std::optional<ScreenRect> restoredExpandedPanelFrame(const SettingsStore& store, const ScreenProvider& screens,
    ScreenSize minimumSize, ScreenSize currentSize, const char* key)
{
    if (const std::optional<std::string> text = store.stringValue(key)) {
        ScreenRect frame = rectFromString(*text);
        frame.size.width = std::max(frame.size.width, minimumSize.width);
        frame.size.height = std::max(frame.size.height, minimumSize.height);
        // Partial overlap is enough, and the frame is not clamped. The test follows the growth to
        // the minimum size, which extends the frame right and up.
        if (meetsAScreen(screens, frame)) {
            return frame;
        }
    }
    // Reached without a saved frame and also when the saved one meets no screen; its size is then
    // dropped too.
    return centeredOnMainScreen(screens, currentSize);
}

} // namespace quillfen
