/*
 * Runs the forecast client against an HTTP server on loopback and checks the forecast it builds,
 * the errors it reports and the requests it sends. A place's coordinates are looked up in an area
 * list file, the office document is fetched for the codes found there, and the point document
 * follows. Most cases set a canned answer for one path before asking, then wait for the task and
 * inspect the result. The server's request log shows what was asked and in which order, so each
 * case makes its own server.
 */
#include "Quillfen/Weather/JMAForecastClient.h"
#include "Quillfen/Weather/ServerlessWeatherClient.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen {
namespace jmaforecast_client_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::waitForTask;
using weathertest::at;
using weathertest::fixture;

// With the fixture area list this place resolves to office 130000 and area 130010, the two codes
// in the paths the peer serves. Moving it into another area would turn the answers into 404s.
constexpr double tokyoLatitude = 35.2;
constexpr double tokyoLongitude = 139.2;

// The agency's data host on loopback: the office and point documents of Tokyo, overridable per path.
class JMAPeer {
public:
    JMAPeer()
    {
        // The handler captures this, so the peer has to stay at the address where it was built. It
        // reads the overrides at each request, which lets a test set them after construction, as
        // long as that happens before the forecast is asked for.
        peer.setHandler([this](const RecordedHttpRequest& request) -> PeerResponse {
            if (const auto found = overrides.find(request.target); found != overrides.end()) {
                return found->second;
            }
            if (request.target == "/bosai/forecast/data/forecast/130000.json") {
                return {200, {}, fixture("office-forecast-130000.json")};
            }
            if (request.target == "/bosai/jmatile/data/wdist/VPFD/130010.json") {
                return {200, {}, fixture("point-forecast-130010.json")};
            }
            return {404, {}, "{}"};
        });
    }

    // Each call makes a new transport and a new area store, so nothing read from the list carries
    // over between clients made here. A test that counts readings builds its store itself.
    JMAForecastClient client(const std::string& areasPath = weathertest::fixturePath("JMAForecastAreas.json"))
    {
        return JMAForecastClient(
            std::make_shared<NetworkHttpTransport>(), peer.baseUrl(), JMAForecastAreaStore::ofFile(areasPath));
    }

    LoopbackHttpPeer peer;
    // Keyed by the exact request target. An entry replaces the fixture for that path and leaves
    // the other document as it is.
    std::map<std::string, PeerResponse> overrides;
};

const char* const officePath = "/bosai/forecast/data/forecast/130000.json";
const char* const pointPath = "/bosai/jmatile/data/wdist/VPFD/130010.json";

TEST(JMAForecastClientTest, OfficeAndPointDocumentsMakeOneForecast)
{
    JMAPeer jma;
    // The client is a temporary that lives until the end of this full expression, so the wait has
    // to be part of the same expression.
    const auto result = waitForTask(jma.client().forecast(tokyoLatitude, tokyoLongitude));
    ASSERT_TRUE(result.ok()) << result.error().message();
    const JMAForecast& forecast = result.value();
    EXPECT_EQ(forecast.areaName, "東京地方");
    EXPECT_EQ(forecast.areaEnglishName, "Tokyo");
    EXPECT_EQ(forecast.publishingOffice, "気象庁");
    EXPECT_EQ(forecast.issuedAt, at("2026-12-12T11:00:00+09:00"));

    // Three short-range days (five codes, three times), then the weekly days not already covered;
    // the weekly day equal to a short-range one leaves the short-range period.
    ASSERT_EQ(forecast.periods.size(), 5u);
    EXPECT_EQ(forecast.periods[0].weatherCode, "101");
    EXPECT_EQ(forecast.periods[1].start, at("2026-12-13T00:00:00+09:00"));
    EXPECT_EQ(forecast.periods[1].weatherCode, "300");
    EXPECT_EQ(forecast.periods[1].weatherText, "雨　夜　くもり");
    // The short-range texts are the agency's Japanese wording, while the two weekly periods after
    // them are expected with English texts.
    EXPECT_EQ(forecast.periods[3].weatherText, "Rain");
    EXPECT_EQ(forecast.periods[4].weatherText, "Thunderstorms");

    // Empty probabilities give no window; the last window lasts six hours.
    const std::vector<JMAPrecipitationPeriod> windows{
        {at("2026-12-13T00:00:00+09:00"), at("2026-12-13T06:00:00+09:00"), 20},
        {at("2026-12-13T06:00:00+09:00"), at("2026-12-13T12:00:00+09:00"), 60},
        {at("2026-12-13T12:00:00+09:00"), at("2026-12-13T18:00:00+09:00"), 40}};
    // Each window ends where the next begins. The last one has no successor, so its end is 12:00
    // plus six hours, 18:00.
    EXPECT_EQ(forecast.precipitationPeriods, windows);

    // Rows without a temperature at their exact time keep their place.
    const std::vector<JMAHourlyPeriod> rows{{at("2026-12-13T00:00:00+09:00"), "くもり", 8.0, 20},
        {at("2026-12-13T03:00:00+09:00"), "雨", 7.0, 20}, {at("2026-12-13T06:00:00+09:00"), "雨", std::nullopt, 60},
        {at("2026-12-13T09:00:00+09:00"), "晴れ", std::nullopt, 60}};
    // A row takes the probability of the window that holds its time, start included and end
    // excluded: 03:00 lies in 00:00–06:00 and gets 20, while 06:00 already belongs to the next
    // window and gets 60.
    EXPECT_EQ(forecast.hourly, rows);

    // The office document comes first and the point document second, with no repeats.
    ASSERT_EQ(jma.peer.requests().size(), 2u);
    EXPECT_EQ(jma.peer.requests()[0].target, officePath);
    EXPECT_EQ(jma.peer.requests()[1].target, pointPath);
}

