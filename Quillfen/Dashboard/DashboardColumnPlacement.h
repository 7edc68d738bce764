#pragma once

#include "Quillfen/Dashboard/DesktopCorner.h"
#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopSide.h"
#include "platform/Screens/ScreenProvider.h"

#include <optional>
#include <string>

namespace quillfen {

class SettingsStore;

// Where dashboard columns and other desktop panels go, in dashboard coordinates (origin bottom-left of
// the primary screen, y up). Pure geometry over screens and the settings store; the panel controller
// applies the results to its windows.

inline constexpr double dashboardGridStep = 40;
inline constexpr double dashboardCornerMargin = 24;

// The area a desktop panel is kept in: the screen's visible frame extended upwards to the top edge of
// the screen (the strip of a top bar is included, a dock is not).
ScreenRect placementArea(const ScreenDescription& screen);

// The origin raised to the area's minimum and then lowered to max(area minimum, area maximum - size),
// separately for x and y: a panel larger than the area is pinned to its left or bottom edge.
ScreenPoint clampedOrigin(ScreenPoint origin, ScreenSize size, const ScreenRect& area);

// A panel's frame kept on its screen: unchanged without a screen; otherwise the same size with the
// origin clamped into the screen's placement area.
ScreenRect constrainedDesktopPanelFrame(const ScreenRect& frame, const ScreenDescription* screen);

// A distance rounded to the nearest multiple of 40 (halves away from zero); below zero it becomes 0.
double snappedGridDistance(double distance);

// A column's origin snapped to the grid: its distances from the column's own side edge and from the
// corner's top or bottom edge of the area rounded with `snappedGridDistance`, then turned back into an
// origin. Not clamped.
ScreenPoint gridSnappedColumnOrigin(const ScreenRect& frame, const ScreenRect& area, DesktopSide side, bool topCorner);

// Where a column comes to rest after the user dropped it at `frame` (and where the grid switch puts it):
// snapped to the grid when `snapsToGrid` (measured from the corner's top or bottom edge), then clamped
// into the area.
ScreenPoint droppedColumnOrigin(
    const ScreenRect& frame, const ScreenRect& area, DesktopSide side, DesktopCorner corner, bool snapsToGrid);

// A column put into its corner: 24 points inside the visible frame, on the column's own side, at the
// top or bottom as the model's corner says. Not clamped.
ScreenPoint cornerColumnOrigin(const ScreenRect& visibleFrame, ScreenSize size, DesktopCorner corner, DesktopSide side);
// Where a column put into its corner stands: the corner spot above, and with `snapsToGrid` that spot
// snapped to the grid as a dropped column is (clamped into the placement area), so that the next launch,
// which snaps the saved origin, finds the column where it was.
ScreenPoint placedCornerColumnOrigin(
    const ScreenDescription& screen, ScreenSize size, DesktopCorner corner, DesktopSide side, bool snapsToGrid);

// A column given a new height: it keeps its x and its top edge (its bottom edge for a bottom corner),
// clamped into the area.
ScreenPoint resizedColumnOrigin(
    const ScreenRect& frame, double newHeight, DesktopCorner corner, const ScreenRect& area);

// The two columns of a screen given the leading column's top edge: top = max(area minimum y + the taller
// height, leading top), at most the area's top; each column keeps its x and is clamped for its size.
struct ColumnPairOrigins {
    ScreenPoint leading;
    ScreenPoint partner;

    friend bool operator==(const ColumnPairOrigins&, const ColumnPairOrigins&) = default;
};
ColumnPairOrigins alignedColumnPair(
    const ScreenRect& leading, const ScreenRect& partner, const ScreenRect& partnerArea);

// Saved column origins: one "{x, y}" string per screen and side under
// "desktopDashboardColumnOrigin.edgeV2.<screen id>.<side>". The older key without a screen,
// "desktopDashboardColumnOrigin.edgeV2.<side>", is read for the primary display only, never written.
std::string columnOriginKey(const std::string& screenID, DesktopSide side);
std::string legacyColumnOriginKey(DesktopSide side);
// Beside it, "<that key>.height" holds the column's height when the origin was saved, so that a column of
// a top corner keeps its top edge at the next launch, whatever height it then starts with.
std::string columnHeightKey(const std::string& screenID, DesktopSide side);
std::optional<ScreenPoint> storedColumnOrigin(
    const SettingsStore& store, const std::string& screenID, DesktopSide side, DesktopDisplayContext context);
// The saved height beside the origin, when there is one (never for the older key).
std::optional<double> storedColumnHeight(const SettingsStore& store, const std::string& screenID, DesktopSide side);
void storeColumnOrigin(SettingsStore& store, const ScreenRect& frame, const std::string& screenID, DesktopSide side);

// Where a new column panel goes.
struct ColumnPlacement {
    enum class Kind {
        center, // no screen: let the window system centre the panel
        corner, // no saved origin: the corner spot, set without animation, not saved
        savedOrigin, // the saved origin, snapped when the grid is on and clamped; saved back
    };
    Kind kind = Kind::center;
    ScreenRect frame; // for corner and savedOrigin

    friend bool operator==(const ColumnPlacement&, const ColumnPlacement&) = default;
};

// Places a column of `size` on `panelScreen`: the saved origin of the screen and side when there is one
// (snapped to the grid when `snapsToGrid`, clamped into the placement area, written back), else the
// corner spot of the panel's screen (`placedCornerColumnOrigin`). Without a screen, the panel is centred.
ColumnPlacement positionColumnPanel(SettingsStore& store, const std::optional<ScreenDescription>& panelScreen,
    const std::string& screenID, DesktopSide side, DesktopDisplayContext context, DesktopCorner corner,
    bool snapsToGrid, ScreenSize size);

// The expanded-module panel's saved frame: "{{x, y}, {w, h}}" under "desktopExpandedModulePanelFrame".
inline constexpr const char* expandedModulePanelFrameKey = "desktopExpandedModulePanelFrame";

// Whether the visible frame of some screen intersects `frame` (a panel there can be reached).
bool meetsAScreen(const ScreenProvider& screens, const ScreenRect& frame);

// A window centred in the main screen's visible frame; none without a main screen (the window system
// centres it then).
std::optional<ScreenRect> centeredOnMainScreen(const ScreenProvider& screens, ScreenSize size);

// The frame a resizable panel (by default the expanded-module panel) reopens with, from `key`: the saved
// rectangle, grown to at least `minimumSize`,
// when the visible frame of some screen intersects it; otherwise the panel's current size centred on the
// main screen (none when there is no main screen either).
std::optional<ScreenRect> restoredExpandedPanelFrame(const SettingsStore& store, const ScreenProvider& screens,
    ScreenSize minimumSize, ScreenSize currentSize, const char* key = expandedModulePanelFrameKey);

} // namespace quillfen
