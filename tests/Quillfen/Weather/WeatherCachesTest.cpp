/*
 * Checks how long two weather sources reuse an answer, and which errors they give, with clocks
 * that move when a test sets them. The forecast cache gets its data from scripted coroutines that
 * stay suspended until the test opens a gate, so a test decides what happens while a fetch is
 * pending. The warning client instead talks real HTTP to a loopback peer, whose reply a test can
 * swap between requests. Expiry is tested just below and exactly at the limit, by counting started
 * fetches or received requests.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Weather/HourlyWeatherForecastCache.h"
#include "Quillfen/Weather/WeatherWarningClient.h"
#include "tests/Quillfen/Weather/WeatherTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quillfen {
namespace weather_caches_test {

using testing::LoopbackHttpPeer;
using testing::PeerResponse;
using testing::RecordedHttpRequest;
using testing::waitForTask;
using weathertest::at;

// Fetches that wait until the test opens the gate (a clock of their own), one result per place.
class ScriptedFetches {
public:
    // The returned callable keeps a pointer to this object, so the tests declare the object before
    // the cache that holds the callable, and it is destroyed after it.
    HourlyWeatherForecastCache::Fetch fetch()
    {
        return
            [this](double latitude, double, CancellationToken token) -> QCoro::Task<WeatherResult<OpenMeteoForecast>> {
                // Counted ahead of the wait, so a fetch that is later cancelled or fails counts
                // too.
                ++started;
                const std::string place = weatherCoordinateText(latitude);
                const bool opened = co_await gate.sleep(std::chrono::seconds(1), token);
                if (!opened || token.isCancelled()) {
                    co_return Failure(WeatherError::cancelled());
                }
                // Looked up after the gate opens, so a test may mark a place as failing while its
                // fetch is already waiting.
                if (failing.contains(place)) {
                    co_return Failure(WeatherError::of(WeatherURLError::badServerResponse));
                }
                OpenMeteoForecast forecast;
                // The count makes results of different fetches unequal: a first fetch ending in
                // "#1" can't be mistaken for a refetch ending in "#2". It is read when the fetch
                // ends, not when it starts.
                forecast.currentCondition = place + "#" + std::to_string(started);
                co_return forecast;
            };
    }
    // Lets every waiting fetch end.
    void release() { gate.advance(std::chrono::seconds(1)); }

    // Separate from the clock given to the cache, so opening the gate does not age stored
    // forecasts.
    ManualClock gate;
    int started = 0;
    std::set<std::string> failing;
};

TEST(HourlyWeatherForecastCacheTest, RequestsForOnePlaceShareOneFetchAndItsResultForThreeHours)
{
    testing::ensureCoreApplication();
    auto clock = std::make_shared<ManualClock>();
    ScriptedFetches fetches;
    HourlyWeatherForecastCache cache(clock, fetches.fetch());
    // Both requests are made before the gate opens, so the second one meets a fetch still in
    // progress, not a stored result.
    auto first = cache.forecast(35.0, 139.0);
    auto second = cache.forecast(35, 139.0); // the same key
    fetches.release();
    const auto a = waitForTask(std::move(first));
    const auto b = waitForTask(std::move(second));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value(), b.value());
    EXPECT_EQ(fetches.started, 1);

    // Every reuse answers the fetched forecast: a reuse must not take it out of the cache for the next.
    for (const double later : {0.0, 5'000.0, 5'799.0}) {
        // The steps add up: 0, then 5,000, then 10,799 s after the fetch, one second short of
        // three hours (10,800 s). Nothing opens the gate in this loop, so the answers have to come
        // from the cache.
        clock->setNow(clock->now() + later);
        const auto reused = waitForTask(cache.forecast(35.0, 139.0));
        ASSERT_TRUE(reused.ok());
        EXPECT_EQ(reused.value(), a.value()) << "at " << later << " s";
    }
    EXPECT_EQ(fetches.started, 1);
    // Now exactly 10,800 s old, which already counts as stale. The age runs from the fetch: had
    // the reuses renewed it, no second fetch would start here.
    clock->setNow(clock->now() + 1.0);
    auto stale = cache.forecast(35.0, 139.0);
    fetches.release();
    EXPECT_TRUE(waitForTask(std::move(stale)).ok());
    EXPECT_EQ(fetches.started, 2);
    // Doubles near 139 lie about 2.8e-14 apart, so adding 1e-13 gives a different number. A key
    // rounded to fewer digits would merge the two places and leave the count at 2.
    auto nearby = cache.forecast(35.0, 139.0 + 1e-13); // another key
    fetches.release();
    EXPECT_TRUE(waitForTask(std::move(nearby)).ok());
    EXPECT_EQ(fetches.started, 3);
}

TEST(HourlyWeatherForecastCacheTest, AnotherPlaceCancelsTheObsoleteFetchAndFailuresAreNotKept)
{
    testing::ensureCoreApplication();
    auto clock = std::make_shared<ManualClock>();
    ScriptedFetches fetches;
    HourlyWeatherForecastCache cache(clock, fetches.fetch());
    auto remembered = cache.forecast(1.0, 1.0);
    fetches.release();
    ASSERT_TRUE(waitForTask(std::move(remembered)).ok());

    auto placeA = cache.forecast(2.0, 2.0);
    auto placeB = cache.forecast(3.0, 3.0);
    // Awaited while the gate is still shut, so this fetch can end by cancellation but not by
    // success.
    const auto a = waitForTask(std::move(placeA));
    ASSERT_FALSE(a.ok());
    EXPECT_TRUE(a.error().isCancellation());
    // Has to match the text made from the latitude 3.0, and be set before the release.
    fetches.failing.insert("3.0");
    fetches.release();
    EXPECT_FALSE(waitForTask(std::move(placeB)).ok());

    // The remembered place is still answered without a fetch.
    const int started = fetches.started;
    EXPECT_TRUE(waitForTask(cache.forecast(1.0, 1.0)).ok());
    EXPECT_EQ(fetches.started, started);
    // Runs while the cache and the fetches still exist, since a fetch that is still running uses
    // them.
    TaskHandle::drain(std::chrono::seconds(2));
}

// The agency's warning document on loopback.
class WarningPeer {
public:
    WarningPeer()
    {
        // The handler reads `reply` at the time of the request, so assigning to it changes the
        // next answer without setting a new handler.
        peer.setHandler([this](const RecordedHttpRequest& request) -> PeerResponse {
            if (request.target == "/bosai/warning/data/warning/130000.json") {
                return reply;
            }
            return {404, {}, "{}"};
        });
    }
    // Each call makes a client with no earlier report, while the clock and the peer stay shared.
    std::unique_ptr<WeatherWarningClient> client(
        const std::string& areas = weathertest::fixturePath("JMAForecastAreas.json"))
    {
        return std::make_unique<WeatherWarningClient>(
            clock, std::make_shared<NetworkHttpTransport>(), peer.baseUrl(), JMAForecastAreaStore::ofFile(areas));
    }
    // 11:00 in Japan, eleven minutes after the 10:49 report time that the tests expect.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at("2026-12-12T02:00:00Z"));
    LoopbackHttpPeer peer;
    PeerResponse reply{200, {}, weathertest::fixture("warning-130000.json")};
};

TEST(WeatherWarningClientTest, TheAreasLiveWarningsInDocumentOrder)
{
    WarningPeer jma;
    const auto client = jma.client();
    const auto report = waitForTask(client->report(35.2, 139.2));
    ASSERT_TRUE(report.ok()) << report.error().message();
    const std::string link = jma.peer.baseUrl() + "/bosai/#area_type=class10s&area_code=130010&pattern=warning";
    // Vectors compare in order, so a reordered list fails too. Code 28 expects the generic title
    // carrying its number.
    const std::vector<IssuedWeatherWarning> expected{{"14", "Thunderstorm advisory", "東京地方", "JMA", link},
        {"15", "Strong wind advisory", "東京地方", "JMA", link},
        {"28", "Weather warning (28)", "東京地方", "JMA", link}};
    EXPECT_EQ(report.value().warnings, expected);
    EXPECT_EQ(report.value().issuedAt, at("2026-12-12T10:49:00+09:00"));
    EXPECT_EQ(report.value().checkedAt, jma.clock->now());

    // Within 300 s the report is reused, whole at every reuse; at 300 s it is fetched again.
    for (const double later : {0.0, 150.0, 149.0}) {
        // Report ages are 0, 150 and 299 s; the single second added after the loop reaches the
        // limit of 300.
        jma.clock->setNow(jma.clock->now() + later);
        const auto reused = waitForTask(client->report(35.2, 139.2));
        ASSERT_TRUE(reused.ok());
        EXPECT_EQ(reused.value().warnings, expected) << "at " << later << " s";
    }
    EXPECT_EQ(jma.peer.requests().size(), 1u);
    jma.clock->setNow(jma.clock->now() + 1.0);
    EXPECT_TRUE(waitForTask(client->report(35.2, 139.2)).ok());
    EXPECT_EQ(jma.peer.requests().size(), 2u);
}

TEST(WeatherWarningClientTest, FailuresMapToTheirErrors)
{
    WarningPeer jma;
    // Both entries carry a status that means nothing is in force, so the result is a success with
    // an empty list, not an error. The clock stands still in this test, so a new client for each
    // reply keeps an earlier report from being reused.
    jma.reply.body = R"({"reportDatetime":"2026-12-12T10:49:00+09:00","areaTypes":[{"areas":[
        {"code":"130010","warnings":[{"code":"00","status":"発表警報・注意報はなし"},{"code":"20","status":"解除"}]}]}]})";
    const auto quiet = waitForTask(jma.client()->report(35.2, 139.2));
    ASSERT_TRUE(quiet.ok());
    EXPECT_TRUE(quiet.value().warnings.empty());

    // The place's area, 130010, is absent here. That must be an error, because an empty list would
    // read as "no warnings".
    jma.reply.body
        = R"({"reportDatetime":"2026-12-12T10:49:00+09:00","areaTypes":[{"areas":[{"code":"130011","warnings":[]}]}]})";
    EXPECT_TRUE(waitForTask(jma.client()->report(35.2, 139.2)).error().is(WeatherServiceError::forecastAreaMissing));
    // The area is present, but its warning has no status, so the document counts as undecodable
    // instead of the entry being skipped.
    jma.reply.body
        = R"({"reportDatetime":"2026-12-12T10:49:00+09:00","areaTypes":[{"areas":[{"code":"130010","warnings":[{"code":"03"}]}]}]})";
    EXPECT_EQ(waitForTask(jma.client()->report(35.2, 139.2)).error().kind, WeatherError::Kind::decoding);
    jma.reply = {503, {}, "busy"};
    EXPECT_TRUE(waitForTask(jma.client()->report(35.2, 139.2)).error().is(WeatherURLError::badServerResponse));

    // Outside the agency's areas there is no alert service here; without the area file no place is placed,
    // and the agency is not asked.
    EXPECT_TRUE(waitForTask(jma.client()->report(48.85, 2.35)).error().is(WeatherURLError::resourceUnavailable));
    testing::TemporaryDirectory folder;
    // Taken just before the last request, so the comparison below covers that request alone.
    const std::size_t asked = jma.peer.requests().size();
    EXPECT_TRUE(waitForTask(jma.client(folder.file("none.json"))->report(35.68, 139.76))
                    .error()
                    .is(WeatherServiceError::areaMapUnavailable));
    EXPECT_EQ(jma.peer.requests().size(), asked);
}

} // namespace weather_caches_test
} // namespace quillfen
