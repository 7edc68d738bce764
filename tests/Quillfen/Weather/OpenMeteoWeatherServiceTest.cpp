/*
 * Checks how Open-Meteo replies become forecast records and how a client picks between the
 * Japanese agency and the worldwide service. The first tests pass JSON text and a fixed time
 * straight to mapForecast, so no network is involved. The later ones start two loopback HTTP
 * servers, set flags that spoil their answers, and wait for the client's asynchronous result. They
 * also read the servers' request logs, since an untouched log is the proof that a source was not
 * consulted.
 */
#include "Quillfen/Weather/OpenMeteoWeatherService.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Weather/ServerlessWeatherClient.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <utility>

namespace quillfen {
namespace open_meteo_weather_service_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::waitForTask;
using weathertest::at;

using weathertest::openMeteoReply;

TEST(OpenMeteoWeatherServiceTest, ARecordedReplyMapsIntoTheWorldwideRecords)
{
    const Date now = at("2026-12-12T10:30:00Z");
    // Rows start 59 minutes before now: the hour in progress stays.
    const auto result = OpenMeteoWeatherService::mapForecast(openMeteoReply(now - 59 * 60.0, 240, 10), now);
    ASSERT_TRUE(result.ok()) << result.error().message();
    const OpenMeteoForecast& forecast = result.value();
    // The reply carries 240 hourly rows and 10 daily ones, so these sizes show the mapping cutting
    // them to 120 hours and 5 days. With fewer rows supplied, the limits would go untested.
    ASSERT_EQ(forecast.hourly.size(), 120u);
    ASSERT_EQ(forecast.daily.size(), 5u);
    EXPECT_EQ(forecast.hourly[0].date, now - 59 * 60.0);
    EXPECT_EQ(forecast.hourly[0].condition, "Partly Cloudy");
    EXPECT_EQ(forecast.hourly[0].symbolName, "cloud.sun");
    EXPECT_DOUBLE_EQ(forecast.hourly[0].temperatureCelsius, 10.5);
    EXPECT_EQ(forecast.hourly[1].condition, "Rain");
    EXPECT_EQ(forecast.hourly[1].symbolName, "cloud.rain");
    EXPECT_EQ(forecast.hourly[1].precipitationProbability, 45);
    EXPECT_EQ(forecast.hourly[2].precipitationProbability, 0); // null: no chance known
    // Rows that start 61 minutes before now are dropped.
    const auto later = OpenMeteoWeatherService::mapForecast(openMeteoReply(now - 61 * 60.0, 3, 1), now);
    ASSERT_TRUE(later.ok());
    // The three rows start 61 minutes and 1 minute before now, and 59 minutes after it. Only the
    // first has ended, so two remain and the list now begins at now minus 60 seconds.
    ASSERT_EQ(later.value().hourly.size(), 2u);
    EXPECT_EQ(later.value().hourly[0].date, now - 60.0);
    EXPECT_EQ(forecast.daily[0].condition, "Thunderstorms");
    EXPECT_DOUBLE_EQ(forecast.daily[0].lowTemperatureCelsius, 4.5);
    EXPECT_DOUBLE_EQ(forecast.currentTemperatureCelsius, 11.2);
    EXPECT_EQ(forecast.currentCondition, "Cloudy");
    EXPECT_EQ(forecast.attributionURL, OpenMeteoWeatherService::attributionURL);
}

TEST(OpenMeteoWeatherServiceTest, BrokenRepliesFailWithoutAForecast)
{
    const Date now = at("2026-12-12T10:30:00Z");
    const std::string good = openMeteoReply(now, 3, 2);
    // Each text breaks at a different depth: JSON that stops before its end, a top level that is
    // not an object, a string where the current temperature belongs, a string where the hourly
    // times belong, and no hourly block at all.
    const std::vector<std::string> broken{good.substr(0, good.size() - 20), "[]",
        R"({"current":{"temperature_2m":"warm","weather_code":3},"hourly":{},"daily":{}})",
        R"({"current":{"temperature_2m":1,"weather_code":3},"hourly":{"time":"soon"},"daily":{}})",
        R"({"current":{"temperature_2m":1,"weather_code":3},"daily":{}})"};
    for (const auto& text : broken) {
        const auto result = OpenMeteoWeatherService::mapForecast(text, now);
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_EQ(result.error().kind, WeatherError::Kind::decoding);
    }
}

TEST(OpenMeteoWeatherServiceTest, TemperaturesNoAirCanHaveAreRefusedLikeMalformedOnes)
{
    const Date now = at("2026-12-12T10:30:00Z");
    nlohmann::json reply = nlohmann::json::parse(openMeteoReply(now, 3, 2));
    // 1e308 is still a finite double, so it survives dump and parse as a number. Infinity would be
    // written as null by this JSON library and would test a different path.
    reply["hourly"]["temperature_2m"][1] = 1e308;
    reply["daily"]["temperature_2m_max"][0] = -1e308;
    const auto mapped = OpenMeteoWeatherService::mapForecast(reply.dump(), now);
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(mapped.value().hourly.size(), 2u) << "the hour of 1e308 °C is left out";
    // One bad value costs its own row and not the whole reply: three hours become two, and two
    // days become one.
    EXPECT_EQ(mapped.value().daily.size(), 1u);
    for (const auto& hour : mapped.value().hourly) {
        EXPECT_LT(hour.temperatureCelsius, 100);
    }

    // There is a single current temperature and no other row to fall back on, so the same value
    // here fails the whole reply.
    reply["current"]["temperature_2m"] = 1e308;
    const auto current = OpenMeteoWeatherService::mapForecast(reply.dump(), now);
    ASSERT_FALSE(current.ok());
    EXPECT_EQ(current.error().kind, WeatherError::Kind::decoding);
}

// Both services on loopback: the agency's Tokyo documents and a worldwide forecast.
class ForecastServicePeers {
public:
    // The handlers capture this and read the flags when a request arrives, so a test may set a
    // flag after construction. The object has to stay at its address while the servers can still
    // call back.
    ForecastServicePeers()
    {
        jma.setHandler([this](const RecordedHttpRequest& request) -> PeerResponse {
            if (jmaBusy) {
                return {503, {}, "busy"};
            }
            // Any other agency path gets a 404, so a Tokyo forecast has to succeed from this
            // document alone.
            if (request.target == "/bosai/forecast/data/forecast/130000.json") {
                return cutInTransit(PeerResponse{200, {}, weathertest::fixture("office-forecast-130000.json")});
            }
            return {404, {}, "{}"};
        });
        worldwide.setHandler([this](const RecordedHttpRequest&) -> PeerResponse {
            // The rows start at the shared clock's time, so none counts as past. Seven days are
            // sent, more than the five the mapping keeps.
            return cutInTransit(PeerResponse{200, {}, openMeteoReply(clock->now(), 48, 7)});
        });
    }

