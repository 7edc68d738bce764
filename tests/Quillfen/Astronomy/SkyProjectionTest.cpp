// The star catalogue's decoding and loading, and the sky projection: sidereal time, precession and
// horizon coordinates against PyEphem's reference positions, the chart projection and the clipping of
// figure lines at the horizon.
#include "Quillfen/Astronomy/SkyProjection.h"

#include "AstronomyTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace quillfen;

namespace sky_projection_test {

// Loads a small star catalogue from the fixtures and follows it through the sky calculations:
// decoding, turning catalogue coordinates into altitude and azimuth, and projecting those onto a
// flat chart. A SkyFrame holds the rotation for one instant and observer, a SkyPosition turns a
// horizon vector into angles and a chart point, and a StarMapSnapshot applies both to the whole
// catalogue. Results are checked by index, so the order of the file must survive each stage. On
// the chart the zenith is the centre and the horizon is the circle of radius 1.
StarCatalog fixtureCatalog()
{
    // load() takes the directory and finds the catalogue file in it, hence the parent path.
    auto loaded = StarCatalog::load(std::filesystem::path(astronomytesting::fixtureCatalogPath()).parent_path());
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().detail);
    // GoogleTest's fatal assertions need a function returning void, so a failed load is recorded
    // above and an empty catalogue is returned; tests that index into it check its size first or
    // would read past its end.
    return loaded ? loaded.value() : StarCatalog{};
}

double angleDifference(double a, double b)
{
    // remainder() gives the shortest way round, between -180 and 180, so 359.9 and 0.1 differ by
    // 0.2 and not by 359.8.
    return std::abs(std::remainder(a - b, 360.0));
}

TEST(StarCatalog, DecodesTheFixtureInFileOrder)
{
    const StarCatalog catalog = fixtureCatalog();
    ASSERT_EQ(catalog.stars.size(), 8u);
    EXPECT_EQ(catalog.stars[0].name, "Sirius");
    EXPECT_EQ(catalog.stars[0].id, 32349);
    // A star without a proper name is shown by its catalogue number instead.
    EXPECT_EQ(catalog.stars[7].displayName(), "HIP 26727");
    EXPECT_EQ(catalog.stars[0].displayName(), "Sirius");
    ASSERT_EQ(catalog.constellations.size(), 2u);
    EXPECT_EQ(catalog.constellations[1].id, "UMi");
    EXPECT_EQ(catalog.constellations[0].lines[0].size(), 3u);
}

TEST(StarCatalog, RefusesDamagedFiles)
{
    // Each text breaks one rule, so a failure names the check that was lost. A star is a row of
    // seven values: a whole number, four numbers and two texts. A constellation needs a label of
    // two numbers and a list of lines, whose points are pairs too.
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not JSON", "{\"stars\": ["},
        {"no constellations", R"({"stars": []})"},
        {"short star", R"({"stars": [[1, 2.0, 3.0, 4.0, 5.0, "x"]], "constellations": []})"},
        {"id as text", R"({"stars": [["1", 2.0, 3.0, 4.0, 5.0, "x", "y"]], "constellations": []})"},
        {"name as number", R"({"stars": [[1, 2.0, 3.0, 4.0, 5.0, 6, "y"]], "constellations": []})"},
        {"label of one number",
            R"({"stars": [], "constellations": [{"id": "a", "name": "b", "label": [1], "lines": []}]})"},
        {"line point of one number",
            R"({"stars": [], "constellations": [{"id": "a", "name": "b", "label": [1, 2], "lines": [[[1]]]}]})"},
        {"constellation without lines",
            R"({"stars": [], "constellations": [{"id": "a", "name": "b", "label": [1, 2]}]})"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_FALSE(StarCatalog::decode(text)) << name;
    }
    // Empty lists and unknown keys are accepted; the refusals above are about missing or misshapen
    // data.
    EXPECT_TRUE(StarCatalog::decode(R"({"stars": [], "constellations": [], "other": 1})"));
    EXPECT_FALSE(StarCatalog::load("/nonexistent/quillfen-star-catalog"));
}

