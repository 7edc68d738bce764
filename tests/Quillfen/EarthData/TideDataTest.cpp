/*
 * Checks how tide forecasts are made, from plain records up to a client that picks between two
 * providers. Hand-built level series drive the shared rules for events, trend and nearest station;
 * fixed-width and HTML text drive the JMA parsers, and JSON drives the NOAA one. The last test
 * runs both services over real HTTP against a loopback peer whose handler answers by request
 * target. Expected values depend on fixed instants passed in as now, so the computer's clock plays
 * no part in them.
 */
#include "EarthDataTestModel.h"

#include "Quillfen/EarthData/NOAATideClient.h"
#include "Quillfen/EarthData/RegionalTideClient.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace quillfen {
namespace tidedatatest {

const Date hourZero = Date::fromUnix(1714564800); // 2024-05-01 12:00 UTC

// Builds hourly samples: level i is dated first plus i hours, so tests can name a sample's time as
// hourZero + 3600 * i. An empty list gives an empty series.
std::vector<TideSample> series(const std::vector<double>& levels, Date first = hourZero)
{
    std::vector<TideSample> samples;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        samples.push_back({first + 3600.0 * static_cast<double>(i), levels[i]});
    }
    return samples;
}

TEST(TideRecords, DerivedEventsAndTheFinishingRules)
{
    // One second before the first sample, so that the whole series counts as future and the time
    // filter drops nothing.
    const Date before = hourZero - 1;
    // The two equal levels form a flat top. It must give one high, dated at the first sample of
    // the plateau (index 1, hourZero + 3600), not one per sample and not none.
    auto events = derivedTideEvents(series({1.0, 1.2, 1.2, 1.0}), before);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0], (TideEvent{TideEventKind::high, hourZero + 3600, 1.2}));
    events = derivedTideEvents(series({1.0, 0.8, 0.8, 1.0}), before);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, TideEventKind::low);
    // The peak itself is dated hourZero + 3600, the same instant as now, so the comparison has to
    // be strict.
    EXPECT_TRUE(derivedTideEvents(series({1.0, 1.2, 1.0}), hourZero + 3600).empty()) << "at now is not after now";
    EXPECT_TRUE(derivedTideEvents(series({1.0, 1.1, 1.2}), before).empty()) << "the last sample is never an event";

    struct Case {
        const char* name;
        std::vector<double> levels;
        Date now;
        double current;
        TideTrend trend;
    };
    // The current level comes from the sample nearest to now, and the trend from the step to the
    // sample after it. At hourZero + 1800 the first two samples are equally near: 1.0 is taken,
    // and the next level 0.9 makes it falling. After the last sample there is no next one, hence
    // steady. The threshold rows start at 0.0 so that the difference is the literal itself, with
    // no rounding from a subtraction such as 1.005 - 1.0.
    const Case cases[] = {
        {"now before every sample", {1.0, 1.1, 1.2}, hourZero - 7200, 1.0, TideTrend::rising},
        {"now after every sample", {1.0, 1.1, 1.2}, hourZero + 86400, 1.2, TideTrend::steady},
        {"halfway takes the earlier", {1.0, 0.9, 0.8}, hourZero + 1800, 1.0, TideTrend::falling},
        {"exactly +0.005 is steady", {0.0, 0.005, 1.0}, hourZero, 0.0, TideTrend::steady},
        {"exactly -0.005 is steady", {0.0, -0.005, 1.0}, hourZero, 0.0, TideTrend::steady},
        {"0.0051 rises", {0.0, 0.0051, 1.0}, hourZero, 0.0, TideTrend::rising},
    };
    for (const Case& c : cases) {
        const auto forecast = finishTideForecast("P", "S", "D", series(c.levels), {}, c.now);
        ASSERT_TRUE(forecast) << c.name;
        EXPECT_DOUBLE_EQ(forecast.value().currentLevelMeters, c.current) << c.name;
        EXPECT_EQ(forecast.value().trend, c.trend) << c.name;
    }
    // Two samples are refused while the three-sample series above pass, so three is the least a
    // forecast can be made from.
    const auto tooFew = finishTideForecast("P", "S", "D", series({1.0, 1.1}), {}, hourZero);
    ASSERT_FALSE(tooFew);
    EXPECT_EQ(tooFew.error().description(), "The official tide data could not be read.");
    // The list of events is cut to six. These seven are identical and dated exactly at now, which
    // also shows that finishing neither merges equal events nor applies the strict time filter to
    // events handed to it.
    std::vector<TideEvent> seven(7, TideEvent{TideEventKind::low, hourZero, 0});
    EXPECT_EQ(finishTideForecast("P", "S", "D", series({1, 2, 3}), seven, hourZero).value().events.size(), 6U);

    // The raw value is the text "High tide", not the enumerator's name, so renaming the enumerator
    // must leave that text alone.
    EXPECT_FALSE(tideEventKindFromRawValue("high"));
    EXPECT_EQ(tideEventKindFromRawValue("High tide"), TideEventKind::high);
}

