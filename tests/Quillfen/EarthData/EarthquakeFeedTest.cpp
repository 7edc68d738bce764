/*
 * Checks how raw agency answers become earthquake feeds, and how the earthquake and tide clients
 * choose an agency and report failures. The parsing tests hand JSON text straight to the JMA and
 * USGS parsers with a fixed fetch time, so no request is made. The last two tests run the whole
 * path over a loopback server, from coordinates through a domain check to one agency's address and
 * then to a feed or an error. One of them changes a process-wide time limit and has to restore it
 * before it ends.
 */
#include "EarthDataTestModel.h"

#include "Quillfen/EarthData/EarthquakeFeed.h"
#include "Quillfen/EarthData/JMATideClient.h"
#include "Quillfen/EarthData/NOAATideClient.h"
#include "Quillfen/EarthData/RegionalTideClient.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/peers/LoopbackStreamingPeer.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace earthquakefeedtest {

// 10:00 UTC on 1 May 2024. The parsers also measure event times against this moment, so fixture
// times far beyond it would be refused.
const Date fetched = Date::fromUnix(1714557600);

// The content time `ctt` is 13 fixed digits followed by the event id, so id "1" gives
// 20240501100001, the number the detail link must carry. The magnitude is a quoted string here,
// which lets a test pass text such as "M?".
std::string report(const std::string& eid, const std::string& at, const std::string& title = "震源・震度情報",
    const std::string& mag = "4.5", const std::string& cod = "+37.5+137.3-10000/", const std::string& english = "Noto")
{
    return R"({"ctt":"2024050110000)" + eid + R"(","eid":")" + eid + R"(","ttl":")" + title + R"(","at":")" + at
        + R"(","anm":"能登半島沖","en_anm":")" + english + R"(","cod":")" + cod + R"(","mag":")" + mag
        + R"(","maxi":"3","ser":"1"})";
}

std::string list(const std::vector<std::string>& reports)
{
    std::string body = "[";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        body += (i ? "," : "") + reports[i];
    }
    return body + "]";
}

// Parsing a JMA list needs the client's addresses for the detail links but sends nothing, so the
// fake transport has no handler and the domain check is left empty.
RegionalEarthquakeClient client()
{
    return RegionalEarthquakeClient(std::make_shared<FakeHttpTransport>(),
        RegionalEarthquakeClient::Addresses{"https://jma.example", "https://data.jma.example", "https://usgs.example"},
        {});
}

