/*
 * Checks where a desktop column or the expanded panel lands on a screen, and what reaches the
 * settings store on the way. An origin is a rectangle's lower left corner and y grows upwards;
 * many expected values are written as sums of screen edges so the geometry can be read off. The
 * early tests pin the pure steps: placement area, clamping, grid rounding and snapping. Later ones
 * run positionColumnPanel, which uses a saved origin, a corner or the centre. They often seed the
 * store first and read it afterwards, so the order of calls inside them matters.
 */
#include "Quillfen/Dashboard/DashboardColumnPlacement.h"
#include "Quillfen/Dashboard/DesktopScreens.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "platform/Screens/FakeScreenProvider.h"
#include "platform/Screens/GeometryStrings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillfen {
namespace {

using S = DesktopSide;
using C = DesktopCorner;
using X = DesktopDisplayContext;

// A laptop panel: frame (0, 0, 1440, 900), visible (0, 70, 1440, 805), so the placement area is
// (0, 70, 1440, 830): the 25-point top strip is in it, the 70-point dock is not.
const ScreenDescription laptop = FakeScreenProvider::builtInScreen();
// On the laptop this size leaves origins from x 0 to 1082 (1440 - 358) and from y 70 to 300 (900 -
// 600), which is where the clamped results 1082 and 300 further down come from.
const ScreenSize column{358, 600};

// GoogleTest builds a new fixture object for each test, so an origin saved in one test can't reach
// the next. Within a test the store lives on across loop passes, so a case that needs an unsaved
// column has to remove the key or use another screen or side.
class DashboardColumnPlacement : public ::testing::Test {
protected:
    std::unique_ptr<SettingsStore> store = SettingsStore::inMemory();