// The smallest type the station search accepts: it needs a latitude and a longitude in degrees and
// nothing else, so one search can serve different station types.
struct Station {
    double latitude;
    double longitude;
};

TEST(TideRecords, NearestStationWithin200Kilometres)
{
    // 200 km along a meridian is 200 / 6371 radians.
    const double twoHundredKm = 200.0 / 6371.0 * 180.0 / M_PI;
    // About 1.7986 degrees of latitude. The limit is inclusive: a station at exactly 200 km still
    // counts.
    EXPECT_EQ(nearestStationIndex(std::vector<Station>{{twoHundredKm, 0}}, 0, 0), 0U);
    // The factor adds 200 km * 0.000005, which is one metre, and that is enough to be out of
    // range.
    EXPECT_FALSE(nearestStationIndex(std::vector<Station>{{twoHundredKm * 1.000005, 0}}, 0, 0));
    EXPECT_EQ(nearestStationIndex(std::vector<Station>{{1, 0}, {-1, 0}}, 0, 0), 0U) << "the first of equals";
    // The first station is about 157 km away and so within range, yet the later one at distance
    // zero wins: the search must not stop at the first match.
    EXPECT_EQ(nearestStationIndex(std::vector<Station>{{1, 1}, {0, 0}}, 0, 0), 1U);
    // The two points lie on either side of the 180th meridian, 0.2 degrees apart. The distance
    // must follow the short way round, not the 359.8 degrees that plain subtraction gives.
    EXPECT_NEAR(haversineKilometres(0, 179.9, 0, -179.9), 22.24, 0.01);
    EXPECT_FALSE(nearestStationIndex(std::vector<Station>{}, 0, 0));
}

// One day line of a JMA yearly table: 24 hourly levels, the date, four high and four low waters.
std::string tableLine(int year, int month, int day, const std::vector<int>& hourly,
    std::vector<std::pair<int, int>> highs = {}, std::vector<std::pair<int, int>> lows = {})
{
    std::string line;
    char buffer[16];
    for (int h = 0; h < 24; ++h) {
        // The index wraps, so a one-element list fills the whole day with one level; the list must
        // not be empty, as the modulo would then divide by zero. Levels must lie between -99 and
        // 999, because a wider number would push all later columns out of place.
        std::snprintf(buffer, sizeof buffer, "%3d", hourly[static_cast<std::size_t>(h) % hourly.size()]);
        line += buffer;
    }
    // Month and day are padded with a blank, not a zero: 1 May 2024 becomes "24 5 1TK". With the
    // 72 bytes of levels before it this makes 80 bytes.
    std::snprintf(buffer, sizeof buffer, "%2d%2d%2dTK", year % 100, month, day);
    line += buffer;
    // The lists are walked through pointers because resize has to change the parameters
    // themselves; they were passed by value, so the caller's lists stay as they are.
    for (auto* waters : {&highs, &lows}) {
        // Unused slots are filled with time 9999 and level 999, which keeps the line at its full
        // length. A high water {930, 180} is written "0930180" and a low water {400, 20} "0400
        // 20", so eight slots of 7 bytes add the last 56.
        waters->resize(4, {9999, 999});
        for (const auto& [time, level] : *waters) {
            std::snprintf(buffer, sizeof buffer, "%04d%3d", time, level);
            line += buffer;
        }
    }
    return line; // 136 bytes
}