TEST(EarthquakeFeed, JMAReportsAreFilteredDeduplicatedAndOrdered)
{
    // Reports 5, 1 and 6 survive. Report 2 falls by its title and report 4 has no numeric
    // magnitude. Id 3 comes twice, first with an unreadable date and then with a good one, and
    // neither is kept: the first report with an id claims it even when it is itself dropped.
    const auto feed = client().jmaFeed(
        list({
            report("1", "2024-05-01T09:00:00+09:00"),
            report("2", "2024-05-01T10:00:00+09:00", "震度速報"),
            report("3", "not a date"),
            report("3", "2024-05-01T11:00:00+09:00"),
            report("4", "2024-05-01T12:00:00+09:00", "遠地地震に関する情報", "M?"),
            report("5", "2024-05-01T13:00:00+09:00", "震源・震度情報", "5.1", "+37.5+137.3/"),
            report("6", "2024-05-01T08:00:00+09:00", "震源・震度情報", "3.0", "+37.5+137.3-10000/", ""),
        }),
        false, fetched);
    ASSERT_TRUE(feed);
    const auto& events = feed.value().events;
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].id, "5") << "newest first";
    // An incomplete coordinate costs the event its position but not its place in the list, so
    // report 5 is still shown.
    EXPECT_FALSE(events[0].latitude) << "no depth component, no coordinate";
    EXPECT_EQ(events[1].id, "1");
    EXPECT_EQ(events[1].place, "Noto");
    EXPECT_EQ(events[1].latitude, 37.5);
    // The string gives the third component in metres, negative below the surface: -10000 becomes a
    // depth of 10 km.
    EXPECT_EQ(events[1].depthKilometers, 10.0);
    EXPECT_EQ(events[1].maximumIntensity, "3");
    EXPECT_EQ(
        events[1].detailURL, "https://data.jma.example/multi/quake/quake_detail.html?eventID=20240501100001&lang=en")
        << "the link names the report's content time";
    EXPECT_EQ(events[2].place, "能登半島沖") << "an empty English name shows the Japanese one";
    EXPECT_EQ(feed.value().provider, EarthquakeFeed::Provider::jma);

    // The flag selects the Japanese place name even though an English one is present, and it
    // changes the language in the link.
    const auto japanese = client().jmaFeed(list({report("1", "2024-05-01T09:00:00+09:00")}), true, fetched);
    EXPECT_EQ(japanese.value().events[0].place, "能登半島沖");
    EXPECT_NE(japanese.value().events[0].detailURL->find("&lang=jp"), std::string::npos);

    std::vector<std::string> thirteen;
    for (int i = 0; i < 13; ++i) {
        // The hour is the index modulo 10, so every date is valid and before the fetch, and the
        // ids all differ. Nothing but the limit of 12 can remove the thirteenth report.
        thirteen.push_back(report(std::to_string(i), "2024-05-01T0" + std::to_string(i % 10) + ":00:00+09:00"));
    }
    EXPECT_EQ(client().jmaFeed(list(thirteen), false, fetched).value().events.size(), 12U);
    // A missing key makes the whole answer an error, while a bad value, such as the unreadable
    // date above, drops just its own report.
    EXPECT_FALSE(client().jmaFeed(R"([{"eid":"1"}])", false, fetched)) << "a missing key fails the list";
    EXPECT_FALSE(client().jmaFeed("<html>", false, fetched));
}

TEST(EarthquakeFeed, ISO6709Coordinates)
{
    const auto full = RegionalEarthquakeClient::parseISO6709Coordinate("+37.5+137.3-10000/");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->latitude, 37.5);
    EXPECT_EQ(full->longitude, 137.3);
    EXPECT_EQ(full->depthKilometers, 10);
    // All three components and the closing slash are required. Without either one there is no
    // coordinate at all, not a partial one.
    EXPECT_FALSE(RegionalEarthquakeClient::parseISO6709Coordinate("+37.5+137.3/"));
    EXPECT_FALSE(RegionalEarthquakeClient::parseISO6709Coordinate("+37.5+137.3-10000"));
    // The sign of the third component is dropped: +5000 gives a depth of 5, just as -10000 gives
    // 10.
    EXPECT_EQ(RegionalEarthquakeClient::parseISO6709Coordinate("-33.4-70.6+5000/")->depthKilometers, 5);
}

// The magnitude and coordinates go in as raw JSON, so a test can pass null or a short array.
// Coordinates are in GeoJSON order, longitude first, then latitude and depth in kilometres, and
// the time is in milliseconds.
std::string feature(const std::string& id, const std::string& place, std::int64_t timeMs,
    const std::string& mag = "3.1", const std::string& coordinates = "[-122.1,37.2,-1.2]")
{
    return R"({"type":"Feature","id":")" + id + R"(","properties":{"mag":)" + mag + R"(,"place":")" + place
        + R"(","time":)" + std::to_string(timeMs) + R"(,"url":"https://usgs.example/event/)" + id
        + R"("},"geometry":{"type":"Point","coordinates":)" + coordinates + "}}";
}

