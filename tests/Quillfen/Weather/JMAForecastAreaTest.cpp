#include "Quillfen/Weather/JMAForecastArea.h"
#include "Quillfen/Weather/JMAForecastAreaStore.h"
#include "Quillfen/Weather/WeatherPlacemark.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/support/QtEventLoopWaits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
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
    JMAForecastArea doubled;
    doubled.rings = {{{0, 10}, {10, 0}, {0, -10}, {-10, 0}, {0, 10}}, {{0, 10}, {10, 0}, {0, -10}, {-10, 0}, {0, 10}}};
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

// The list the program ships, found as the running program finds it: the build folder's resource
// bundle (the installed layout), with nothing in the user's data folder and no bundle named.
class ShippedForecastAreasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TemporaryDirectory data;
        const testing::ScopedEnvironment home("XDG_DATA_HOME", data.path());
        const testing::ScopedEnvironment bundle("HALVANE_RESOURCE_BUNDLE", std::nullopt);
        path = JMAForecastArea::resourcePath();
        auto loaded = JMAForecastArea::loadResourceAreas();
        if (loaded.ok()) {
            areas = loaded.value();
        } else {
            problem = loaded.error().message();
        }
    }
    void SetUp() override { ASSERT_TRUE(problem.empty()) << path << ": " << problem; }

    static std::string found(double latitude, double longitude)
    {
        const auto area = JMAForecastArea::area(latitude, longitude, areas);
        return area ? area->code + "/" + area->officeCode : "none";
    }

    static inline std::string path;
    static inline std::string problem;
    static inline std::vector<JMAForecastArea> areas;
};

TEST_F(ShippedForecastAreasTest, PlacesFallIntoTheAreasAndOfficesTheAgencyGivesThem)
{
    EXPECT_EQ(path, QUILLFEN_BINARY_DIR + "/share/quillfen/Quillfen_Quillfen.bundle/JMAForecastAreas.json");
    const std::vector<std::tuple<const char*, double, double, const char*>> places{
        {"Tokyo", 35.6895, 139.6917, "130010/130000"},
        {"Osaka", 34.6937, 135.5023, "270000/270000"},
        {"Sapporo", 43.0618, 141.3545, "016010/016000"},
        {"Naha", 26.2124, 127.6809, "471010/471000"},
        {"Izu Oshima", 34.7500, 139.3900, "130020/130000"},
        {"Chichijima", 27.0940, 142.1910, "130040/130000"},
        {"Kagoshima", 31.5966, 130.5571, "460010/460100"},
        {"Amami", 28.3776, 129.4937, "460040/460040"},
        {"Hakodate", 41.7687, 140.7288, "017010/017000"},
        {"Nagoya", 35.1815, 136.9066, "230010/230000"},
        {"Niigata", 37.9162, 139.0364, "150010/150000"},
        {"Sado", 38.0180, 138.3680, "150040/150000"},
        // The easternmost point of northeastern Chiba's outline and the northernmost of Soya's, 0.04
        // degree out to sea (found by distance), and 0.06 degree out (beyond every outline).
        {"off Choshi, 0.04 degree", 35.7332, 140.9191, "120020/120000"},
        {"off Choshi, 0.06 degree", 35.7332, 140.9391, "none"},
        {"off Cape Soya, 0.04 degree", 45.5630, 141.9365, "011000/011000"},
        {"off Cape Soya, 0.06 degree", 45.5830, 141.9365, "none"},
        {"Seoul", 37.5665, 126.9780, "none"},
        {"Vladivostok", 43.1155, 131.8855, "none"},
        {"Paris", 48.8566, 2.3522, "none"},
    };
    for (const auto& [place, latitude, longitude, expected] : places) {
        EXPECT_EQ(found(latitude, longitude), expected) << place;
    }
}

