#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/Weather/OneShotLocationProvider.h"
#include "Quillfen/Weather/OpenMeteoGeocodingClient.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"
#include "tests/peers/LoopbackStreamingPeer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace quillfen {
namespace weather_place_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::PrivateBus;
using testing::RecordedHttpRequest;
using testing::Subprocess;
using testing::waitForTask;

// Whether `name` has an owner on the bus at `address`.
bool nameHasOwner(const std::string& address, const std::string& name)
{
    Subprocess probe({"/usr/bin/dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                         "org.freedesktop.DBus.NameHasOwner", "string:" + name},
        {}, true);
    bool owned = false;
    while (auto line = probe.readLine(5s)) {
        owned = owned || line->find("boolean true") != std::string::npos;
    }
    probe.waitForExit(5s);
    return owned;
}

// GeoClue on a private bus standing in for the system bus.
std::unique_ptr<Subprocess> startGeoClue(const PrivateBus& bus, const std::string& parameters)
{
    auto mock = std::make_unique<Subprocess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
            std::string(QUILLFEN_PEERS_DIR) + "/geoclue2_template.py", "-p", parameters},
        std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
    EXPECT_TRUE(testing::waitUntil([&] { return nameHasOwner(bus.address(), "org.freedesktop.GeoClue2"); }, 20s))
        << "the GeoClue peer did not come up";
    return mock;
}

std::optional<WeatherPlacemark> kyotoPlacemark(double, double)
{
    WeatherPlacemark placemark;
    placemark.locality = "Kyoto";
    placemark.administrativeArea = "Kyoto";
    placemark.country = "Japan";
    placemark.timeZoneIdentifier = "Asia/Tokyo";
    placemark.isoCountryCode = "JP";
    return placemark;
}

TEST(OneShotLocationProviderTest, AFixFromGeoClueIsNamedByReverseGeocoding)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    const auto geoclue = startGeoClue(bus, R"({"latitude": 35.0116, "longitude": 135.7681})");
    OneShotLocationProvider provider(bus.address(), kyotoPlacemark);
    auto first = provider.requestLocation();
    // A second request while the first is pending is refused at once.
    const auto second = waitForTask(provider.requestLocation());
    EXPECT_TRUE(second.error().is(LocationRequestError::alreadyInProgress));
    const auto found = waitForTask(std::move(first));
    ASSERT_TRUE(found.ok()) << found.error().message();
    EXPECT_EQ(found.value(), (WeatherLocation{"Kyoto, Japan", 35.0116, 135.7681, "Asia/Tokyo", "JP"}));
}