TEST(JMAForecastClientTest, APointForecastThatCannotBeHadIsDroppedSilently)
{
    // Three ways to have no rows: an HTTP error, JSON that breaks off, and well-formed JSON with
    // empty series. None of them may cost the five office periods.
    for (const PeerResponse& point : {PeerResponse{404, {}, "{}"}, PeerResponse{200, {}, R"({"areaTimeSeries":)"},
             PeerResponse{200, {}, R"({"areaTimeSeries":{"timeDefines":[],"weather":[]},"pointTimeSeries":{}})"}}) {
        JMAPeer jma;
        jma.overrides[pointPath] = point;
        const auto result = waitForTask(jma.client().forecast(tokyoLatitude, tokyoLongitude));
        ASSERT_TRUE(result.ok()) << point.body;
        EXPECT_TRUE(result.value().hourly.empty());
        EXPECT_EQ(result.value().periods.size(), 5u);
    }
}

TEST(JMAForecastClientTest, OfficeFailuresMapToTheirErrors)
{
    // A valid report whose only series holds temperatures, so there is no weather to build a day
    // from.
    const std::string temperatureOnly = R"([{"publishingOffice":"気象庁","reportDatetime":"2026-12-12T11:00:00+09:00",
        "timeSeries":[{"timeDefines":["2026-12-12T09:00:00+09:00"],
        "areas":[{"area":{"name":"東京地方","code":"130010"},"temps":["12"]}]}]}])";
    // Weather texts are present but no weather codes, which counts as a missing area and not as a
    // decoding error.
    const std::string withoutCodes = R"([{"publishingOffice":"気象庁","reportDatetime":"2026-12-12T11:00:00+09:00",
        "timeSeries":[{"timeDefines":["2026-12-12T09:00:00+09:00"],
        "areas":[{"area":{"name":"東京地方","code":"130010"},"weathers":["晴れ"]}]}]}])";
    // The area code is a JSON number here instead of a string.
    const std::string wrongType = R"([{"publishingOffice":"気象庁","reportDatetime":"2026-12-12T11:00:00+09:00",
        "timeSeries":[{"timeDefines":["2026-12-12T09:00:00+09:00"],
        "areas":[{"area":{"name":"東京地方","code":130010},"weathers":["晴れ"]}]}]}])";
    // The series list is empty too, yet the expected error is decoding: the unreadable report date
    // decides the outcome, not the lack of an area.
    const std::string fractionalDate = R"([{"publishingOffice":"気象庁","reportDatetime":"2026-12-12T11:00:00.5+09:00",
        "timeSeries":[]}])";
    const std::string full = fixture("office-forecast-130000.json");

    struct Case {
        PeerResponse office;
        // A predicate, because the cases compare different parts of the error: a specific code,
        // the kind alone, or the transport error nested inside.
        std::function<bool(const WeatherError&)> expected;
        const char* what;
    };
    const std::vector<Case> cases{
        {{503, {}, "busy"}, [](const WeatherError& e) { return e.is(WeatherURLError::badServerResponse); }, "503"},
        {{200, {}, "[]"}, [](const WeatherError& e) { return e.is(WeatherServiceError::forecastAreaMissing); },
            "no report"},
        {{200, {}, temperatureOnly},
            [](const WeatherError& e) { return e.is(WeatherServiceError::forecastAreaMissing); }, "temperature only"},
        {{200, {}, withoutCodes}, [](const WeatherError& e) { return e.is(WeatherServiceError::forecastAreaMissing); },
            "weathers without codes"},
        {{200, {}, full.substr(0, full.size() / 2)},
            [](const WeatherError& e) { return e.kind == WeatherError::Kind::decoding; }, "truncated"},
        {{200, {}, wrongType}, [](const WeatherError& e) { return e.kind == WeatherError::Kind::decoding; },
            "wrong type"},
        {{200, {}, fractionalDate}, [](const WeatherError& e) { return e.kind == WeatherError::Kind::decoding; },
            "fractional seconds"},
        {{200, {}, std::string(JMAForecastClient::maximumDocumentBytes + 1, ' ')},
            [](const WeatherError& e) {
                // The body is one byte over the limit and consists of spaces, which is not valid
                // JSON either. Expecting a transport error shows that the size is refused before
                // any decoding.
                return e.kind == WeatherError::Kind::transport && e.transport.kind == HttpError::Kind::responseTooLarge;
            },
            "huge"},
    };
    for (const auto& testCase : cases) {
        JMAPeer jma;
        jma.overrides[officePath] = testCase.office;
        const auto result = waitForTask(jma.client().forecast(tokyoLatitude, tokyoLongitude));
        ASSERT_FALSE(result.ok()) << testCase.what;
        EXPECT_TRUE(testCase.expected(result.error())) << testCase.what << ": " << result.error().message();
    }
}