TEST(SkyFrame, SiderealTimeAtTheEpochNeedsNoPrecession)
{
    // This Unix time is noon UTC on 1 January 2000, the J2000 epoch, so the precession is zero. At
    // longitude 0 the local sidereal time equals Greenwich's, for which 280.46061837° is the
    // standard value at that instant.
    const SkyFrame frame(Date::fromUnix(946728000.0), 0, 0);
    EXPECT_NEAR(frame.localSiderealTime, 280.46061837, 1e-9);
    // Without precession the J2000 x axis (the equinox) lies on the equator at hour angle LST: seen
    // from the equator its altitude is 90° less the hour angle's distance from the meridian.
    const SkyPosition equinox(frame.rotate(1, 0, 0));
    // The hour angle of 280.46° is 79.54° away from the meridian, which leaves an altitude of 90 -
    // 79.54 = 10.46°.
    EXPECT_NEAR(equinox.altitude, 280.46061837 - 270, 1e-9);
}

TEST(SkyFrame, StarsAgreeWithTheReferenceEphemeris)
{
    std::ifstream file(std::string(QUILLFEN_FIXTURES_DIR) + "/astronomy/SkyReference.json");
    const auto reference = nlohmann::json::parse(file);
    const StarCatalog catalog = fixtureCatalog();
    int compared = 0;
    for (const auto& instant : reference["cases"]) {
        const Date date = Date::fromUnix(instant["unixTime"].get<double>());
        const double latitude = instant["latitude"];
        const double longitude = instant["longitude"];
        const SkyFrame frame(date, latitude, longitude);
        // PyEphem gives the apparent sidereal time: the equation of the equinoxes stays below 0.005°.
        EXPECT_LT(angleDifference(frame.localSiderealTime, instant["localSiderealTime"]), 0.01) << instant["utc"];
        const StarMapSnapshot snapshot = StarMapSnapshot::compute(catalog, date, latitude, longitude);
        for (std::size_t i = 0; i < catalog.stars.size(); ++i) {
            const auto& expected = instant["stars"][i];
            // Stars are paired by position in the two lists, so a mismatch here would make the
            // comparisons that follow meaningless.
            ASSERT_EQ(expected["id"].get<int>(), snapshot.stars[i].id());
            const SkyPosition& position = snapshot.stars[i].position;
            // Nutation and aberration, which the chart leaves out, move stars by up to about 0.01°.
            EXPECT_NEAR(position.altitude, expected["altitude"].get<double>(), 0.03)
                << instant["utc"] << " " << snapshot.stars[i].catalog.name;
            // Close to the zenith or nadir a tiny shift swings the azimuth widely. The tolerance
            // therefore grows with 1 / cos(altitude), doubling to 0.06° at 60°, and the last
            // degree is left out.
            if (std::abs(position.altitude) < 89) {
                EXPECT_LT(angleDifference(position.azimuth, expected["azimuth"]),
                    0.03 / std::cos(position.altitude * M_PI / 180))
                    << instant["utc"] << " " << snapshot.stars[i].catalog.name;
            }
            ++compared;
        }
    }
    // Eight stars at five instants; the count keeps an empty or shortened reference file from
    // passing unnoticed.
    EXPECT_EQ(compared, 40);
}

TEST(SkyPosition, ProjectsLookingUpWithEastOnTheLeft)
{
    struct Case {
        HorizonVector horizon;
        double altitude;
        double azimuth;
        ChartPoint point;
    };
    // The horizon vector is east, north, up. Chart y grows downwards, so north is at (0, -1), the
    // top, and east at (-1, 0), the left, as when lying on one's back and looking up.
    const std::vector<Case> cases{
        {{0, 0, 1}, 90, 0, {0, 0}}, {{1, 0, 0}, 0, 90, {-1, 0}}, {{0, 1, 0}, 0, 0, {0, -1}},
        {{-1, 0, 0}, 0, 270, {1, 0}}, {{0, -3, 0}, 0, 180, {0, 1}}, // any length
    };
    for (const auto& c : cases) {
        const SkyPosition position(c.horizon);
        EXPECT_NEAR(position.altitude, c.altitude, 1e-9);
        EXPECT_NEAR(position.azimuth, c.azimuth, 1e-9);
        EXPECT_NEAR(position.point.x, c.point.x, 1e-9);
        EXPECT_NEAR(position.point.y, c.point.y, 1e-9);
    }
    // Straight down is the direction farthest from the chart's centre, and the point has to stay
    // finite and within 100000 so that it can still be handled by drawing code.
    const SkyPosition nadir(HorizonVector{0, 0, -1});
    EXPECT_EQ(nadir.altitude, -90);
    EXPECT_TRUE(std::isfinite(nadir.point.x) && std::isfinite(nadir.point.y));
    EXPECT_LE(std::hypot(nadir.point.x, nadir.point.y), 100000.0);
    // A zero vector has no direction, and scaling it to unit length would divide by zero; the
    // point must still be a finite number.
    const SkyPosition nothing(HorizonVector{0, 0, 0});
    EXPECT_TRUE(std::isfinite(nothing.point.x));
}