// Use Current Location without a reverse geocoder of its own: a fix is named by the program's nearest
// city, with its area and country, in that city's own zone, on a computer in a zone none of them is
// in: in India (where the time-zone database has Kolkata alone, 1,650 km from Mumbai) and on either
// side of a border
// (Malmö is 28 km from Copenhagen; Tornio, in Finland, is an hour ahead of Sweden across its river; Kehl
// is 5 km from Strasbourg; Blagoveshchensk, in Russia, an hour ahead of Heihe across the Amur); at sea
// within 500 km of a coast "Current Location" in the zone of the nearest land, farther out in the
// nautical zone of its longitude. In the agency's areas, Japan's zone: at Naha named by its city, at
// Chichijima (900 km from any city) by its forecast area.
TEST(OneShotLocationProviderTest, AFixIsNamedByItsOwnCityInItsOwnZone)
{
    const testing::ScopedEnvironment zone("TZ", "Europe/Tallinn");
    const auto areas = JMAForecastAreaStore::ofFile(QUILLFEN_SOURCE_DIR + "/resources/JMAForecastAreas.json");
    const std::vector<WeatherLocation> places{
        {"Mumbai, Maharashtra, India", 19.0760, 72.8777, "Asia/Kolkata", "IN"},
        {"Malmö, Skåne County, Sweden", 55.6050, 13.0038, "Europe/Stockholm", "SE"},
        {"Chennai, Tamil Nadu, India", 13.0827, 80.2707, "Asia/Kolkata", "IN"},
        {"Stockholm, Stockholm County, Sweden", 59.3293, 18.0686, "Europe/Stockholm", "SE"},
        {"Copenhagen, Capital Region, Denmark", 55.6761, 12.5683, "Europe/Copenhagen", "DK"},
        {"Tornio, Lapland Region, Finland", 65.8480, 24.1460, "Europe/Helsinki", "FI"},
        {"Kehl, Baden-Württemberg, Germany", 48.5725, 7.8150, "Europe/Berlin", "DE"},
        {"Strasbourg, Grand Est, France", 48.5734, 7.7521, "Europe/Paris", "FR"},
        {"Blagoveshchensk, Amur Oblast, Russia", 50.2606, 127.5360, "Asia/Yakutsk", "RU"},
        {"Heihe, Heilongjiang, China", 50.2450, 127.4900, "Asia/Shanghai", "CN"},
        {"Current Location", 18.5, 70.5, "Asia/Kolkata", std::nullopt},
        {"Current Location", 15.0, 65.0, "Etc/GMT-4", std::nullopt},
        {"Miyazaki, Japan", 31.90, 131.74, "Asia/Tokyo", "JP"},
        {"Naha, Okinawa, Japan", 26.2124, 127.6809, "Asia/Tokyo", "JP"},
        {"Ogasawara Islands, Japan", 27.0940, 142.1910, "Asia/Tokyo", "JP"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name + " at " + std::to_string(place.latitude));
        PrivateBus bus;
        ASSERT_TRUE(bus.ok());
        const auto geoclue = startGeoClue(bus,
            "{\"latitude\": " + std::to_string(place.latitude) + ", \"longitude\": " + std::to_string(place.longitude)
                + "}");
        OneShotLocationProvider provider(bus.address(), {}, areas);
        const auto found = waitForTask(provider.requestLocation());
        ASSERT_TRUE(found.ok()) << found.error().message();
        EXPECT_EQ(found.value().name, place.name);
        EXPECT_EQ(found.value().timeZoneIdentifier, place.timeZoneIdentifier);
        EXPECT_EQ(found.value().countryCode, place.countryCode);
        EXPECT_NEAR(found.value().latitude, place.latitude, 1e-4);
        EXPECT_NEAR(found.value().longitude, place.longitude, 1e-4);
    }
}

