// The orbital atlas's gesture maths and canvas geometry, and the star chart's layout, as tables.
#include "Quillfen/Astronomy/OrbitalAtlasGeometry.h"
#include "Quillfen/Astronomy/StarMapChart.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillfen;

namespace orbital_atlas_geometry_test {

// A drag along a circle of `radius` around the pivot of a 1000 × 600 stage, in `steps` steps,
// clockwise on screen when `turns` is positive.
OrbitalDragState circle(OrbitalDragState state, double radius, double turns, int steps)
{
    const CanvasPoint pivot{500, 288};
    for (int i = 1; i <= steps; ++i) {
        const double angle = 2 * M_PI * turns * i / steps;
        state = state.advance({pivot.x + radius * std::cos(angle), pivot.y + radius * std::sin(angle)}, 1000, 600);
    }
    return state;
}

TEST(OrbitalDragState, StepsTurnAndTilt)
{
    struct Case {
        const char* name;
        CanvasPoint from;
        CanvasPoint to;
        double tilt;
        double yawChange;
        double tiltAfter;
    };
    // Pivot (500, 288) on a 1000 × 600 stage.
    const std::vector<Case> cases{
        {"centre step up tilts up", {500, 290}, {500, 280}, 42, 0, 45},
        {"centre step down tilts down", {505, 288}, {505, 298}, 42, 0, 39},
        {"one point inside the ring is a centre step", {520, 288}, {600, 288}, 42, 0, 42},
        {"outward along a radius", {550, 288}, {650, 288}, 42, 0, 72},
        {"inward along a radius", {650, 288}, {550, 288}, 42, 0, 12},
        {"a quarter turn clockwise", {600, 288}, {500, 388}, 42, 90, 42},
        {"a quarter turn clockwise past 90° of tilt", {600, 288}, {500, 388}, 120, -90, 120},
        {"tilt clamps at 180", {550, 288}, {1000, 288}, 170, 0, 180},
        {"tilt clamps at -180", {500, 300}, {500, 500}, -170, 0, -180},
    };
    for (const auto& c : cases) {
        const OrbitalDragState start{c.from, 10, c.tilt};
        const OrbitalDragState next = start.advance(c.to, 1000, 600);
        EXPECT_NEAR(next.yaw - 10, c.yawChange, 1e-9) << c.name;
        EXPECT_NEAR(next.tilt, c.tiltAfter, 1e-9) << c.name;
        EXPECT_EQ(next.previousLocation, c.to) << c.name;
    }
}

TEST(OrbitalDragState, CirclesAccumulateWholeTurns)
{
    const OrbitalDragState start{{600, 288}, -18, 42};
    EXPECT_NEAR(circle(start, 100, 1, 72).yaw, 342, 1e-6);
    EXPECT_NEAR(circle(start, 100, 2, 144).yaw, 702, 1e-6);
    EXPECT_NEAR(circle(start, 100, 1, 72).tilt, 42, 1e-9);
    const OrbitalDragState tilted{{600, 288}, -18, 120};
    EXPECT_NEAR(circle(tilted, 100, 1, 72).yaw, -378, 1e-6);
}

TEST(OrbitalView, ZoomAndStandardViewTests)
{
    struct Case {
        double committed;
        double pinch;
        double effective;
    };
    for (const auto& c :
        std::vector<Case>{{1, 10, 3}, {1, 0.1, 0.55}, {2.9, 1.2, 3}, {0.6, 1 / 1.2, 0.55}, {1.5, 1, 1.5}}) {
        EXPECT_DOUBLE_EQ(OrbitalView::effectiveZoom(c.committed, c.pinch), c.effective);
    }
    EXPECT_TRUE(OrbitalView::isStandard(1, -18, 42));
    EXPECT_TRUE(OrbitalView::isStandard(1.0009, -18.0009, 42.0009));
    EXPECT_FALSE(OrbitalView::isStandard(1.002, -18, 42));
    EXPECT_FALSE(OrbitalView::isStandard(1, 342, 42)); // a whole turn away still shows the reset button
}

TEST(OrbitProjection, PlacesTheSunAndPlanetsAsTheCanvasDraws)
{
    const OrbitProjection projection(1000, 600, 1, -18, 42);
    EXPECT_DOUBLE_EQ(projection.centerX, 500);
    EXPECT_DOUBLE_EQ(projection.centerY, 288);
    EXPECT_DOUBLE_EQ(projection.radius, 354);
    // A planet at the Sun is drawn at the centre.
    const PlanetaryPosition atSun{SolarSystemBody::mars, {0, 0, 0}, 0};
    EXPECT_EQ(projection.planet(atSun), (CanvasPoint{500, 288}));
    // Face-on (tilt 0) a height above the ecliptic moves nothing.
    const OrbitProjection faceOn(1000, 600, 1, 0, 0);
    EXPECT_EQ(faceOn.project(0.2, 0.1, 0.5), faceOn.project(0.2, 0.1, 0));
    // Edge-on (tilt 90) the orbits flatten: every point of Earth's orbit lies on the centre line.
    const OrbitProjection edgeOn(1000, 600, 1, 0, 90);
    for (const CanvasPoint point : edgeOn.orbit(SolarSystemBody::earth)) {
        EXPECT_NEAR(point.y, 288, 1e-9);
    }
    const auto neptune = projection.orbit(SolarSystemBody::neptune);
    EXPECT_NEAR(neptune.front().x, neptune.back().x, 1e-9); // a closed circle
    EXPECT_NEAR(neptune.front().y, neptune.back().y, 1e-9);
    // Planets at the same height keep their list order.
    const std::vector<PlanetaryPosition> same{
        {SolarSystemBody::jupiter, {1, 0, 0}, 0}, {SolarSystemBody::mercury, {1, 0, 0}, 0}};
    const OrbitProjection yawZero(1000, 600, 1, 0, 0);
    EXPECT_EQ(planetDrawingOrder(same, yawZero), (std::vector<std::size_t>{0, 1}));
    const std::vector<PlanetaryPosition> ordered{
        {SolarSystemBody::earth, {0, 1, 0}, 90}, {SolarSystemBody::mars, {0, -1, 0}, 270}};
    EXPECT_EQ(planetDrawingOrder(ordered, yawZero), (std::vector<std::size_t>{1, 0}));
    // The star field depends only on the size.
    EXPECT_EQ(orbitStarField(1000, 600)[17].x, orbitStarField(1000, 600)[17].x);
    EXPECT_NE(orbitStarField(1000, 600)[17].x, orbitStarField(800, 600)[17].x);
}

TEST(StarChartLayout, MapsClicksAndGestures)
{
    const auto layout = StarChartLayout::make(600, 400, 1, {0, 0});
    EXPECT_DOUBLE_EQ(layout.radius, 172);
    EXPECT_EQ(layout.toScreen({0, -1}), (CanvasPoint{300, 28}));
    EXPECT_DOUBLE_EQ(StarChartLayout::make(0, 0, 1, {0, 0}).radius, 1);
    EXPECT_DOUBLE_EQ(StarChartLayout::make(600, 400, 2, {0, 0}, 2.6).zoom, 4);
    EXPECT_DOUBLE_EQ(StarChartLayout::make(600, 400, 1, {0, 0}, 0.5).zoom, 1);
    const auto dragged = StarChartLayout::make(600, 400, 1, {0, 0}, 1, 172, 0);
    EXPECT_DOUBLE_EQ(dragged.center.x, -1);
    EXPECT_EQ(starChartCenterAfterDrag({0.5, 0}, -344, 0, 172, 1), (ChartPoint{1, 0}));
    EXPECT_DOUBLE_EQ(starChartZoomAfterPinch(2, 2.6), 4);

    StarMapSnapshot snapshot;
    auto star = [](int id, double altitude, ChartPoint point) {
        SkyStar sky;
        sky.catalog.id = id;
        sky.position.altitude = altitude;
        sky.position.point = point;
        return sky;
    };
    // Stars 12 points right of the centre and one below the horizon right at the click.
    snapshot.stars = {star(1, -5, {0.0, 0.0}), star(2, 40, {12.0 / 172, 0}), star(3, 40, {12.0 / 172, 0})};
    EXPECT_EQ(layout.nearestStar(snapshot, {300, 200}), 2);
    EXPECT_EQ(layout.nearestStar(snapshot, {299.5, 200}), std::nullopt);
}

} // namespace orbital_atlas_geometry_test