// The list is read once for each version of the file: requests in between look places up in the list
// they share; a removed list is the missing one, and a list put back is read again.
TEST(JMAForecastClientTest, TheAreaListIsReadOncePerVersionAndPlacesOutsideJapanAreRefused)
{
    testing::TemporaryDirectory folder;
    const std::string path = folder.file("areas.json");
    std::filesystem::copy_file(weathertest::fixturePath("JMAForecastAreas.json"), path);
    JMAPeer jma;
    const auto store = JMAForecastAreaStore::ofFile(path);
    // Client and store live through the whole test, since the reading count only means something
    // while the same store serves every lookup.
    const JMAForecastClient client(std::make_shared<NetworkHttpTransport>(), jma.peer.baseUrl(), store);
    EXPECT_TRUE(waitForTask(client.forecast(tokyoLatitude, tokyoLongitude)).ok());
    EXPECT_TRUE(waitForTask(client.forecast(tokyoLatitude, tokyoLongitude)).ok());
    EXPECT_TRUE(waitForTask(client.forecast(48.85, 2.35)).error().is(WeatherServiceError::outsideJMAForecastArea));
    // Three lookups, one reading. The refused place was looked up in the shared list as well.
    EXPECT_EQ(store->readings(), 1);

    std::filesystem::remove(path);
    const std::size_t asked = jma.peer.requests().size();
    EXPECT_TRUE(waitForTask(client.forecast(tokyoLatitude, tokyoLongitude))
                    .error()
                    .is(WeatherServiceError::areaMapUnavailable));
    // Without a list there is no office code, so the request count must not move.
    EXPECT_EQ(jma.peer.requests().size(), asked);
    std::filesystem::copy_file(weathertest::fixturePath("JMAForecastAreas.json"), path);
    EXPECT_TRUE(waitForTask(client.forecast(tokyoLatitude, tokyoLongitude)).ok());
    // The lookup with the file gone and the one after its return each add one to the earlier count
    // of 1.
    EXPECT_EQ(store->readings(), 3);
}

TEST(JMAForecastClientTest, CodesOfTheAreaFileStayInsideTheirPath)
{
    testing::TemporaryDirectory folder;
    // One area covers the place asked for, and its codes contain path separators and parent steps.
    testing::writeFile(folder.file("areas.json"), R"([{"code":"x/../../y","officeCode":"../../../private","name":"n",
        "englishName":"n","bounds":[0,0,10000,10000],"rings":[[[0,0],[10000,0],[10000,10000],[0,10000],[0,0]]]}])");
    JMAPeer jma;
    EXPECT_FALSE(waitForTask(jma.client(folder.file("areas.json")).forecast(0.5, 0.5)).ok());
    // The peer has no document for this target and answers 404, so the office step fails and the
    // point document is never asked for.
    ASSERT_EQ(jma.peer.requests().size(), 1u);
    const std::string& target = jma.peer.requests()[0].target;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(target.rfind("/bosai/forecast/data/forecast/", 0), 0u) << target;
    // Pasted in unchanged, the office code would give "/forecast/../../../private", which contains
    // both this sequence and the one checked next.
    EXPECT_EQ(target.find("/../"), std::string::npos) << target;
    EXPECT_EQ(target.find("/private"), std::string::npos) << target;
}

} // namespace jmaforecast_client_test
} // namespace quillfen