    // Each call builds a new transport and area store, and the same store goes to both the agency
    // client and the router. The base URLs point at this object's servers, so it must outlive the
    // client.
    ServerlessWeatherClient client(const std::string& areas = weathertest::fixturePath("JMAForecastAreas.json"))
    {
        auto transport = std::make_shared<NetworkHttpTransport>();
        const auto store = JMAForecastAreaStore::ofFile(areas);
        return ServerlessWeatherClient(std::make_shared<JMAForecastClient>(transport, jma.baseUrl(), store),
            std::make_shared<OpenMeteoWeatherService>(transport, worldwide.baseUrl(), clock), store);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at("2026-12-12T10:00:00Z"));
    // The answer as framed (chunked or with its length), cut half way when `cut` is set.
    PeerResponse cutInTransit(PeerResponse response) const
    {
        response.chunked = chunked;
        if (cut) {
            // Only the body is shortened, with the half rounded down. The busy and 404 answers
            // bypass this function and arrive whole.
            response.cutAfterBodyBytes = response.body.size() / 2;
        }
        return response;
    }

    LoopbackHttpPeer jma;
    LoopbackHttpPeer worldwide;
    bool jmaBusy = false;
    bool cut = false;
    bool chunked = false;
};

TEST(ServerlessWeatherClientTest, GeometryAloneChoosesTheSource)
{
    ForecastServicePeers peers;
    const auto client = peers.client();
    const auto tokyo = waitForTask(client.forecast(35.2, 139.2));
    ASSERT_TRUE(tokyo.ok()) << tokyo.error().message();
    EXPECT_TRUE(tokyo.value().isJMA());
    const auto offshore = waitForTask(client.forecast(35.5, 138.96));
    ASSERT_TRUE(offshore.ok());
    EXPECT_TRUE(offshore.value().isJMA());

    const auto paris = waitForTask(client.forecast(48.8566, 2.3522));
    ASSERT_TRUE(paris.ok()) << paris.error().message();
    ASSERT_NE(paris.value().openMeteoForecast(), nullptr);
    EXPECT_EQ(paris.value().openMeteoForecast()->daily.size(), 5u);
    // One request in total also proves that the two earlier agency lookups sent nothing here.
    ASSERT_EQ(peers.worldwide.requests().size(), 1u);
    const std::string& target = peers.worldwide.requests()[0].target;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(target.rfind("/v1/forecast?latitude=48.8566&longitude=2.3522&", 0), 0u) << target;
    EXPECT_NE(target.find("timeformat=unixtime"), std::string::npos);
}

TEST(ServerlessWeatherClientTest, FailuresAreNotPaperedOverByTheOtherSource)
{
    ForecastServicePeers peers;
    peers.jmaBusy = true;
    EXPECT_TRUE(waitForTask(peers.client().forecast(35.2, 139.2)).error().is(WeatherURLError::badServerResponse));
    // An empty log shows that the 503 was reported without a second try at the worldwide service.
    EXPECT_TRUE(peers.worldwide.requests().empty());
}

// A forecast whose answer is cut in transit, of either source and however it is framed, is refused as a
// lost connection; it is never read from the part that came.
TEST(ServerlessWeatherClientTest, AForecastCutInTransitIsALostConnection)
{
    ForecastServicePeers peers;
    peers.cut = true;
    for (const bool chunked : {false, true}) {
        peers.chunked = chunked;
        // The first element spells out std::pair so that the type of the list can be deduced; the
        // second can then use bare braces.
        for (const auto& [latitude, longitude] : {std::pair{35.2, 139.2}, {48.8566, 2.3522}}) {
            SCOPED_TRACE(std::string(chunked ? "chunked, " : "stated length, ") + std::to_string(latitude));
            const auto result = waitForTask(peers.client().forecast(latitude, longitude));
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, WeatherError::Kind::transport);
            EXPECT_EQ(result.error().transport.kind, HttpError::Kind::connectionFailed);
            EXPECT_EQ(result.error().transport.message, "The network connection was lost.");
        }
    }
    // Both logs must have entries, otherwise the failures above could have come from a client that
    // never reached a server.
    EXPECT_FALSE(peers.jma.requests().empty());
    EXPECT_FALSE(peers.worldwide.requests().empty());
}