TEST(EarthquakeFeed, USGSFeaturesAreFilteredByCountryOrPlace)
{
    // Two features can never be kept: "d" has a null magnitude and "e" lacks a depth, so both are
    // missing even from the unfiltered case. Feature "i" lies 400 s after the fetch time and is
    // still accepted.
    const std::string body = std::string(R"({"type":"FeatureCollection","features":[)")
        + feature("a", "10 km N of Gilroy, California", 1714550000000) + ","
        + feature("b", "5 km S of Anchorage, AK", 1714551000000) + ","
        + feature("c", "30 km W of Illapel, Chile", 1714552000000) + ","
        + feature("d", "Springfield, Illinois", 1714553000000, "null") + ","
        + feature("e", "near Peoria, Illinois", 1714554000000, "2.6", "[1,2]") + ","
        + feature("f", "20 km E of Peoria, Illinois", 1714555000000) + ","
        + feature("g", "14 km S of Abidjan, Côte d’Ivoire", 1714556000000) + ","
        + feature("h", "8 km NE of Tuzla, Bosnia and Herzegovina", 1714557000000) + ","
        + feature("i", "40 km S of Mandalay, Myanmar", 1714558000000) + "]}";
    struct Case {
        const char* name;
        std::string location;
        std::string country;
        std::vector<std::string> ids;
    };
    // The expected ids are in feed order, newest first, so the comparison checks sorting along
    // with filtering. A code of one space counts as no code and falls back to the place name,
    // "Illinois" here, whereas " CL" counts as a code that matches no region.
    const Case cases[] = {
        {"lower-case US takes the state list; a postal abbreviation does not count", "Gilroy", "us", {"f", "a"}},
        {"Chile by its English name", "Santiago", "CL", {"c"}},
        {"the common English name, not Qt's (\"Ivory Coast\")", "Abidjan", "ci", {"g"}},
        {"the feed's spelling where it is Qt's, not the English name's \"&\"", "Tuzla", "BA", {"h"}},
        {"the feed's short name, not \"Myanmar (Burma)\"", "Mandalay", "MM", {"i"}},
        {"an untrimmed code names no region", "Santiago", " CL", {}},
        {"a code with no English name keeps nothing", "Somewhere", "ZZ", {}},
        {"no code: the last piece of the place name", "Springfield, Illinois", " ", {"f"}},
        {"no code and no name: everything", "", "", {"i", "h", "g", "f", "c", "b", "a"}},
    };
    for (const Case& c : cases) {
        const auto feed = RegionalEarthquakeClient::usgsFeed(body, c.location, c.country, fetched);
        ASSERT_TRUE(feed) << c.name;
        std::vector<std::string> ids;
        for (const auto& event : feed.value().events) {
            ids.push_back(event.id);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        // The region name is the location exactly as the caller gave it, not the country or the
        // piece used for filtering.
        EXPECT_EQ(feed.value().regionName, c.location);
    }
    const auto all = RegionalEarthquakeClient::usgsFeed(body, "", "", fetched).value();
    // The oldest event, "a", is last. Its depth stays negative, as USGS depths keep their sign,
    // and its time has been turned from milliseconds into seconds.
    EXPECT_EQ(all.events.back().depthKilometers, -1.2);
    EXPECT_EQ(all.events.back().occurredAt, Date::fromUnix(1714550000));
    // Missing objects or a magnitude of the wrong type fail the whole answer. A null magnitude, as
    // in feature "d" above, only drops its own feature.
    EXPECT_FALSE(RegionalEarthquakeClient::usgsFeed(R"({"features":[{"id":"x"}]})", "", "", fetched));
    EXPECT_FALSE(RegionalEarthquakeClient::usgsFeed(
        R"({"features":[{"id":"x","properties":{"mag":"big"},"geometry":{"coordinates":[1,2,3]}}]})", "", "", fetched));
}

TEST(EarthquakeFeed, EventsOutsideWhatAnEarthquakeCanBeAreRefused)
{
    // Every body pairs the extreme event with a plain one. The parse must succeed and keep the
    // plain one, so a single absurd record cannot cost the user the rest of the feed.
    const auto usgs = [](const std::string& mag, const std::string& coordinates, std::int64_t time) {
        return std::string(R"({"type":"FeatureCollection","features":[)")
            + feature("kept", "near Peoria, Illinois", 1714555000000) + ","
            + feature("x", "near Peoria, Illinois", time, mag, coordinates) + "]}";
    };
    const struct {
        const char* name;
        std::string mag, coordinates;
        std::int64_t time;
    } refused[] = {
        {"a magnitude of 1e308", "1e308", "[1,2,-1.2]", 1714554000000},
        {"a magnitude of 1000", "1000", "[1,2,-1.2]", 1714554000000},
        {"a depth of a million km", "2.5", "[1,2,1000000]", 1714554000000},
        {"a latitude off the globe", "2.5", "[1,95,3]", 1714554000000},
        {"a moment in 1970", "2.5", "[1,2,3]", 0},
        {"a moment after the fetch", "2.5", "[1,2,3]", 1814554000000},
    };
    for (const auto& c : refused) {
        const auto feed = RegionalEarthquakeClient::usgsFeed(usgs(c.mag, c.coordinates, c.time), "", "", fetched);
        ASSERT_TRUE(feed) << c.name;
        ASSERT_EQ(feed.value().events.size(), 1u) << c.name;
        EXPECT_EQ(feed.value().events[0].id, "kept") << c.name;
    }
    // The same limits hold for JMA, where the depth of report 3 comes to 9,000,000 km. A depth out
    // of range drops the whole report, while a missing depth, as tested earlier, drops just the
    // coordinate.
    const auto jma = client().jmaFeed(
        list({report("1", "2024-05-01T09:00:00+09:00"),
            report("2", "2024-05-01T08:00:00+09:00", "震源・震度情報", "1e308"),
            report("3", "2024-05-01T07:00:00+09:00", "震源・震度情報", "4.5", "+37.5+137.3-9000000000/")}),
        false, fetched);
    ASSERT_TRUE(jma);
    ASSERT_EQ(jma.value().events.size(), 1u);
    EXPECT_EQ(jma.value().events[0].id, "1");
}

// A server that sends a byte every few hundred milliseconds never lets the idle limit strike: each
// request still fails once its whole-answer limit has passed, instead of keeping the card loading.
TEST(EarthquakeFeed, ATricklingServerFailsTheRequestAtItsWholeAnswerLimit)
{
    // One byte every 300 ms would take about 300 s for the 1000 bytes, far beyond the 10 s bound
    // below, so an answer that was waited for to its end could not pass.
    testing::LoopbackStreamingPeer trickle(
        {.totalBytes = 1000, .chunkBytes = 1, .interval = std::chrono::milliseconds(300)});
    ASSERT_TRUE(trickle.listening());
    const std::string base = trickle.httpUrl("");
    const auto transport = std::make_shared<NetworkHttpTransport>();
    // The domain check looks at latitude alone: 35.6 leads to the JMA request and 20 to the USGS
    // one. All three addresses point at the slow server, so either path meets it.
    const RegionalEarthquakeClient earthquakes(transport, RegionalEarthquakeClient::Addresses{base, base, base},
        [](double latitude, double) -> QCoro::Task<bool> { co_return latitude > 30 && latitude < 46; });
    const RegionalTideClient tides(std::make_shared<JMATideService>(transport, base),
        std::make_shared<NOAATideService>(transport, base), [](double latitude, double longitude) -> QCoro::Task<bool> {
            co_return latitude > 30 && longitude > 129 && longitude < 146;
        });
    // Earthquake and tide lookups return different results but share one error type. Each entry
    // reduces its result to that error, or to nothing on success, so that one loop can check them
    // all.
    struct Case {
        const char* what;
        std::function<std::optional<TideLookupError>()> fetch;
    };
    const std::vector<Case> cases{
        {"earthquakes near Tokyo",
            [&]() -> std::optional<TideLookupError> {
                auto feed = testing::waitForTask(earthquakes.feed(35.6, 139.7, "Tokyo", "JP", fetched));
                return feed ? std::nullopt : std::optional(feed.error());
            }},
        {"earthquakes near Gilroy",
            [&]() -> std::optional<TideLookupError> {
                auto feed = testing::waitForTask(earthquakes.feed(20, -121.5, "Gilroy", "US", fetched));
                return feed ? std::nullopt : std::optional(feed.error());
            }},
        {"tides at San Francisco",
            [&]() -> std::optional<TideLookupError> {
                auto forecast = testing::waitForTask(tides.forecast(37.8, -122.4, fetched));
                return forecast ? std::nullopt : std::optional(forecast.error());
            }},
    };
    // The limit is global to the process and applies to the requests started below. With it at 1 s
    // each lookup must last at least that long, which rules out an early failure such as a refused
    // connection.
    setServiceAnswerTimeLimit(std::chrono::seconds(1));
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<TideLookupError> failure = c.fetch();
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->kind, TideLookupError::Kind::transport) << c.what << ": " << failure->description();
        EXPECT_EQ(failure->transport.kind, HttpError::Kind::timedOut) << c.what;
        EXPECT_GE(took, std::chrono::seconds(1)) << c.what;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.what << ": the limit, not the server, ended it";
    }
    // An empty duration restores the default limit. Without this step the 1 s limit would carry
    // over into later tests in the same process.
    setServiceAnswerTimeLimit({});
    EXPECT_EQ(serviceAnswerTimeLimit(), defaultServiceAnswerTimeLimit);
    EXPECT_TRUE(trickle.cutOff()) << "the client closed the connection";
}