// Every area names a first-level area of the agency's table, under the office the table gives it and
// with its names; every office is one of the table's offices, and no code comes twice.
TEST_F(ShippedForecastAreasTest, EveryAreaAndOfficeIsTheAgencysOwn)
{
    const auto table = nlohmann::json::parse(testing::readFile(QUILLFEN_SOURCE_DIR + "/resources/jma-area-table.json"));
    const auto& firstLevel = table.at("class10s");
    const auto& offices = table.at("offices");
    EXPECT_EQ(areas.size(), firstLevel.size());
    std::set<std::string> codes;
    for (const auto& area : areas) {
        SCOPED_TRACE(area.code);
        EXPECT_TRUE(codes.insert(area.code).second) << "listed twice";
        ASSERT_TRUE(firstLevel.contains(area.code));
        const auto& entry = firstLevel.at(area.code);
        EXPECT_EQ(entry.at("parent"), area.officeCode);
        EXPECT_TRUE(offices.contains(area.officeCode));
        EXPECT_EQ(entry.at("name"), area.name);
        EXPECT_EQ(entry.at("enName"), area.englishName);
        ASSERT_EQ(area.bounds.size(), 4u);
        EXPECT_FALSE(area.rings.empty());
    }
}

// The user's own list in the data folder is read instead of the shipped one.
TEST(JMAForecastAreaFileTest, AListInTheUsersDataFolderIsReadInstead)
{
    TemporaryDirectory data;
    const testing::ScopedEnvironment home("XDG_DATA_HOME", data.path());
    const testing::ScopedEnvironment bundle("HALVANE_RESOURCE_BUNDLE", data.file("bundle"));
    EXPECT_EQ(JMAForecastArea::resourcePath(), data.file("bundle") + "/JMAForecastAreas.json");
    EXPECT_TRUE(JMAForecastArea::loadResourceAreas().error().is(WeatherServiceError::areaMapUnavailable));
    std::filesystem::create_directories(data.file("com.quillfen.Halvane"));
    std::filesystem::copy_file(
        weathertest::fixturePath("JMAForecastAreas.json"), data.file("com.quillfen.Halvane/JMAForecastAreas.json"));
    EXPECT_EQ(JMAForecastArea::resourcePath(), data.file("com.quillfen.Halvane/JMAForecastAreas.json"));
    const auto own = JMAForecastArea::loadResourceAreas();
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value().front().englishName, "Tokyo");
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
        R"([5])",
        R"([{"code":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[]}])",
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,[1],1],"rings":[]}])",
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[[5]]}])",
        R"([{"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[]}] [])",
    };
    for (const auto& text : broken) {
        writeFile(folder.file("areas.json"), text);
        const auto loaded = JMAForecastArea::loadAreas(folder.file("areas.json"));
        ASSERT_FALSE(loaded.ok()) << text;
        EXPECT_EQ(loaded.error().kind, WeatherError::Kind::decoding) << text;
    }

    // Members the list does not know are passed over, whatever they hold.
    writeFile(folder.file("areas.json"),
        R"([{"extra":{"a":[1,{"rings":"x"}]},"code":"1","officeCode":"2","name":"a","englishName":"b",)"
        R"("bounds":[0,0,1],"rings":[[[0,0],[1]],[]],"more":[[["x"]]]}])");
    const auto extra = JMAForecastArea::loadAreas(folder.file("areas.json"));
    ASSERT_TRUE(extra.ok()) << extra.error().message();
    ASSERT_EQ(extra.value().size(), 1u);
    EXPECT_EQ(extra.value().front(), (JMAForecastArea{"1", "2", "a", "b", {0, 0, 1}, {{{0, 0}, {1}}, {}}}));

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