// A point a few km inside a border, by a town too small for the program's list (under 15,000 people), is
// nearest a city across the border: the computer's own zone tells the side, and the nearest city of it
// within 100 km names the place (Haparanda, an hour behind Tornio across the river; Ivangorod beside
// Narva; Valença beside Tui, an hour apart; Terespol, two hours behind Brest; Attari, 25 km from Lahore
// and half an hour ahead). Without a city of the computer's zone near, or in the city's own zone, the
// nearest city names it, as it does on a computer in another zone (a traveller's).
TEST(OneShotLocationProviderTest, APointBesideABorderIsNamedOnTheComputersSide)
{
    const auto cities = WorldCityTable::load(WorldCityTable::resourcePath());
    ASSERT_TRUE(cities.ok()) << cities.error().message();
    const struct {
        const char* point;
        double latitude;
        double longitude;
        const char* computerZone;
        const char* city;
        const char* zone;
        const char* country;
    } cases[] = {
        {"Haparanda", 65.835, 24.10, "Europe/Stockholm", "Luleå", "Europe/Stockholm", "SE"},
        {"Haparanda", 65.835, 24.10, "Europe/Helsinki", "Tornio", "Europe/Helsinki", "FI"},
        {"Haparanda", 65.835, 24.10, "", "Tornio", "Europe/Helsinki", "FI"},
        {"Ivangorod", 59.37, 28.22, "Europe/Moscow", "Kingisepp", "Europe/Moscow", "RU"},
        {"Valença", 42.02, -8.64, "Europe/Lisbon", "Monção", "Europe/Lisbon", "PT"},
        {"Terespol", 52.07, 23.62, "Europe/Warsaw", "Biała Podlaska", "Europe/Warsaw", "PL"},
        {"Attari", 31.60, 74.61, "Asia/Kolkata", "Amritsar", "Asia/Kolkata", "IN"},
        {"Attari", 31.60, 74.61, "America/New_York", "Lahore", "Asia/Karachi", "PK"},
        {"Narva", 59.38, 28.17, "Europe/Tallinn", "Narva", "Europe/Tallinn", "EE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " on a computer in " + c.computerZone);
        const auto placemark = offlinePlacemark(c.latitude, c.longitude, cities.value(), {}, 500, c.computerZone);
        ASSERT_TRUE(placemark.has_value());
        EXPECT_EQ(placemark->locality, std::optional<std::string>(c.city));
        EXPECT_EQ(placemark->timeZoneIdentifier, std::optional<std::string>(c.zone));
        EXPECT_EQ(placemark->isoCountryCode, std::optional<std::string>(c.country));
        EXPECT_DOUBLE_EQ(placemark->latitude, c.latitude) << "the place is the point's own";
    }
}

TEST(OneShotLocationProviderTest, RefusalAndMissingServiceMapToTheAuthorisationErrors)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    {
        OneShotLocationProvider provider(bus.address());
        const auto missing = waitForTask(provider.requestLocation());
        ASSERT_FALSE(missing.ok());
        EXPECT_TRUE(missing.error().is(LocationRequestError::unavailable));
        EXPECT_EQ(missing.error().message(),
            "The computer’s location is currently unavailable. Enter a place manually instead.");
    }
    const auto geoclue = startGeoClue(bus, R"({"refuse": true})");
    OneShotLocationProvider provider(bus.address());
    const auto refused = waitForTask(provider.requestLocation());
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is(LocationRequestError::permissionDenied));
    EXPECT_NE(refused.error().message().find("the desktop's privacy settings"), std::string::npos);
}

TEST(OneShotLocationProviderTest, AFixWithoutAPlacemarkIsTheCurrentLocation)
{
    const auto named = OneShotLocationProvider::namedLocation(10.5, -30.25, std::nullopt);
    EXPECT_EQ(named.name, "Current Location");
    EXPECT_EQ(named.timeZoneIdentifier, systemTimeZoneIdentifier());
    EXPECT_FALSE(named.countryCode.has_value());
}