TEST(JMATides, TableColumnsDatumAndWindow)
{
    // 2024-05-01 12:00 in Tokyo.
    const Date noon = Date::fromUnix(1714532400);
    // The last number is the chart datum's depth below mean sea level in centimetres. Table levels
    // are measured from that datum, so it is subtracted from them: 95 - 120 = -25 cm, or -0.25 m.
    JMATideStation withDatum{"TK", "Tokyo", 35.65, 139.77, 120.0};
    std::string table;
    for (int day = 1; day <= 5; ++day) {
        table += tableLine(2024, 5, day, {95}, {{930, 180}, {2200, 170}}, {{400, 20}}) + "\r\n";
    }
    // One byte short of a full line, and ended by a bare newline where the other lines use a
    // carriage return too. Neither may make the whole table fail.
    table += tableLine(2024, 5, 6, {95}).substr(0, 135) + "\n";
    const auto forecast = JMATideService::parseTideTable(table, withDatum, noon);
    ASSERT_TRUE(forecast) << forecast.error().description();
    // The count is 15 hours on 1 May (09:00 to 23:00), 24 on each of the next two days and 13 on 4
    // May (00:00 to 12:00).
    EXPECT_EQ(forecast.value().samples.size(), 76U) << "09:00 to 12:00 three days later, both ends counted";
    EXPECT_DOUBLE_EQ(forecast.value().currentLevelMeters, -0.25);
    EXPECT_EQ(forecast.value().datumDescription, "relative to mean sea level");
    EXPECT_EQ(forecast.value().providerName, "Japan Meteorological Agency (JMA)");
    // Nine waters fall between now and the end of the window, and the cut leaves six. The high at
    // 09:30 on 1 May is inside the window but already past, so the first event is the one at
    // 22:00, with 170 - 120 = 50 cm.
    ASSERT_EQ(forecast.value().events.size(), 6U);
    EXPECT_EQ(forecast.value().events[0], (TideEvent{TideEventKind::high, noon + 10 * 3600, 0.5}));
    EXPECT_EQ(forecast.value().events[1].date, noon + 16 * 3600) << "the next day's 04:00 low water";

    // Without a datum the centimetres are just turned into metres, 95 to 0.95, and the description
    // has to change with them so that the number isn't read as a height above mean sea level.
    JMATideStation noDatum = withDatum;
    noDatum.chartDatumBelowMSLCentimeters.reset();
    const auto relative = JMATideService::parseTideTable(table, noDatum, noon);
    EXPECT_DOUBLE_EQ(relative.value().currentLevelMeters, 0.95);
    EXPECT_EQ(relative.value().datumDescription, "relative to local chart datum");

    // New Year's Eve at 23:30: only 21:00 to 23:00 of this year's file lie in the window.
    const Date newYearsEve = Date::fromUnix(1735655400); // 2024-12-31 23:30 Tokyo
    // Twenty-four distinct levels, 100 plus the hour, so the level found tells which column was
    // read: 1.23 can come from 23:00 alone. The two highs are given out of time order; 12:00 is
    // past at 23:30 and 23:45 is still to come, which leaves one event.
    const std::string december = tableLine(2024, 12, 31,
        {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
            122, 123},
        {{2345, 150}, {1200, 140}});
    const auto lastDay = JMATideService::parseTideTable(december, noDatum, newYearsEve);
    ASSERT_TRUE(lastDay);
    // Three samples are just enough for a forecast, so the last half hour of the year still works
    // from a single yearly file.
    EXPECT_EQ(lastDay.value().samples.size(), 3U);
    EXPECT_DOUBLE_EQ(lastDay.value().currentLevelMeters, 1.23);
    // The current sample is also the last one, so there is no later level to compare with.
    EXPECT_EQ(lastDay.value().trend, TideTrend::steady);
    ASSERT_EQ(lastDay.value().events.size(), 1U);
    EXPECT_EQ(JMATideService::japanYear(newYearsEve), 2024);
    // Half past midnight in Tokyo, while it is still 15:30 on 31 December in UTC. The year has to
    // be taken in Japan's time.
    EXPECT_EQ(JMATideService::japanYear(newYearsEve + 3600), 2025);

    // The table's one line is too short to read, so no sample is left and the result is an error,
    // not an empty forecast.
    EXPECT_FALSE(JMATideService::parseTideTable(december.substr(0, 135), noDatum, newYearsEve));
}