// The area list ships with the program: without it, or with a damaged one, no place is routed, and
// neither source is asked (it used to send Tokyo to the worldwide forecast).
TEST(ServerlessWeatherClientTest, WithoutAReadableAreaFileNoPlaceGetsAForecast)
{
    ForecastServicePeers peers;
    testing::TemporaryDirectory folder;
    // This text parses as JSON, so the refusal has to come from what the record holds. The file
    // missing.json is deliberately never written.
    testing::writeFile(folder.file("damaged.json"), R"([{"code":"130010","officeCode":"130000"}])");
    for (const auto& [file, missing] : {std::pair{"missing.json", true}, {"damaged.json", false}}) {
        for (const auto& [latitude, longitude] : {std::pair{35.68, 139.76}, {48.8566, 2.3522}}) {
            const auto result = waitForTask(peers.client(folder.file(file)).forecast(latitude, longitude));
            ASSERT_FALSE(result.ok()) << file << " " << latitude;
            // The two checks mirror each other: an absent file must give areaMapUnavailable and
            // not a decoding error, and a damaged one the reverse.
            EXPECT_EQ(result.error().is(WeatherServiceError::areaMapUnavailable), missing) << file << " " << latitude;
            EXPECT_EQ(result.error().kind == WeatherError::Kind::decoding, !missing) << file << " " << latitude;
        }
    }
    EXPECT_TRUE(peers.jma.requests().empty());
    EXPECT_TRUE(peers.worldwide.requests().empty());
}

} // namespace open_meteo_weather_service_test
} // namespace quillfen