// A list past one of its bounds is refused, and the refusal says which bound and which file; a list
// just within them is read whole.
TEST(JMAForecastAreaFileTest, AListPastItsBoundsIsRefusedSayingWhy)
{
    TemporaryDirectory folder;
    const auto areasOf = [](std::size_t count, std::size_t pointsEach) {
        std::string points;
        for (std::size_t i = 0; i < pointsEach; ++i) {
            points += (i == 0 ? "[" : ",[") + std::to_string(i) + ",1]";
        }
        const std::string area
            = R"({"code":"1","officeCode":"1","name":"a","englishName":"a","bounds":[0,0,1,1],"rings":[[)" + points
            + "]]}";
        std::string text = "[";
        for (std::size_t i = 0; i < count; ++i) {
            text += (i == 0 ? "" : ",") + area;
        }
        return text + "]";
    };
    // Each area spends its ring, its points and its four box values.
    const std::size_t pointsEach = JMAForecastArea::maximumPoints / 10 - 5;
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"many.json", areasOf(JMAForecastArea::maximumAreas + 1, 0), false},
        {"bounded.json", areasOf(JMAForecastArea::maximumAreas, 0), true},
        {"dense.json", areasOf(11, pointsEach), false},
        {"within.json", areasOf(10, pointsEach), true},
    };
    for (const auto& [name, text, readable] : cases) {
        writeFile(folder.file(name), text);
        const auto loaded = JMAForecastArea::loadAreas(folder.file(name));
        ASSERT_EQ(loaded.ok(), readable) << name;
        if (readable) {
            EXPECT_FALSE(loaded.value().empty());
            continue;
        }
        const WeatherError& error = loaded.error();
        EXPECT_TRUE(error.fromAreaList && error.areaListRefusedForSize) << name;
        EXPECT_EQ(error.message().rfind("The forecast area list is too large to use (" + name + ": more than ", 0), 0u)
            << error.message();
    }
    EXPECT_NE(
        JMAForecastArea::loadAreas(folder.file("many.json")).error().message().find(" areas)."), std::string::npos);
    EXPECT_NE(JMAForecastArea::loadAreas(folder.file("dense.json")).error().message().find(" outline points)."),
        std::string::npos);

    // The file's own size, before anything is read.
    {
        std::ofstream huge(folder.file("JMAForecastAreas.json"), std::ios::binary);
        huge.seekp(static_cast<std::streamoff>(61'000'000));
        huge.put('\n');
    }
    EXPECT_EQ(JMAForecastArea::loadAreas(folder.file("JMAForecastAreas.json")).error().message(),
        "The forecast area list is too large to use (JMAForecastAreas.json: 61.0 MB, more than 16.8 MB).");
    // A list that is merely broken says so, naming the file too.
    writeFile(folder.file("broken.json"), "[5]");
    EXPECT_EQ(JMAForecastArea::loadAreas(folder.file("broken.json")).error().message(),
        "The forecast area list could not be read (broken.json: an area is not an object).");
}

// One reading for each version of the file, shared by every reader that asks while it runs and by
// every later one until the file changes; the readers get the same list, not copies. A reader that
// cannot wait asynchronously gets nothing while the reading runs, and is told when it has ended.
TEST(JMAForecastAreaStoreTest, EveryReaderOfOneVersionSharesOneReading)
{
    TemporaryDirectory folder;
    const std::string path = folder.file("JMAForecastAreas.json");
    std::filesystem::copy_file(weathertest::fixturePath("JMAForecastAreas.json"), path);
    JMAForecastAreaStore store([&path] { return path; });

    // Decoding a list of a megabyte takes far longer than the next call.
    EXPECT_FALSE(store.areasIfReady().has_value());
    QObject reader;
    int told = 0;
    store.whenReady(&reader, [&] { ++told; });
    {
        QObject gone;
        store.whenReady(&gone, [&] { told += 100; });
    }
    auto first = store.areas();
    auto second = store.areas();
    const auto a = testing::waitForTask(std::move(first));
    const auto b = testing::waitForTask(std::move(second));
    ASSERT_TRUE(a.ok() && b.ok()) << a.error().message();
    testing::runEventsWhile([&] { return told == 0; });
    testing::runEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(told, 1);
    const auto now = store.areasIfReady();
    ASSERT_TRUE(now.has_value() && now->ok());
    EXPECT_EQ(store.readings(), 1);
    EXPECT_EQ(a.value().get(), b.value().get());
    EXPECT_EQ(a.value().get(), now->value().get());
    EXPECT_EQ(testing::waitForTask(store.areas()).value().get(), a.value().get());
    EXPECT_EQ(store.readings(), 1);

    // A new version (another file put in its place) is read once more; a removed one is the missing
    // list, read once.
    writeFile(path + ".new", "[]");
    std::filesystem::rename(path + ".new", path);
    const auto changed = testing::waitForTask(store.areas());
    ASSERT_TRUE(changed.ok());
    EXPECT_TRUE(changed.value()->empty());
    EXPECT_EQ(store.readings(), 2);
    std::filesystem::remove(path);
    EXPECT_TRUE(testing::waitForTask(store.areas()).error().is(WeatherServiceError::areaMapUnavailable));
    EXPECT_TRUE(store.areasIfReady()->error().is(WeatherServiceError::areaMapUnavailable));
    EXPECT_EQ(store.readings(), 3);
}