TEST(JMATides, StationRowsReadDegreesAndMinutes)
{
    // The first row is spread over several lines, has blanks round its code and an attribute on
    // its link, all of which must be tolerated. The second has a latitude without degree and
    // minute signs and is dropped whole. The third has "-" for its datum, which costs it the datum
    // but not its place.
    const std::string page = R"(<table>
<tr class="mtx"><td>1</td>
 <td> TK </td><td><a href="x">東京</a></td>
 <td>35°39'</td><td>139°46'</td><td>120.5</td></tr>
<tr class="mtx"><td>2</td><td>QQ</td><td><a>Nowhere</a></td><td>35</td><td>139°46'</td><td>1</td></tr>
<tr class="mtx"><td>3</td><td>OS</td><td><a>大阪</a></td><td>34°39'</td><td>135°26'</td><td>-</td></tr>
</table>)";
    const auto stations = JMATideService::parseStationTable(page);
    ASSERT_EQ(stations.size(), 2U);
    EXPECT_EQ(stations[0].code, "TK");
    EXPECT_EQ(stations[0].name, "東京");
    // 39 minutes are 39 / 60 = 0.65 of a degree.
    EXPECT_DOUBLE_EQ(stations[0].latitude, 35.65);
    EXPECT_EQ(stations[0].chartDatumBelowMSLCentimeters, 120.5);
    EXPECT_FALSE(stations[1].chartDatumBelowMSLCentimeters);
    EXPECT_TRUE(JMATideService::parseStationTable("<html>no rows</html>").empty());
}

// NOAA writes its hours in UTC: on a computer in New York the hour its clocks skip on 2025-03-09 is an
// hour like any other, and the high water it holds is found.
TEST(NOAATides, PredictionHoursAreUTCWhateverTheComputersZone)
{
    // The 02:00 entry holds the peak, so losing or moving that hour would lose the event. The last
    // entry writes its hour as "4:00" without the leading zero and must be skipped, leaving five
    // samples.
    const std::string body = R"({"predictions":[{"t":"2025-03-09 00:00","v":"1.0"},{"t":"2025-03-09 01:00","v":"1.1"},)"
                             R"({"t":"2025-03-09 02:00","v":"1.4"},{"t":"2025-03-09 03:00","v":"1.2"},)"
                             R"({"t":"2025-03-09 04:00","v":"1.0"},{"t":"2025-03-09 4:00","v":"1.0"}]})";
    const Date midnight = Date::fromUnix(1741478400); // 2025-03-09 00:00 UTC
    for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin"}) {
        // Declared outside the inner block so that the checks run after the zone setting has gone
        // out of scope.
        std::optional<TideForecastResult> made;
        {
            // Changing TZ has no sure effect on the C library's time functions until tzset reads
            // it. It is therefore called once inside the block and once after it, when the
            // temporary value is gone.
            const testing::ScopedEnvironment computer("TZ", std::string(zone));
            ::tzset();
            made.emplace(NOAATideService::makeForecast(body, "The Battery", midnight - 60));
        }
        ::tzset();
        const TideForecastResult& forecast = *made;
        ASSERT_TRUE(forecast) << zone;
        ASSERT_EQ(forecast.value().samples.size(), 5U) << zone << ": every well-formed hour, none twice";
        EXPECT_EQ(forecast.value().samples[2].date, midnight + 7200) << zone;
        ASSERT_EQ(forecast.value().events.size(), 1U) << zone;
        EXPECT_EQ(forecast.value().events[0], (TideEvent{TideEventKind::high, midnight + 7200, 1.4})) << zone;
    }
}

