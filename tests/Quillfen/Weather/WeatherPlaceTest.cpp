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

// Without a reverse geocoder of its own, a fix at Naha is named by the agency's forecast area the
// program ships and takes Japan's zone, whatever the computer's zone (Japan has one city in the
// time-zone database, 1,550 km away).
TEST(OneShotLocationProviderTest, AFixInTheAgencysAreasIsNamedByItsAreaInJapansZone)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    const auto geoclue = startGeoClue(bus, R"({"latitude": 26.2124, "longitude": 127.6809})");
    const testing::ScopedEnvironment zone("TZ", "UTC");
    OneShotLocationProvider provider(
        bus.address(), {}, JMAForecastAreaStore::ofFile(QUILLFEN_SOURCE_DIR + "/resources/JMAForecastAreas.json"));
    const auto found = waitForTask(provider.requestLocation());
    ASSERT_TRUE(found.ok()) << found.error().message();
    EXPECT_EQ(found.value(),
        (WeatherLocation{"Central and Southern Main Island, Japan", 26.2124, 127.6809, "Asia/Tokyo", "JP"}));
}

// Without a reverse geocoder of its own, fixes outside Japan are named by their own country's city in
// its zone, and one at sea off Kyushu takes Japan's zone, whatever the computer's zone.
TEST(OneShotLocationProviderTest, AFixOutsideJapanTakesItsOwnCountrysZone)
{
    const testing::ScopedEnvironment zone("TZ", "Europe/Tallinn");
    const auto areas = JMAForecastAreaStore::ofFile(QUILLFEN_SOURCE_DIR + "/resources/JMAForecastAreas.json");
    const std::vector<WeatherLocation> places{
        {"Stockholm, Sweden", 59.3293, 18.0686, "Europe/Stockholm", "SE"},
        {"Oslo, Norway", 59.9139, 10.7522, "Europe/Oslo", "NO"},
        {"Reykjavik, Iceland", 64.1466, -21.9426, "Atlantic/Reykjavik", "IS"},
        {"Copenhagen, Denmark", 55.6761, 12.5683, "Europe/Copenhagen", "DK"},
        {"Amsterdam, Netherlands", 52.3676, 4.9041, "Europe/Amsterdam", "NL"},
        {"Plain Area of Southern Region, Japan", 31.90, 131.74, "Asia/Tokyo", "JP"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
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
    // The offline reverse geocoder: the nearest city of the time-zone database.
    const ZoneCityTable cities;
    ASSERT_GT(cities.size(), 100u);
    const auto tokyo = cities.nearestCity(35.68, 139.76);
    ASSERT_TRUE(tokyo.has_value());
    EXPECT_EQ(OneShotLocationProvider::namedLocation(35.68, 139.76, tokyo).name, "Tokyo, Japan");
    EXPECT_FALSE(cities.nearestCity(0, -140).has_value());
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

TEST(OpenMeteoGeocodingClientTest, WithoutTheNetworkTheTimeZoneCitiesAnswer)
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