// The program's cities as shipped, and the bounds of what is read as a city list.
TEST(WorldCityTableTest, TheShippedListAndItsBounds)
{
    const auto shipped = WorldCityTable::load(QUILLFEN_SOURCE_DIR + "/resources/cities/WorldCities.tsv");
    ASSERT_TRUE(shipped.ok()) << shipped.error().message();
    const WorldCityTable& cities = shipped.value();
    EXPECT_GT(cities.size(), 10'000u);
    EXPECT_EQ(
        OneShotLocationProvider::namedLocation(35.68, 139.76, cities.nearestCity(35.68, 139.76)).name, "Tokyo, Japan");
    EXPECT_FALSE(cities.nearestCity(0, -140).has_value());
    // A search by name: the most populous of its name, unless a later part names its area or country.
    EXPECT_EQ(cities.city("london")->isoCountryCode, "GB");
    EXPECT_EQ(cities.city("London, Canada")->administrativeArea, "Ontario");
    EXPECT_EQ(cities.city("portland")->timeZoneIdentifier, "America/Los_Angeles");
    EXPECT_EQ(cities.city("Portland, Maine")->timeZoneIdentifier, "America/New_York");
    EXPECT_FALSE(cities.city("Qwzxv").has_value());

    struct Case {
        const char* what;
        std::string text;
        std::string problem; // empty: read
    };
    const std::vector<Case> cases{
        {"a city", "# made by hand\nZ\tEurope/Oslo\nC\tNO\tNorway\nA\t\n59.91\t10.75\t0\t580\tOslo\n", ""},
        {"a city of an unknown zone", "Z\tEurope/Oslo\nC\tNO\tNorway\nA\tOslo\n59.91\t10.75\t1\t580\tOslo\n",
            "line 4: a city of an unknown time zone"},
        {"a latitude past the pole", "Z\tX\nC\tNO\tNorway\nA\tOslo\n91\t10.75\t0\t580\tOslo\n", "line 4: not a city"},
        {"a city before its area", "Z\tX\nC\tNO\tNorway\n59.91\t10.75\t0\t580\tOslo\n",
            "line 3: a city before any area"},
        {"an area before its country", "Z\tX\nA\tOslo\n", "line 2: an area before any country"},
        {"a stray line", "Z\tX\nhello\n", "line 2: not a record of the city list"},
    };
    testing::TemporaryDirectory folder;
    for (const auto& [what, text, problem] : cases) {
        SCOPED_TRACE(what);
        testing::writeFile(folder.file("cities.tsv"), text);
        const auto read = WorldCityTable::load(folder.file("cities.tsv"));
        if (problem.empty()) {
            ASSERT_TRUE(read.ok()) << read.error().message();
            const auto oslo = read.value().nearestCity(59.9, 10.7);
            ASSERT_TRUE(oslo.has_value());
            EXPECT_EQ(oslo->locality, "Oslo");
            EXPECT_FALSE(oslo->administrativeArea.has_value());
            EXPECT_EQ(oslo->country, "Norway");
        } else {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().kind, WeatherError::Kind::decoding);
            EXPECT_EQ(read.error().detail, "cities.tsv: " + problem);
        }
    }
    // Past the size bound nothing is decoded; a folder or a missing file is a file error.
    testing::writeFile(folder.file("huge.tsv"), std::string(WorldCityTable::maximumFileBytes + 1, '#'));
    EXPECT_EQ(WorldCityTable::load(folder.file("huge.tsv")).error().detail, "huge.tsv: more than 8 MiB");
    EXPECT_EQ(WorldCityTable::load(folder.file("absent.tsv")).error().kind, WeatherError::Kind::file);
    EXPECT_EQ(WorldCityTable::load(folder.path()).error().kind, WeatherError::Kind::file);
}

// Open-Meteo's geocoding service on loopback.
class GeocoderPeer {
public:
    GeocoderPeer()
    {
        peer.setHandler([this](const RecordedHttpRequest&) { return reply; });
    }
    OpenMeteoGeocodingClient client()
    {
        return OpenMeteoGeocodingClient(std::make_shared<NetworkHttpTransport>(), peer.baseUrl());
    }
    LoopbackHttpPeer peer;
    PeerResponse reply{200, {}, R"({"generationtime_ms":0.3})"};
};

TEST(OpenMeteoGeocodingClientTest, TheFirstResultBecomesThePlace)
{
    GeocoderPeer geocoder;
    geocoder.reply.body = R"({"results":[{"id":1857910,"name":"Kyoto","latitude":35.02107,"longitude":135.75385,
        "elevation":50.0,"feature_code":"PPLA","country_code":"JP","admin1_id":1857907,"timezone":"Asia/Tokyo",
        "population":1459640,"country_id":1861060,"country":"Japan","admin1":"Kyoto"},
        {"id":2,"name":"Kyoto","latitude":1,"longitude":1,"feature_code":"PPL"}],"generationtime_ms":0.9})";
    const auto kyoto = waitForTask(geocoder.client().location("Kyoto"));
    ASSERT_TRUE(kyoto.ok()) << kyoto.error().message();
    EXPECT_EQ(kyoto.value(), (WeatherLocation{"Kyoto, Japan", 35.02107, 135.75385, "Asia/Tokyo", "JP"}));
    ASSERT_EQ(geocoder.peer.requests().size(), 1u);
    EXPECT_EQ(geocoder.peer.requests()[0].target.rfind("/v1/search?name=Kyoto&count=1&", 0), 0u);

    // A landmark keeps its own name first; an empty region is dropped; no zone or country stays absent.
    geocoder.reply.body = R"({"results":[{"name":"Mount Fuji","latitude":35.36,"longitude":138.73,
        "feature_code":"MT","admin1":""}]})";
    const auto fuji = waitForTask(geocoder.client().location("fuji"));
    ASSERT_TRUE(fuji.ok());
    EXPECT_EQ(fuji.value(), (WeatherLocation{"Mount Fuji", 35.36, 138.73, std::nullopt, std::nullopt}));

    // Nothing to name it by: the query as typed.
    geocoder.reply.body = R"({"results":[{"latitude":1.5,"longitude":2.5}]})";
    EXPECT_EQ(waitForTask(geocoder.client().location("somewhere odd")).value().name, "somewhere odd");
}