// Both providers against one loopback peer, chosen by the domain test; the inventories are fetched once.
TEST(RegionalTides, ChoosesTheProviderAndCachesTheStationLists)
{
    testing::LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    const Date now = Date::fromUnix(1741649400); // 2025-03-10 23:30 UTC
    // The handler captures this flag by reference, so flipping it later changes what the same peer
    // answers.
    bool inventoryFails = true;
    peer.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        const std::string& target = request.target;
        if (target == "/mdapi/prod/webapi/stations.json?type=tidepredictions") {
            if (inventoryFails) {
                return {503, {}, "busy"};
            }
            return {200, {},
                R"({"count":2,"stations":[{"id":"9414290","name":"San Francisco","lat":37.8063,"lng":-122.4659},{"id":"1","name":"Far","lat":0,"lng":0}]})"};
        }
        if (target.rfind("/api/prod/datagetter?", 0) == 0) {
            // Of the seven entries two can't be read as levels, and the low is then found between
            // neighbours that are not an hour apart: 1.2 at 00:00, -0.152 at 03:00 and 0.1 at
            // 04:00.
            return {200, {},
                R"({"predictions":[{"t":"2025-03-10 22:00","v":"1.0"},{"t":"2025-03-10 23:00","v":"1.3"},{"t":"2025-03-11 00:00","v":"1.2"},{"t":"2025-03-11 01:00","v":""},{"t":"2025-03-11 02:00","v":" 0.4"},{"t":"2025-03-11 03:00","v":"-0.152"},{"t":"2025-03-11 04:00","v":"0.1"}]})"};
        }
        if (target == "/kaiyou/db/tide/suisan/station2025.php") {
            return {200, {},
                R"(<tr class="mtx"><td>1</td><td>TK</td><td><a>Tokyo</a></td><td>35°39'</td><td>139°46'</td><td>120</td>)"};
        }
        if (target == "/kaiyou/data/db/tide/suisan/txt/2025/TK.txt") {
            std::string table;
            // Now is already 08:30 on 11 March in Tokyo, so the days from 10 to 14 March cover the
            // whole forecast window.
            for (int day = 10; day <= 14; ++day) {
                table += tableLine(2025, 3, day, {95}) + "\n";
            }
            return {200, {}, table};
        }
        return {404, {}, "not here"};
    });
    const auto transport = std::make_shared<NetworkHttpTransport>();
    const RegionalTideClient client(std::make_shared<JMATideService>(transport, peer.baseUrl()),
        std::make_shared<NOAATideService>(transport, peer.baseUrl()),
        [](double latitude, double longitude) -> QCoro::Task<bool> {
            co_return latitude > 30 && longitude > 129 && longitude < 146;
        });

    auto failed = testing::waitForTask(client.forecast(37.8, -122.4, now));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, TideLookupError::Kind::badServerResponse);
    // The failed inventory must not be kept: the next call asks again and succeeds.
    inventoryFails = false;
    const auto sanFrancisco = testing::waitForTask(client.forecast(37.8, -122.4, now));
    ASSERT_TRUE(sanFrancisco) << sanFrancisco.error().description();
    EXPECT_EQ(sanFrancisco.value().stationName, "San Francisco");
    EXPECT_EQ(sanFrancisco.value().samples.size(), 5U) << "an empty value and one after a blank are skipped";
    EXPECT_DOUBLE_EQ(sanFrancisco.value().samples[3].levelMeters, -0.152);
    ASSERT_EQ(sanFrancisco.value().events.size(), 1U) << "the 23:00 high is before now";
    EXPECT_EQ(sanFrancisco.value().events[0].kind, TideEventKind::low);
    const auto datagetter = std::find_if(peer.requests().begin(), peer.requests().end(),
        [](const auto& r) { return r.target.rfind("/api/prod/datagetter", 0) == 0; });
    ASSERT_NE(datagetter, peer.requests().end());
    // The dates are UTC days, from the day of now to three days later, in step with the request
    // for times in gmt.
    EXPECT_EQ(datagetter->target,
        "/api/prod/datagetter?product=predictions&application=Zentrova&begin_date=20250310&end_date=20250313"
        "&datum=MLLW&station=9414290&time_zone=gmt&units=metric&interval=60&format=json");

    // The nearest listed station, at 0, 0, is some 5,400 km away, far beyond the 200 km limit.
    const auto nowhere = testing::waitForTask(client.forecast(-40, -30, now));
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().description(), "No free official tide data is available near this location.");

    const auto tokyo = testing::waitForTask(client.forecast(35.6, 139.8, now));
    ASSERT_TRUE(tokyo) << tokyo.error().description();
    EXPECT_EQ(tokyo.value().stationName, "Tokyo");
    // Later forecasts find their stations in the kept lists, whole.
    for (int again = 0; again < 2; ++again) {
        const auto tokyoAgain = testing::waitForTask(client.forecast(35.6, 139.8, now));
        const auto sanFranciscoAgain = testing::waitForTask(client.forecast(37.8, -122.4, now));
        ASSERT_TRUE(tokyoAgain && sanFranciscoAgain);
        EXPECT_EQ(tokyoAgain.value().stationName, "Tokyo");
        EXPECT_EQ(sanFranciscoAgain.value().stationName, "San Francisco");
    }
    // Tokyo, the one station on the JMA page, is more than 800 km from here.
    const auto sapporo = testing::waitForTask(client.forecast(43.06, 141.35, now));
    ASSERT_FALSE(sapporo) << "inside the domain without a JMA station near: no NOAA fallback";
    EXPECT_EQ(sapporo.error().kind, TideLookupError::Kind::service);

    // Counted at the end, after both lists have served several forecasts, including the two that
    // found no station.
    const auto inventories = std::count_if(peer.requests().begin(), peer.requests().end(), [](const auto& r) {
        return r.target.find("stations.json") != std::string::npos || r.target.find("station2025") != std::string::npos;
    });
    EXPECT_EQ(inventories, 3) << "one failed and one good NOAA inventory, one JMA page";
}

} // namespace tidedatatest
} // namespace quillfen