// A fix named without a network: inside the agency's areas or just off their coasts in Japan's zone, by
// its nearest city of Japan (or, 100 km from any, by its area); elsewhere by the nearest city with its
// area and country in that city's zone; more than 100 km from any with only the nearest city's zone, and
// far out at sea with the nautical zone of its longitude.
TEST(OfflinePlacemarkTest, TheAgencysAreasThenTheCitiesThenTheNearestZone)
{
    TemporaryDirectory data;
    const testing::ScopedEnvironment home("XDG_DATA_HOME", data.path());
    const testing::ScopedEnvironment bundle("HALVANE_RESOURCE_BUNDLE", std::nullopt);
    const auto loaded = JMAForecastArea::loadResourceAreas();
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    const auto shipped = WorldCityTable::load(QUILLFEN_SOURCE_DIR + "/resources/cities/WorldCities.tsv");
    ASSERT_TRUE(shipped.ok()) << shipped.error().message();
    const WorldCityTable& cities = shipped.value();
    struct Case {
        const char* what;
        double latitude;
        double longitude;
        std::string name;
        std::string zone;
        std::optional<std::string> country;
    };
    const std::vector<Case> cases{
        {"Naha", 26.2124, 127.6809, "Naha, Okinawa, Japan", "Asia/Tokyo", "JP"},
        {"Ishigaki", 24.3448, 124.1572, "Ishigaki, Okinawa, Japan", "Asia/Tokyo", "JP"},
        {"Sapporo", 43.0618, 141.3545, "Sapporo, Hokkaido, Japan", "Asia/Tokyo", "JP"},
        {"Yokohama", 35.4437, 139.6380, "Yokohama, Kanagawa, Japan", "Asia/Tokyo", "JP"},
        {"24 km off Miyazaki", 31.90, 131.74, "Miyazaki, Japan", "Asia/Tokyo", "JP"},
        {"Chichijima, 900 km from any city", 27.0940, 142.1910, "Ogasawara Islands, Japan", "Asia/Tokyo", "JP"},
        {"Paris", 48.85, 2.35, "Paris, Île-de-France Region, France", "Europe/Paris", "FR"},
        {"Stockholm", 59.33, 18.07, "Stockholm, Stockholm County, Sweden", "Europe/Stockholm", "SE"},
        {"Oslo", 59.91, 10.75, "Oslo, Norway", "Europe/Oslo", "NO"},
        {"Reykjavik", 64.15, -21.94, "Reykjavík, Capital Region, Iceland", "Atlantic/Reykjavik", "IS"},
        {"Taipei, outside the agency's areas", 25.03, 121.56, "Taipei, Taiwan", "Asia/Taipei", "TW"},
        // Korea's coast, 55 km from Tsushima, is not Japan's.
        {"Busan", 35.10, 129.04, "Busan, Republic of Korea", "Asia/Seoul", "KR"},
        {"Limoges, 347 km from Paris", 45.8336, 1.2611, "Limoges, Nouvelle-Aquitaine, France", "Europe/Paris", "FR"},
        {"255 km off Mumbai", 18.5, 70.5, "", "Asia/Kolkata", std::nullopt},
        {"mid-Pacific", 0, -140, "", "Etc/GMT+9", std::nullopt},
        {"the Indian Ocean", -30, 80, "", "Etc/GMT-5", std::nullopt},
        {"Greenwich's meridian at sea", -40, 3, "", "Etc/GMT", std::nullopt},
    };
    for (const auto& [what, latitude, longitude, name, zone, country] : cases) {
        SCOPED_TRACE(what);
        const auto placemark = offlinePlacemark(latitude, longitude, cities, loaded.value());
        ASSERT_TRUE(placemark.has_value());
        EXPECT_EQ(joinedPlaceName({placemark->locality, placemark->administrativeArea, placemark->country}), name);
        EXPECT_EQ(placemark->timeZoneIdentifier, zone);
        EXPECT_EQ(placemark->isoCountryCode, country);
        EXPECT_EQ(placemark->latitude, latitude);
    }
    // Without cities only the agency's areas are known; elsewhere nothing is said.
    const WorldCityTable unreadable;
    EXPECT_EQ(offlinePlacemark(26.2124, 127.6809, unreadable, loaded.value())->timeZoneIdentifier, "Asia/Tokyo");
    EXPECT_FALSE(offlinePlacemark(59.33, 18.07, unreadable, loaded.value()).has_value());
}

} // namespace jmaforecast_area_test
} // namespace quillfen