    // Reads the raw text under the screen's own key, without the parsing and the older-key
    // fallback of storedColumnOrigin, so a test sees what was really written. An empty optional
    // means nothing is saved for that screen and side.
    std::optional<std::string> saved(const std::string& screenID, S side) const
    {
        return store->stringValue(columnOriginKey(screenID, side));
    }
};

TEST_F(DashboardColumnPlacement, PlacementAreaReachesTheScreenTop)
{
    EXPECT_EQ(placementArea(laptop), (ScreenRect{0, 70, 1440, 830}));
    // The screen ends at 900, so a visible frame starting at 950 would give a height of 900 - 950
    // = -50. The expected height stops at zero and the origin is left at 950.
    auto odd = laptop;
    odd.visibleFrame = {0, 950, 1440, 10}; // a visible frame above the screen gives an empty area
    EXPECT_EQ(placementArea(odd), (ScreenRect{0, 950, 1440, 0}));
}

// Clamping moves a panel and never resizes it: the expected rectangle is built from the case's
// origin and the proposed size, even for a panel larger than the area.
TEST_F(DashboardColumnPlacement, ConstraintKeepsPanelsInsideTheArea)
{
    struct Case {
        const char* what;
        ScreenRect proposed;
        ScreenPoint origin;
    };
    // The panel at x 1300 would end at 1658, so it moves back to 1440 - 358 = 1082. For the
    // oversized one both limits can't hold, since 1440 - 2000 is -560; the left and bottom edges
    // win and it starts at (0, 70).
    const Case cases[] = {
        {"inside", {100, 100, 358, 600}, {100, 100}},
        {"top in the top strip", {100, 290, 358, 600}, {100, 290}},
        {"above the screen top", {100, 400, 358, 600}, {100, 300}},
        {"below the dock line", {100, 10, 358, 600}, {100, 70}},
        {"partly on a screen to the right", {1300, 100, 358, 600}, {1082, 100}},
        {"left of the screen", {-500, 100, 358, 600}, {0, 100}},
        {"wider and taller than the area", {300, 300, 2000, 1000}, {0, 70}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(constrainedDesktopPanelFrame(c.proposed, &laptop), (ScreenRect{c.origin, c.proposed.size})) << c.what;
    }
    // A null screen means there is nothing to clamp against, so even a rectangle far from the
    // laptop comes back unchanged.
    const ScreenRect anywhere{-5000, 9000, 10, 10};
    EXPECT_EQ(constrainedDesktopPanelFrame(anywhere, nullptr), anywhere);
}

TEST_F(DashboardColumnPlacement, GridDistancesRoundHalvesAwayAndStopAtZero)
{
    struct Case {
        double distance;
        double snapped;
    };
    // The results are multiples of 40. 20 / 40 is exactly a half and goes up to 40, while 19.9
    // falls to 0; 60 / 40 = 1.5 goes to 80. -20 would round away from zero to -40, but a distance
    // below zero counts as 0, so a column outside the area comes back to its edge.
    const Case cases[]
        = {{0, 0}, {19.9, 0}, {20, 40}, {21, 40}, {57, 40}, {59, 40}, {60, 80}, {61, 80}, {-19, 0}, {-20, 0}, {-75, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(snappedGridDistance(c.distance), c.snapped) << c.distance;
    }
}

// The side chooses the left or right edge to measure from, and the flag chooses top or bottom.
// What gets rounded is the gap between the column's edge and the matching area edge, not the
// origin's coordinates.
TEST_F(DashboardColumnPlacement, SnappingMeasuresFromTheColumnsOwnEdges)
{
    const ScreenRect area = placementArea(laptop);
    struct Case {
        const char* what;
        ScreenRect frame;
        S side;
        bool top;
        ScreenPoint origin;
    };
    // In the three middle "left" cases the column's top is at 200 + 600 = 800, 100 below the
    // area's top. 100 / 40 = 2.5 rounds to 120, hence 900 - 120 - 600. In the last case the right
    // edge lies 30 outside, a distance of -30, which counts as 0 and leaves the column flush.
    const Case cases[] = {
        // Right edge 59 from the area's right edge, top 21 below the screen top: 40 and 40.
        {"right, top", {1440 - 59 - 358, 900 - 21 - 600, 358, 600}, S::right, true, {1440 - 40 - 358, 900 - 40 - 600}},
        {"left 57 from the edge", {57, 200, 358, 600}, S::left, true, {40, 900 - 120 - 600}},
        {"left 61 from the edge", {61, 200, 358, 600}, S::left, true, {80, 900 - 120 - 600}},
        {"left 20 from the edge", {20, 200, 358, 600}, S::left, true, {40, 900 - 120 - 600}},
        {"bottom corner measures from the area bottom", {20, 70 + 59, 358, 600}, S::left, false, {40, 70 + 40}},
        {"dragged past the right edge snaps flush", {1440 - 358 + 30, 290, 358, 600}, S::right, true,
            {1440 - 358, 900 - 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gridSnappedColumnOrigin(c.frame, area, c.side, c.top), c.origin) << c.what;
    }
}

// Clamping follows the snapping and applies with the grid off too. The other order would not do,
// because rounding a gap can push a column that did fit out of the area.
TEST_F(DashboardColumnPlacement, DroppedColumnsSnapWhenTheGridIsOnAndStayOnTheScreen)
{
    const ScreenRect area = placementArea(laptop);
    struct Case {
        const char* what;
        ScreenRect dropped;
        S side;
        C corner;
        bool grid;
        ScreenPoint origin;
    };
    // A drop at y 233 has its top at 833, 67 below the screen top, which rounds to 80; from the
    // bottom the gap is 233 - 70 = 163, which rounds to 160. The tall column's top is at 840, so
    // its gap of 60 becomes 80 and y would be 900 - 80 - 820 = 0; the clamp then lifts it to 70.
    const Case cases[] = {
        {"grid off: where it was dropped", {57, 233, 358, 600}, S::left, C::topLeft, false, {57, 233}},
        {"grid off, over the top strip", {57, 295, 358, 600}, S::left, C::topLeft, false, {57, 295}},
        {"grid off, off the screen: clamped", {-90, 420, 358, 600}, S::left, C::topLeft, false, {0, 300}},
        {"grid on, top corner", {57, 233, 358, 600}, S::left, C::topLeft, true, {40, 900 - 80 - 600}},
        {"grid on, bottom corner", {57, 233, 358, 600}, S::left, C::bottomRight, true, {40, 70 + 160}},
        {"grid on, right column", {1440 - 358 - 61, 233, 358, 600}, S::right, C::topRight, true,
            {1440 - 358 - 80, 900 - 80 - 600}},
        {"grid on, a tall column near the bottom stays in the area", {57, 20, 358, 820}, S::left, C::topLeft, true,
            {40, 70}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(droppedColumnOrigin(c.dropped, area, c.side, c.corner, c.grid), c.origin) << c.what;
    }
}

// The side alone settles the horizontal place, and the corner contributes its top or bottom half:
// topRight with the left side still gives x 24. A corner placement also leaves the store
// untouched, so the cases can share one store without turning into saved origins for each other.
TEST_F(DashboardColumnPlacement, FirstLaunchPutsColumnsInTheCornerWithoutSaving)
{
    const std::string id = desktopScreenIdentifier(laptop);
    struct Case {
        C corner;
        S side;
        bool grid;
        ScreenPoint origin;
    };
    // 24 points inside the visible frame; with the grid on, that spot snapped as a drop is (24 from the
    // side and 49 from the area's top both round to 40).
    const Case cases[] = {
        {C::topRight, S::right, false, {1440 - 24 - 358, 875 - 24 - 600}},
        {C::topRight, S::left, false, {24, 875 - 24 - 600}},
        {C::bottomLeft, S::left, false, {24, 70 + 24}},
        {C::bottomLeft, S::right, false, {1440 - 24 - 358, 70 + 24}},
        {C::topLeft, S::right, false, {1440 - 24 - 358, 875 - 24 - 600}},
        {C::topRight, S::right, true, {1440 - 40 - 358, 900 - 40 - 600}},
        {C::topRight, S::left, true, {40, 900 - 40 - 600}},
        {C::bottomLeft, S::left, true, {40, 70 + 40}},
        {C::bottomLeft, S::right, true, {1440 - 40 - 358, 70 + 40}},
    };
    for (const Case& c : cases) {
        const ColumnPlacement placement
            = positionColumnPanel(*store, laptop, id, c.side, X::primary, c.corner, c.grid, column);
        EXPECT_EQ(placement, (ColumnPlacement{ColumnPlacement::Kind::corner, {c.origin, column}}));
        // The corner spot can also be computed without a store, and both ways have to agree;
        // otherwise code that asks for the spot would expect the column somewhere else than
        // positionColumnPanel puts it.
        EXPECT_EQ(placedCornerColumnOrigin(laptop, column, c.corner, c.side, c.grid), c.origin);
    }
    // The plain corner spot knows nothing of the grid or the top strip: it is measured from the
    // visible frame, 875 - 24 - 600 = 251.
    EXPECT_EQ(cornerColumnOrigin(laptop.visibleFrame, column, C::topRight, S::left), (ScreenPoint{24, 251}));
    EXPECT_TRUE(store->storedValues().empty());
}

// The first launch saves where it put a column; the second launch reads that origin back, snapped as
// every saved origin is, and the column stays where it was.
TEST_F(DashboardColumnPlacement, AColumnKeepsItsPlaceFromTheFirstLaunchToTheNext)
{
    const std::string id = desktopScreenIdentifier(laptop);
    for (const bool grid : {true, false}) {
        for (const C corner : {C::topLeft, C::topRight, C::bottomLeft, C::bottomRight}) {
            for (const S side : {S::left, S::right}) {
                // Without this the origin stored in the previous pass would be found, and the
                // first placement would no longer be a first launch.
                store->removeValue(columnOriginKey(id, side));
                const ColumnPlacement first
                    = positionColumnPanel(*store, laptop, id, side, X::primary, corner, grid, column);
                // A corner placement doesn't save itself, so the launch has to store the frame
                // explicitly before the second call can find it.
                storeColumnOrigin(*store, first.frame, id, side);
                const ColumnPlacement second
                    = positionColumnPanel(*store, laptop, id, side, X::primary, corner, grid, column);
                // This holds because snapping a snapped origin changes nothing: a gap of 40 rounds
                // to 40 again. With the grid off, the 24-point gap is read back as it was.
                EXPECT_EQ(second.frame, first.frame) << grid << " " << rawValue(corner) << " " << rawValue(side);
            }
        }
    }
}

// A column of a top corner that starts the next launch taller or shorter (its cards' heights estimated
// anew) keeps its top edge, 40 points below the area's top here; a bottom corner's keeps its bottom edge.
TEST_F(DashboardColumnPlacement, AColumnKeepsItsTopEdgeWhateverHeightItStartsWith)
{
    const std::string id = desktopScreenIdentifier(laptop);
    const ScreenRect area = placementArea(laptop);
    for (const bool grid : {true, false}) {
        for (const C corner : {C::topLeft, C::topRight, C::bottomLeft, C::bottomRight}) {
            // The heights are 480 and 680 against the 600 the column was saved with. For a top
            // corner the old top is 860, so y has to become 380 or 180; keeping the saved y of 260
            // would move the top edge.
            for (const double nextHeight : {column.height - 120, column.height + 80}) {
                SCOPED_TRACE(
                    std::to_string(grid) + " " + std::string(rawValue(corner)) + " " + std::to_string(nextHeight));
                const bool top = corner == C::topLeft || corner == C::topRight;
                // Where the user left it: 40 below the area's top, or 40 above its bottom.
                const ScreenRect left{
                    {area.minX() + 40, top ? area.maxY() - 40 - column.height : area.minY() + 40}, column};
                // The whole frame is handed over, not just a point. The next call is told only the
                // new height, so what it needs to find the old top edge has to come from the
                // store.
                storeColumnOrigin(*store, left, id, S::left);
                const ColumnPlacement next = positionColumnPanel(
                    *store, laptop, id, S::left, X::primary, corner, grid, ScreenSize{column.width, nextHeight});
                // Stops the test if the saved origin was not used, since comparing edges with a
                // corner placement would say nothing about restoring.
                ASSERT_EQ(next.kind, ColumnPlacement::Kind::savedOrigin);
                if (top) {
                    EXPECT_DOUBLE_EQ(next.frame.maxY(), left.maxY()) << "the top edge stays";
                } else {
                    EXPECT_DOUBLE_EQ(next.frame.minY(), left.minY()) << "the bottom edge stays";
                }
                EXPECT_DOUBLE_EQ(next.frame.minX(), left.minX());
            }
        }
    }
}

// With no screen there is no area to clamp or snap in, so the result asks for centring by its
// kind, and the display's key must stay unwritten.
TEST_F(DashboardColumnPlacement, WithoutAScreenThePanelIsCentred)
{
    const ColumnPlacement placement
        = positionColumnPanel(*store, std::nullopt, "display-1", S::left, X::primary, C::topRight, true, column);
    EXPECT_EQ(placement.kind, ColumnPlacement::Kind::center);
    EXPECT_TRUE(store->storedValues().empty());
}

TEST_F(DashboardColumnPlacement, SavedOriginsAreSnappedClampedAndWrittenBack)
{
    const std::string id = desktopScreenIdentifier(laptop);
    struct Case {
        const char* what;
        std::string saved;
        S side;
        bool grid;
        ScreenPoint origin;
    };
    // {1023, 279} has its right edge 59 from 1440 and its top 21 below 900; both gaps round to 40,
    // giving {1042, 260}. Unreadable text becomes (0, 0), which the clamp lifts to y 70. With the
    // grid on, the top gap of 300 rounds to 320 and y would be -20, so it ends at 70 as well.
    const Case cases[] = {
        {"on the grid already", "{1042, 260}", S::right, true, {1042, 260}},
        {"snapped", "{1023, 279}", S::right, true, {1042, 260}},
        {"grid off: kept", "{1023, 279}", S::right, false, {1023, 279}},
        {"from a larger arrangement: clamped", "{3000, 2000}", S::right, false, {1082, 300}},
        {"from a larger arrangement, snapped then clamped", "{3000, 2000}", S::right, true, {1082, 300}},
        {"garbage reads as the zero point", "not a point", S::left, false, {0, 70}},
        {"garbage, snapped", "not a point", S::left, true, {0, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The text is set directly rather than through storeColumnOrigin so that unreadable and
        // far-off values can be tried; each pass overwrites the key when a side comes up again.
        store->setValue(columnOriginKey(id, c.side), c.saved);
        const ColumnPlacement placement
            = positionColumnPanel(*store, laptop, id, c.side, X::primary, C::topRight, c.grid, column);
        EXPECT_EQ(placement, (ColumnPlacement{ColumnPlacement::Kind::savedOrigin, {c.origin, column}}));
        // Reading a saved origin also corrects it in the store, so the next launch starts from the
        // place the column was really given.
        EXPECT_EQ(saved(id, c.side), stringFromPoint(c.origin));
    }
}

// The calls build on each other: the external screen is tried while the older key is the one value
// stored, then the primary display copies it to its own key, and last that own key is replaced to
// show which one wins.
TEST_F(DashboardColumnPlacement, OlderScreenlessKeyServesThePrimaryDisplayOnly)
{
    const std::string id = desktopScreenIdentifier(laptop);
    store->setValue(legacyColumnOriginKey(S::left), "{40, 260}");
    // The key texts are spelled out because they name data already saved; a changed spelling would
    // make earlier origins unreachable.
    EXPECT_EQ(legacyColumnOriginKey(S::left), "desktopDashboardColumnOrigin.edgeV2.left");
    EXPECT_EQ(columnOriginKey(id, S::left), "desktopDashboardColumnOrigin.edgeV2." + id + ".left");

    // An external screen ignores it and takes its corner.
    auto monitor = FakeScreenProvider::externalScreen();
    const std::string monitorID = desktopScreenIdentifier(monitor);
    EXPECT_FALSE(storedColumnOrigin(*store, monitorID, S::left, X::external));
    const ColumnPlacement external
        = positionColumnPanel(*store, monitor, monitorID, S::left, X::external, C::topRight, true, column);
    EXPECT_EQ(external.kind, ColumnPlacement::Kind::corner);

    // The primary display uses it and saves it under its own key; the older key stays as it was.
    const ColumnPlacement onPrimary
        = positionColumnPanel(*store, laptop, id, S::left, X::primary, C::topRight, true, column);
    EXPECT_EQ(onPrimary, (ColumnPlacement{ColumnPlacement::Kind::savedOrigin, {{40, 260}, column}}));
    EXPECT_EQ(saved(id, S::left), "{40, 260}");
    EXPECT_EQ(store->stringValue(legacyColumnOriginKey(S::left)), "{40, 260}");

    // The screen's own key wins over the older one.
    storeColumnOrigin(*store, {{80, 220}, column}, id, S::left);
    EXPECT_EQ(storedColumnOrigin(*store, id, S::left, X::primary), (ScreenPoint{80, 220}));
    // Neither the left side's origin nor the older key may answer for the right side.
    EXPECT_FALSE(storedColumnOrigin(*store, id, S::right, X::external));
}

TEST_F(DashboardColumnPlacement, TwoScreensKeepTheirOwnOrigins)
{
    const FakeScreenProvider screens({laptop, FakeScreenProvider::externalScreen()});
    const auto targets = desktopScreenTargets(screens, DesktopDisplayMode::mirror);
    ASSERT_EQ(targets.size(), 2u);
    // x 1500 lies beyond the laptop's right edge at 1440, so this origin fits the second screen
    // alone. With the grid off it has to come back unchanged.
    storeColumnOrigin(*store, {{1500, 300}, column}, targets[1].id, S::left);
    for (const auto& target : targets) {
        const ColumnPlacement placement = positionColumnPanel(
            *store, target.screen, target.id, S::left, target.context, C::topRight, false, column);
        if (target.context == X::primary) {
            EXPECT_EQ(placement.kind, ColumnPlacement::Kind::corner);
        } else {
            EXPECT_EQ(placement, (ColumnPlacement{ColumnPlacement::Kind::savedOrigin, {{1500, 300}, column}}));
        }
    }
    // Restoring the second screen's origin must not write anything under the first screen's key.
    EXPECT_FALSE(saved(targets[0].id, S::left));
}

TEST_F(DashboardColumnPlacement, DesktopWithoutBuiltInDisplayPlacesEachScreensColumns)
{
    // Two monitors, none built in: the main one at the origin, the other to its left and lower, so its
    // coordinates are negative.
    auto main = FakeScreenProvider::screen("HDMI-1", {0, 0, 1920, 1080}, 25);
    // The identifier is built from this number, as "display-2" below, and not from the connector
    // name or the position. That is what lets a saved origin follow a monitor that has been moved.
    main.displayNumber = 2;
    auto left = FakeScreenProvider::screen("DP-1", {-2560, -360, 2560, 1440}, 25);
    left.displayNumber = 3;
    const FakeScreenProvider screens({main, left}, 0);
    const auto targets = desktopScreenTargets(screens, DesktopDisplayMode::separate);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].id, "display-2");
    EXPECT_EQ(targets[1].id, "display-3");

    // On this screen the area runs from x -2560 to 0 and up to y 1080. The left gap of 500 + 2560
    // = 3060 snaps to 3080, giving x 520, and the clamp brings it to 0 - 358 = -358. The top is
    // far above the screen, so its gap is 0 and y is 1080 - 600 = 480.
    storeColumnOrigin(*store, {{500, 5000}, column}, "display-3", S::left); // saved when the screen stood elsewhere
    struct Case {
        std::size_t target;
        S side;
        ColumnPlacement placement;
        std::optional<std::string> saved;
    };
    const Case cases[] = {
        // The corner spot (24 inside the visible frame) on the grid: 40 from the side and the screen top.
        {0, S::right, {ColumnPlacement::Kind::corner, {{1920 - 40 - 358, 1080 - 40 - 600}, column}}, std::nullopt},
        {1, S::right, {ColumnPlacement::Kind::corner, {{-40 - 358, -360 + 1440 - 40 - 600}, column}}, std::nullopt},
        // Snapped, then clamped against the area's right edge; flush with the screen top.
        {1, S::left, {ColumnPlacement::Kind::savedOrigin, {{-358, 1080 - 600}, column}}, "{-358, 480}"},
    };
    for (const Case& c : cases) {
        const DesktopScreenTarget& target = targets[c.target];
        EXPECT_EQ(
            positionColumnPanel(*store, target.screen, target.id, c.side, target.context, C::topRight, true, column),
            c.placement);
        // A column put in a corner leaves no saved text, while the restored one has its corrected
        // origin written back.
        EXPECT_EQ(saved(target.id, c.side), c.saved);
    }
}

TEST_F(DashboardColumnPlacement, ResizingKeepsTheCornersEdge)
{
    const ScreenRect area = placementArea(laptop);
    // The top edge is at 251 + 600 = 851. At height 400 a top corner keeps it with y 451, and a
    // bottom corner keeps y 251. At height 800 the column would reach 1051, so y drops to 900 -
    // 800 = 100.
    const ScreenRect frame{24, 251, 358, 600};
    EXPECT_EQ(resizedColumnOrigin(frame, 400, C::topRight, area), (ScreenPoint{24, 451}));
    EXPECT_EQ(resizedColumnOrigin(frame, 400, C::bottomLeft, area), (ScreenPoint{24, 251}));
    // Growing past the screen top is pushed down into the area.
    EXPECT_EQ(resizedColumnOrigin(frame, 800, C::bottomRight, area), (ScreenPoint{24, 100}));
}

TEST_F(DashboardColumnPlacement, PairsShareTheLeadingColumnsTop)
{
    const ScreenRect area = placementArea(laptop);
    struct Case {
        const char* what;
        ScreenRect leading;
        ScreenRect partner;
        ColumnPairOrigins result;
    };
    // The leading column's top is the shared one, limited to the area. In the second case it is at
    // 370, but the 600-point partner needs 70 + 600 = 670, so both tops rise to 670. In the third
    // it is at 1100 and comes down to 900. The last pair overlaps and still keeps both x values.
    const Case cases[] = {
        {"partner follows the dragged leading column", {24, 200, 358, 500}, {1058, 300, 358, 300},
            {{24, 200}, {1058, 400}}},
        {"too low: both stop where the taller just fits", {24, 70, 358, 300}, {1058, 300, 358, 600},
            {{24, 370}, {1058, 70}}},
        {"never above the area top", {24, 800, 358, 300}, {1058, 100, 358, 200}, {{24, 600}, {1058, 700}}},
        {"each keeps its x", {300, 200, 358, 400}, {500, 200, 358, 400}, {{300, 200}, {500, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ColumnPairOrigins aligned = alignedColumnPair(c.leading, c.partner, area);
        EXPECT_EQ(aligned, c.result);
        // Checked apart from the table, so that a mistyped expected pair whose tops differ is
        // caught as well.
        EXPECT_EQ(aligned.leading.y + c.leading.height(), aligned.partner.y + c.partner.height());
    }
}

TEST_F(DashboardColumnPlacement, ExpandedPanelReopensWhereItWasWhileThatPlaceIsOnAScreen)
{
    const FakeScreenProvider one({laptop});
    const ScreenSize minimum{420, 300};
    const ScreenSize current{560, 480};
    // The centre is that of the visible frame, 70 + 805 / 2 = 472.5, not that of the taller
    // placement area, whose centre would be 485.
    const ScreenRect centred{720 - 280, 472.5 - 240, 560, 480};

    EXPECT_EQ(restoredExpandedPanelFrame(*store, one, minimum, current), centred);

    // The saved size is below the minimum, so it grows to 420 by 300 while the origin stays where
    // it was.
    store->setValue(expandedModulePanelFrameKey, stringFromRect({100, 120, 300, 200}));
    EXPECT_EQ(restoredExpandedPanelFrame(*store, one, minimum, current), (ScreenRect{100, 120, 420, 300}));

    // Saved on a display that is gone: centred with the size the panel has.
    store->setValue(expandedModulePanelFrameKey, "{{3000, 100}, {600, 500}}");
    EXPECT_EQ(restoredExpandedPanelFrame(*store, one, minimum, current), centred);
    // The same stored rectangle is used again once a second screen covers it, so the centred
    // fallback above must not have replaced the saved text.
    const FakeScreenProvider two({laptop, FakeScreenProvider::externalScreen()});
    EXPECT_EQ(restoredExpandedPanelFrame(*store, two, minimum, current), (ScreenRect{3000, 100, 600, 500}));

    // Garbage is the zero rectangle grown to the minimum size, which lies on the laptop's visible frame.
    store->setValue(expandedModulePanelFrameKey, "garbage");
    EXPECT_EQ(restoredExpandedPanelFrame(*store, one, minimum, current), (ScreenRect{0, 0, 420, 300}));

    // Without screens neither restoring nor centring has a place to offer, and both answer with an
    // empty optional rather than a made-up rectangle.
    const FakeScreenProvider none;
    EXPECT_FALSE(restoredExpandedPanelFrame(*store, none, minimum, current));
    EXPECT_FALSE(centeredOnMainScreen(none, current));
}

} // namespace
} // namespace quillfen
