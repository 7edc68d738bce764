#include "Quillfen/Weather/JMAForecastArea.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <tuple>

namespace quillfen {
namespace jmaforecast_area_test {

using testing::TemporaryDirectory;
using testing::writeFile;

class JMAForecastAreaLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto loaded = JMAForecastArea::loadAreas(weathertest::fixturePath("JMAForecastAreas.json"));
        ASSERT_TRUE(loaded.ok()) << loaded.error().message();
        areas = loaded.value();
    }

    std::string codeAt(double latitude, double longitude) const
    {
        const auto found = JMAForecastArea::area(latitude, longitude, areas);
        return found ? found->code : "none";
    }

    std::vector<JMAForecastArea> areas;
};

TEST_F(JMAForecastAreaLookupTest, PointsFallIntoTheirAreaByEvenOddRule)
{
    const std::vector<std::tuple<double, double, std::string, const char*>> cases{
        {35.2, 139.2, "130010", "inside the outer ring"},
        {35.5, 139.5, "none", "inside the hole, far from every outline"},
        {35.8, 139.8, "130020", "inside two areas: the smaller box wins"},
        {35.5, 139.0, "130010", "on the west edge"},
        {36.0, 139.5, "130010", "on the north edge (found at distance 0)"},
        {35.5, 138.96, "130010", "0.04 degree out at sea"},
        {35.5, 138.94, "none", "0.06 degree out at sea"},
        {38.5, 141.02, "040010", "bounds of three values: only the distance fallback finds it"},
        {38.5, 141.5, "none", "deep inside an area whose bounds are broken"},
        {26.5, 127.5, "470010", "broken and unclosed rings are skipped, not fatal"},
        {43.5, 141.5, "016010", "equal boxes: the first in the file wins"},
        {10.0, 10.0, "none", "far from Japan"},
    };
    for (const auto& [latitude, longitude, code, what] : cases) {
        EXPECT_EQ(codeAt(latitude, longitude), code) << what;
    }
}

TEST_F(JMAForecastAreaLookupTest, ARayThroughAVertexCountsOnce)
{
    // A diamond whose left and right vertices lie on the point's parallel.
    JMAForecastArea diamond;
    diamond.rings = {{{0, 10}, {10, 0}, {0, -10}, {-10, 0}, {0, 10}}};
    EXPECT_TRUE(diamond.ringsContain({-5, 0}));
    EXPECT_TRUE(diamond.ringsContain({5, 0}));
    EXPECT_FALSE(diamond.ringsContain({-15, 0}));
    EXPECT_FALSE(diamond.ringsContain({15, 0}));
    // A point inside two rings of one area counts as outside.
    JMAForecastArea doubled = diamond;
    doubled.rings.push_back(doubled.rings.front());
    EXPECT_FALSE(doubled.ringsContain({0, 0}));
}

TEST_F(JMAForecastAreaLookupTest, TheCloserOfTwoOutlinesWinsEvenOverABoxThatHoldsThePoint)
{
    JMAForecastArea near;
    near.code = "near";
    near.bounds = {0, 0, 1000, 1000};
    near.rings = {{{1100, 0}, {1100, 1000}}}; // a segment 100 units east of the point
    JMAForecastArea far = near;
    far.code = "far";
    far.rings = {{{700, 0}, {700, 1000}}}; // 300 units west; its box holds the point
    EXPECT_EQ(JMAForecastArea::area(0.05, 0.1, {far, near})->code, "near");
    EXPECT_FALSE(JMAForecastArea::area(0.05, 0.1, {}).has_value());
    EXPECT_FALSE(JMAForecastArea::area(std::nan(""), 0.1, {far}).has_value());
    EXPECT_FALSE(JMAForecastArea::area(1e300, 0.1, {far}).has_value());
}

TEST(JMAForecastAreaFileTest, MissingBrokenAndHugeFilesMapToTheirErrors)
{
    TemporaryDirectory folder;
    EXPECT_TRUE(
        JMAForecastArea::loadAreas(folder.file("absent.json")).error().is(WeatherServiceError::areaMapUnavailable));
    EXPECT_TRUE(JMAForecastArea::loadAreas(folder.path()).error().kind == WeatherError::Kind::file);

    const std::vector<std::string> broken{
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[[[0,0],[1,)",
        R"([{"code":1,"officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[]}])",
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1.5,1],"rings":[]}])",
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1]}])",
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[[["x"]]]}])",
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[[[18446744073709551615,0]]]}])",
        R"({"areas":[]})",
    };
    for (const auto& text : broken) {
        writeFile(folder.file("areas.json"), text);
        const auto loaded = JMAForecastArea::loadAreas(folder.file("areas.json"));
        ASSERT_FALSE(loaded.ok()) << text;
        EXPECT_EQ(loaded.error().kind, WeatherError::Kind::decoding) << text;
    }

    writeFile(folder.file("areas.json"), "[]");
    const auto empty = JMAForecastArea::loadAreas(folder.file("areas.json"));
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(JMAForecastArea::area(35.6, 139.7, empty.value()).has_value());

    // A file beyond the limit is refused before it is read.
    {
        std::ofstream huge(folder.file("huge.json"), std::ios::binary);
        huge.seekp(static_cast<std::streamoff>(JMAForecastArea::maximumFileBytes));
        huge.put('\n');
    }
    EXPECT_EQ(JMAForecastArea::loadAreas(folder.file("huge.json")).error().kind, WeatherError::Kind::decoding);
}

} // namespace jmaforecast_area_test
} // namespace quillfen