TEST(SkyFrame, FigureLinesArePiecedAndClippedAtTheHorizon)
{
    // At the epoch, longitude 0 and latitude 90 the altitude is the declination.
    const SkyFrame pole(Date::fromUnix(946728000.0), 90, 0);
    // Lines are cut into pieces of at most 2°, rounded up: 9.9° needs 5 and 10.1° needs 6. Even a
    // line of no length gives one piece.
    EXPECT_EQ(pole.visibleSegments({10, 10}, {10, 19.9}).size(), 5u);
    EXPECT_EQ(pole.visibleSegments({10, 10}, {10, 20.1}).size(), 6u);
    EXPECT_EQ(pole.visibleSegments({10, 10}, {10, 11}).size(), 1u);
    EXPECT_EQ(pole.visibleSegments({10, 10}, {10, 10}).size(), 1u);
    EXPECT_TRUE(pole.visibleSegments({10, -10}, {10, -20}).empty());
    // The line spans 5.6°, so it makes three pieces. The lowest is dropped, the one crossing the
    // horizon is cut so that it starts on the circle of radius 1, and the last is kept whole,
    // leaving two.
    const auto crossing = pole.visibleSegments({10, -3}, {10, 2.6});
    ASSERT_EQ(crossing.size(), 2u); // the piece from -3° to -1° lies wholly below
    EXPECT_NEAR(std::hypot(crossing.front()[0].x, crossing.front()[0].y), 1.0, 1e-9);
    EXPECT_LT(std::hypot(crossing.back()[1].x, crossing.back()[1].y), 1.0);
}

TEST(StarMapSnapshot, KeepsEveryStarAndConstellationInOrder)
{
    const StarCatalog catalog = fixtureCatalog();
    // London at midnight in December: Sirius and Orion are up, Canopus never is.
    const Date date = astronomytesting::utcDate(2026, 12, 13, 0);
    const StarMapSnapshot snapshot = StarMapSnapshot::compute(catalog, date, 51.5, -0.1);
    ASSERT_EQ(snapshot.stars.size(), catalog.stars.size());
    // Stars below the horizon stay in the snapshot so that indices still match the catalogue;
    // their points fall outside the unit circle.
    EXPECT_LT(snapshot.stars[6].position.altitude, 0);
    EXPECT_GT(std::hypot(snapshot.stars[6].position.point.x, snapshot.stars[6].position.point.y), 1.0);
    ASSERT_EQ(snapshot.constellations.size(), 2u);
    EXPECT_FALSE(snapshot.constellations[0].paths.empty());
    // Below -18° the Sun gives no twilight, the usual limit for full darkness.
    EXPECT_LT(snapshot.sunAltitude, -18);
    // The Sun's altitude depends on date and place, not on the catalogue, so an empty one gives
    // the same value.
    const StarMapSnapshot empty = StarMapSnapshot::compute(StarCatalog{}, date, 51.5, -0.1);
    EXPECT_TRUE(empty.stars.empty());
    EXPECT_NEAR(empty.sunAltitude, snapshot.sunAltitude, 1e-12);
    // Noon in June is daylight.
    EXPECT_GT(
        StarMapSnapshot::compute(StarCatalog{}, astronomytesting::utcDate(2026, 6, 21, 12), 51.5, -0.1).sunAltitude,
        55);
}

TEST(StarMapSnapshot, ExtremeDatesAndPolarObserversGiveFiniteCharts)
{
    const StarCatalog catalog = fixtureCatalog();
    // At the poles the direction of north degenerates, and 89.9999 comes close without being
    // exact. The dates of ±1e11 seconds lie some 3170 years either side of 1970, far outside the
    // model's 1800 to 2050 range, so formulas in powers of time are pushed well past normal use.
    for (const double latitude : {90.0, -90.0, 89.9999}) {
        for (const Date date : {astronomytesting::utcDate(1800, 1, 1),
                 astronomytesting::utcDate(2050, 12, 31, 23, 59, 59), Date::fromUnix(-1e11), Date::fromUnix(1e11)}) {
            const StarMapSnapshot snapshot = StarMapSnapshot::compute(catalog, date, latitude, 180);
            for (const auto& star : snapshot.stars) {
                EXPECT_TRUE(std::isfinite(star.position.point.x) && std::isfinite(star.position.altitude));
            }
            EXPECT_TRUE(std::isfinite(snapshot.sunAltitude));
        }
    }
}

} // namespace sky_projection_test