TEST(OpenMeteoGeocodingClientTest, NothingFoundAndBrokenRepliesFail)
{
    GeocoderPeer geocoder;
    EXPECT_TRUE(
        waitForTask(geocoder.client().location("Nowhereville")).error().is(WeatherServiceError::locationNotFound));
    geocoder.reply.body = R"({"results":[{"name":"Lost","feature_code":"PPL"}]})";
    EXPECT_TRUE(waitForTask(geocoder.client().location("Lost")).error().is(WeatherServiceError::locationNotFound));
    geocoder.reply.body = R"({"results":[{"name":)";
    EXPECT_EQ(waitForTask(geocoder.client().location("Broken")).error().kind, WeatherError::Kind::decoding);
    geocoder.reply = {500, {}, "{}"};
    EXPECT_TRUE(waitForTask(geocoder.client().location("Paris")).error().is(WeatherURLError::badServerResponse));
}

TEST(OpenMeteoGeocodingClientTest, WithoutTheNetworkTheProgramsCitiesAnswer)
{
    // A port nothing listens on: the connection is refused.
    std::string unreachable;
    {
        LoopbackHttpPeer closed;
        unreachable = closed.baseUrl();
    }
    OpenMeteoGeocodingClient client(std::make_shared<NetworkHttpTransport>(), unreachable);
    const auto tokyo = waitForTask(client.location("tokyo, japan"));
    ASSERT_TRUE(tokyo.ok()) << tokyo.error().message();
    EXPECT_EQ(tokyo.value().name, "Tokyo, Japan");
    EXPECT_EQ(tokyo.value().timeZoneIdentifier, "Asia/Tokyo");
    EXPECT_EQ(tokyo.value().countryCode, "JP");
    EXPECT_NEAR(tokyo.value().latitude, 35.65, 0.1);
    // A city the time-zone database does not list, in its own zone.
    const auto mumbai = waitForTask(client.location("Mumbai"));
    ASSERT_TRUE(mumbai.ok()) << mumbai.error().message();
    EXPECT_EQ(mumbai.value(), (WeatherLocation{"Mumbai, Maharashtra, India", 19.07, 72.88, "Asia/Kolkata", "IN"}));
    const auto unknown = waitForTask(client.location("Qwzxv"));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().kind, WeatherError::Kind::transport);
}

// A geocoder that sends a byte every few hundred milliseconds: the search fails at the services'
// whole-answer limit instead of waiting for as long as the server likes.
TEST(OpenMeteoGeocodingClientTest, ATricklingGeocoderFailsTheSearchAtTheWholeAnswerLimit)
{
    quillfen::testing::LoopbackStreamingPeer trickle(
        {.totalBytes = 1000, .chunkBytes = 1, .interval = std::chrono::milliseconds(300)});
    ASSERT_TRUE(trickle.listening());
    OpenMeteoGeocodingClient client(std::make_shared<NetworkHttpTransport>(), trickle.httpUrl(""));
    setServiceAnswerTimeLimit(std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    const auto found = waitForTask(client.location("Qwzxv Lake"));
    const auto took = std::chrono::steady_clock::now() - start;
    setServiceAnswerTimeLimit({});
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().kind, WeatherError::Kind::transport) << found.error().message();
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(10)) << "the limit, not the server, ended it";
}

} // namespace weather_place_test
} // namespace quillfen