TEST(EarthquakeFeed, ThePlaceChoosesTheAgency)
{
    testing::LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    // The handler captures this by reference, so changing it later alters the answer to the next
    // request without a new handler.
    int usgsStatus = 200;
    peer.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target == "/bosai/quake/data/list.json") {
            return {200, {}, list({report("1", "2024-05-01T09:00:00+09:00")})};
        }
        if (request.target == "/earthquakes/feed/v1.0/summary/2.5_week.geojson") {
            return {usgsStatus, {}, R"({"features":[)" + feature("a", "Gilroy, California", 1714550000000) + "]}"};
        }
        // Any other path gets a 404, so the lookups below succeed only if the client asks for
        // exactly the two paths above.
        return {404, {}, ""};
    });
    const auto transport = std::make_shared<NetworkHttpTransport>();
    const RegionalEarthquakeClient regional(transport,
        RegionalEarthquakeClient::Addresses{peer.baseUrl(), peer.baseUrl(), peer.baseUrl()},
        [](double latitude, double) -> QCoro::Task<bool> { co_return latitude > 30 && latitude < 46; });
    // The country passed is "US" while the point lies inside the domain. A JMA answer therefore
    // shows that the coordinates, not the country code, choose the agency.
    const auto tokyo = testing::waitForTask(regional.feed(35.6, 139.7, "Tokyo", "US", fetched));
    ASSERT_TRUE(tokyo);
    EXPECT_EQ(tokyo.value().provider, EarthquakeFeed::Provider::jma) << "inside the domain whatever the country";
    EXPECT_EQ(tokyo.value().fetchedAt, fetched);
    // Gilroy is asked for at latitude 20 because its real latitude, about 37, would fall between
    // 30 and 46 and go to JMA.
    const auto gilroy = testing::waitForTask(regional.feed(20, -121.5, "Gilroy", "US", fetched));
    ASSERT_TRUE(gilroy);
    EXPECT_EQ(gilroy.value().provider, EarthquakeFeed::Provider::usgs);
    EXPECT_EQ(gilroy.value().events.size(), 1U);
    usgsStatus = 500;
    const auto failed = testing::waitForTask(regional.feed(20, -121.5, "Gilroy", "US", fetched));
    ASSERT_FALSE(failed);
    // A complete answer with an error status is reported as a bad server response, a different
    // kind from the transport error that a timeout gives.
    EXPECT_EQ(failed.error().kind, TideLookupError::Kind::badServerResponse);
}

} // namespace earthquakefeedtest
} // namespace quillfen
