/*
 * Follows a flight lookup through the client in stages: checking the number, building the request,
 * mapping the answer to a flight or an error, reading fields and times, choosing among several
 * records, and finally whole lookups over a local HTTP server. Service answers come from
 * flightsBody(), fed with FlightFixture values; where a fixture field cannot express a fault, the
 * test patches the JSON text. The time of asking is passed in as reference, so the results do not
 * depend on the day of the run.
 */
#include "EarthDataTestModel.h"

#include "Quillfen/EarthData/FlightTrackerClient.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace quillfen {
namespace flighttrackerclienttest {

using earthdatatesting::FlightFixture;
using earthdatatesting::flightsBody;

// Plays the part of now. It is 19:00 in Tokyo, so both zones are on 1 May.
const Date reference = Date::fromUnix(1714557600); // 2024-05-01 10:00 UTC

// Used for makeRequest(), which builds a request without sending it, so the fake transport needs
// no answers.
FlightTrackerClient clientFor(const std::string& baseURL)
{
    return FlightTrackerClient(std::make_shared<FakeHttpTransport>(), baseURL);
}

HttpResponse response(int status, std::string body)
{
    HttpResponse r;
    r.statusCode = status;
    r.body = std::move(body);
    return r;
}

// Normalising removes blanks and hyphens and raises letters; checking is a separate step.
// Full-width letters are raised too but not turned into ASCII, so the check then refuses them.
TEST(FlightTrackerClient, FlightNumbersAreNormalisedAndChecked)
{
    EXPECT_EQ(FlightTrackerClient::normalizedFlightIdentifier(" nh 105"), "NH105");
    EXPECT_EQ(FlightTrackerClient::normalizedFlightIdentifier("NH-105"), "NH105");
    EXPECT_EQ(FlightTrackerClient::normalizedFlightIdentifier("jl12a"), "JL12A");
    EXPECT_EQ(FlightTrackerClient::normalizedFlightIdentifier("ｎｈ１０５"), "ＮＨ１０５");
    // The accepted samples fit two letters or digits, one to four digits and an optional letter:
    // N105 is N1 and 05, 1234 is 12 and 34. NH105AB has a letter too many, and JAL123 a letter
    // where a digit belongs.
    for (const char* accepted : {"N105", "1234", "JL1", "NH105A", "123456A"}) {
        EXPECT_TRUE(FlightTrackerClient::isValidFlightIdentifier(accepted)) << accepted;
    }
    for (const char* refused : {"NH", "NH12345", "NH105AB", "", "JAL123", "N1", "ＮＨ１０５"}) {
        EXPECT_FALSE(FlightTrackerClient::isValidFlightIdentifier(refused)) << refused;
    }
}

// The optional date goes last, a trailing slash on the base URL is not doubled, and the key is
// trimmed. A bad number together with an empty key reports the number.
TEST(FlightTrackerClient, RequestsCarryTheQueryInOrderAndCheckTheFlightFirst)
{
    const auto client = clientFor("https://api.example.test/");
    const auto undated = client.makeRequest("nh 105", "  key-1  ", std::nullopt);
    ASSERT_TRUE(undated);
    EXPECT_EQ(undated.value().url, "https://api.example.test/v1/flights?access_key=key-1&flight_iata=NH105&limit=10");
    EXPECT_EQ(undated.value().timeout, std::chrono::seconds(30));
    const auto dated = client.makeRequest("NH105", "key-1", "2024-05-02");
    EXPECT_EQ(dated.value().url,
        "https://api.example.test/v1/flights?access_key=key-1&flight_iata=NH105&limit=10&flight_date=2024-05-02");

    EXPECT_EQ(
        client.makeRequest("NH12345", "", std::nullopt).error(), FlightTrackerServiceError::invalidFlightIdentifier());
    EXPECT_EQ(client.makeRequest("NH105", " \n", std::nullopt).error(), FlightTrackerServiceError::missingAPIKey());
    EXPECT_EQ(clientFor("http://api.example.test").makeRequest("NH105", "k", std::nullopt).error(),
        FlightTrackerServiceError::invalidResponse())
        << "plain http is refused outside this machine";
}

// An error in the body outranks both a status of 200 and data beside it. When the body cannot be
// read, a failing status becomes the code itself, as with 500. A code has to be text: the number
// 101 without data makes the answer invalid.
TEST(FlightTrackerClient, AnswersMapToFlightsOrTheServicesErrors)
{
    using E = FlightTrackerServiceError;
    struct Case {
        const char* name;
        int status;
        std::string body;
        // Empty where the answer must give a flight.
        std::optional<E> error;
    };
    FlightFixture other;
    other.iata = "JL5";
    FlightFixture nullAirline;
    // rfind() alters the last of two records, so the first stays good and the row shows that one
    // malformed record spoils the whole answer. 39 is the length of the searched text; if the
    // fixture's JSON is spelled differently, the search finds nothing and replace() throws.
    const std::string badAirline = [&] {
        std::string json = flightsBody({FlightFixture{}, nullAirline});
        const auto at = json.rfind(R"("airline":{"name":"All Nippon Airways"})");
        return json.replace(at, 39, R"("airline":null)");
    }();
    FlightFixture stringDelay;
    const std::string delayAsText = [&] {
        std::string json = flightsBody({stringDelay});
        return json.replace(json.find(R"("delay":15)"), 10, R"("delay":"15")");
    }();
    const Case cases[] = {
        {"error envelope with 200", 200,
            R"({"error":{"code":"invalid_access_key","message":"You have not supplied a valid API Access Key."}})",
            E::apiError("invalid_access_key", "You have not supplied a valid API Access Key.")},
        {"data and error", 200, R"({"data":[],"error":{"code":"x","message":"y"}})", E::apiError("x", "y")},
        {"401 without code", 401, R"({"error":{"message":"Unauthorized key."}})",
            E::apiError(std::nullopt, "Unauthorized key.")},
        {"500 with HTML", 500, "<html><body>Oops</body></html>", E::apiError("500", "internal server error")},
        {"numeric code, no data", 200, R"({"error":{"code":101,"message":"m"}})", E::invalidResponse()},
        {"empty data", 200, R"({"data":[]})", E::flightNotFound()},
        {"other flights only", 200, flightsBody({other}), E::flightNotFound()},
        {"a null airline anywhere", 200, badAirline, E::invalidResponse()},
        {"delay as text", 200, delayAsText, E::invalidResponse()},
        {"HTML with 200", 200, "<!doctype html><p>hello</p>", E::invalidResponse()},
        {"a good record", 200, flightsBody({other, FlightFixture{}}), std::nullopt},
    };
    for (const Case& c : cases) {
        // The number goes in unnormalised, so the checks below also show that acceptResponse()
        // normalises it before comparing.
        const auto result = FlightTrackerClient::acceptResponse(response(c.status, c.body), "nh 105", reference);
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name << ": " << result.error().description();
        } else {
            ASSERT_TRUE(result) << c.name << ": " << result.error().description();
            EXPECT_EQ(result.value().requestedIdentifier, "NH105");
            EXPECT_EQ(result.value().flightIATA, "NH105");
        }
    }
}

// A text of blanks counts as absent after trimming, so the gate is gone while the terminal stays.
// A null is_ground reads as false.
TEST(FlightTrackerClient, RecordFieldsAreTrimmedParsedAndKeptUnconverted)
{
    FlightFixture record;
    record.status = "Active";
    record.live
        = R"({"updated":"2024-05-01T09:58:00+00:00","latitude":35.5,"longitude":140.1,"altitude":10668,"direction":80,"speed_horizontal":850,"is_ground":null})";
    std::string body = flightsBody({record});
    body.replace(body.find(R"("gate":"110")"), 12, R"("gate":"  ")");
    body.replace(body.find(R"("airport":"Haneda Airport")"), 26, R"("airport":"  Haneda Airport ")");
    const auto result = FlightTrackerClient::makeTrackedFlight(body, "NH105", reference);
    ASSERT_TRUE(result) << result.error().description();
    const TrackedFlight& f = result.value();
    EXPECT_EQ(f.status, "active");
    EXPECT_EQ(f.departure.airportName, "Haneda Airport");
    EXPECT_FALSE(f.departure.gate);
    EXPECT_EQ(f.departure.terminal, "3");
    EXPECT_EQ(f.departure.delayMinutes, 15);
    // 16:00 written with +00:00 is read as 16:00 in Tokyo.
    EXPECT_EQ(f.departure.scheduledAt, Date::fromUnix(1714546800));
    ASSERT_TRUE(f.livePosition);
    EXPECT_EQ(f.livePosition->altitudeMeters, 10668);
    EXPECT_FALSE(f.livePosition->isOnGround);
    // This is 09:58 UTC, two minutes before reference: the position's time keeps its written
    // offset, unlike the airport times.
    EXPECT_EQ(f.livePosition->updatedAt, Date::fromUnix(1714557480));
    EXPECT_EQ(f.aircraftRegistration, "JA791A");
    EXPECT_EQ(f.fetchedAt, reference);

    // A position without a time and a longitude is left out, and the flight around it is still
    // accepted.
    FlightFixture unreadable;
    unreadable.live = R"({"updated":null,"latitude":35.5})";
    EXPECT_FALSE(
        FlightTrackerClient::makeTrackedFlight(flightsBody({unreadable}), "NH105", reference).value().livePosition);
    std::string noStatus = flightsBody({FlightFixture{}});
    noStatus.replace(noStatus.find(R"("flight_status":"active",)"), 25, "");
    EXPECT_EQ(FlightTrackerClient::makeTrackedFlight(noStatus, "NH105", reference).value().status, "unknown");
}

// With a known zone the written offset is ignored: 10:30+00:00 for Tokyo means 10:30 there, which
// is 01:30 UTC. Without a zone, or with a name that is none, the offset counts. Fractions of a
// second are kept, and a date without a time is refused.
TEST(FlightTrackerClient, TimestampsAreWallClockAtTheAirportWhereTheZoneIsKnown)
{
    const auto parse = FlightTrackerClient::parseAviationstackDate;
    const Date tenThirtyUTC = Date::fromUnix(1714559400);
    EXPECT_EQ(parse("2024-05-01T10:30:00+00:00", "Asia/Tokyo"), tenThirtyUTC - 9 * 3600);
    EXPECT_EQ(parse("2024-05-01T10:30:00+00:00", std::nullopt), tenThirtyUTC);
    EXPECT_EQ(parse("2024-05-01T10:30:00+00:00", "Not/AZone"), tenThirtyUTC);
    EXPECT_EQ(parse("2024-05-01T10:30:00.000+00:00", "Asia/Tokyo"), tenThirtyUTC - 9 * 3600);
    EXPECT_EQ(parse("2024-05-01T10:30:00.000+00:00", std::nullopt), tenThirtyUTC);
    EXPECT_EQ(parse("2024-05-01T10:30:00.250Z", std::nullopt), tenThirtyUTC + 0.25);
    EXPECT_FALSE(parse("2024-05-01", "Asia/Tokyo"));
    EXPECT_FALSE(parse("2024-05-01", std::nullopt));
    EXPECT_FALSE(parse("2024-02-30T10:30:00+00:00", "Asia/Tokyo")) << "an impossible date";
    EXPECT_FALSE(parse(std::nullopt, "Asia/Tokyo"));
    EXPECT_EQ(FlightTrackerClient::flightDateString(reference, QTimeZone("Asia/Tokyo")), "2024-05-01");
    // 15 hours after 19:00 is 10:00 on the next day in Tokyo.
    EXPECT_EQ(FlightTrackerClient::flightDateString(reference + 15 * 3600, QTimeZone("Asia/Tokyo")), "2024-05-02");
}

// Where a pair has a clear winner the loser is listed first, so the order in the answer cannot be
// mistaken for the rule under test.
TEST(FlightTrackerClient, TheOccurrenceChoiceFavoursActiveThenNearestThenStatus)
{
    const auto choose = [](std::vector<FlightFixture> records) {
        return FlightTrackerClient::makeTrackedFlight(flightsBody(records), "NH105", reference).value();
    };
    // Ten hours before reference against one hour after it: the active flight wins although it is
    // much farther away.
    FlightFixture activeLongAgo;
    activeLongAgo.departureScheduled = "2024-05-01T00:00:00";
    activeLongAgo.departureZone = "UTC";
    FlightFixture scheduledSoon;
    scheduledSoon.status = "scheduled";
    scheduledSoon.departureScheduled = "2024-05-01T11:00:00";
    scheduledSoon.departureZone = "UTC";
    EXPECT_EQ(choose({scheduledSoon, activeLongAgo}).status, "active");

    // The copies keep the UTC zone. 14:00 on the day before is 20 hours away and 15:00 today is 5,
    // so the second is chosen.
    FlightFixture scheduledYesterday = scheduledSoon;
    scheduledYesterday.departureScheduled = "2024-04-30T14:00:00";
    FlightFixture scheduledLater = scheduledSoon;
    scheduledLater.departureScheduled = "2024-05-01T15:00:00";
    scheduledLater.arrivalScheduled = "2024-05-01T23:00:00+00:00";
    EXPECT_EQ(choose({scheduledYesterday, scheduledLater}).departure.scheduledAt, Date::fromUnix(1714575600));

    // Both leave at the same time, so the status decides.
    FlightFixture landed = scheduledSoon;
    landed.status = "landed";
    EXPECT_EQ(choose({landed, scheduledSoon}).status, "scheduled");

    FlightFixture activeWithoutTimes = activeLongAgo;
    activeWithoutTimes.departureScheduled = "";
    EXPECT_EQ(choose({scheduledSoon, activeWithoutTimes}).status, "active");
    FlightFixture firstWithout = scheduledSoon;
    firstWithout.departureScheduled = "";
    firstWithout.arrivalScheduled = "2024-05-01T12:00:00+00:00";
    FlightFixture secondWithout = firstWithout;
    secondWithout.arrivalScheduled = "2024-05-01T13:00:00+00:00";
    // The two records differ in nothing but the arrival time, so that value tells which one was
    // picked; it is read in the arrival airport's zone.
    EXPECT_EQ(choose({firstWithout, secondWithout}).arrival.scheduledAt,
        FlightTrackerClient::parseAviationstackDate(firstWithout.arrivalScheduled, "America/Los_Angeles"))
        << "a tie keeps the first in the answer";
}

// The lookup against a loopback service: a first answer describing yesterday's completed leg asks once
// more with today's date at the departure airport; a failure of that second request fails the lookup;
// the key never shows in an error text.
TEST(FlightTrackerClient, LookupAsksAgainForTodayAtTheDepartureAirport)
{
    testing::LoopbackHttpPeer peer;
    ASSERT_TRUE(peer.listening());
    // Landed after leaving on 30 April, so at 19:00 on 1 May in Tokyo it is no longer the current
    // occurrence, and the client asks again.
    FlightFixture yesterday;
    yesterday.status = "landed";
    yesterday.departureScheduled = "2024-04-30T08:00:00";
    FlightFixture today;
    today.status = "scheduled";
    today.departureScheduled = "2024-05-01T20:00:00";
    bool secondFails = false;
    // The handler holds references, so later changes to yesterday and secondFails change its
    // answers. A flight_date in the target marks the second request of a lookup.
    peer.setHandler([&](const testing::RecordedHttpRequest& request) {
        if (request.target.find("flight_date=") == std::string::npos) {
            return testing::PeerResponse{200, {{"Content-Type", "application/json"}}, flightsBody({yesterday})};
        }
        if (secondFails) {
            return testing::PeerResponse{
                429, {}, R"({"error":{"code":"rate_limit_reached","message":"Too many requests."}})"};
        }
        return testing::PeerResponse{200, {{"Content-Type", "application/json"}}, flightsBody({today})};
    });
    const FlightTrackerClient client(std::make_shared<NetworkHttpTransport>(), peer.baseUrl());

    const auto found = testing::waitForTask(client.lookUpFlight("nh105", "secret-key", reference));
    ASSERT_TRUE(found) << found.error().description();
    EXPECT_EQ(found.value().status, "scheduled");
    ASSERT_EQ(peer.requests().size(), 2U);
    EXPECT_EQ(peer.requests()[0].target, "/v1/flights?access_key=secret-key&flight_iata=NH105&limit=10");
    EXPECT_EQ(peer.requests()[1].target,
        "/v1/flights?access_key=secret-key&flight_iata=NH105&limit=10&flight_date=2024-05-01")
        << "19:00 Tokyo time on 1 May";

    secondFails = true;
    const auto failed = testing::waitForTask(client.lookUpFlight("NH105", "secret-key", reference));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), "aviationstack error rate_limit_reached: Too many requests.");

    // Without a zone there is no local day to ask for, so one request is sent, and 2 + 2 + 1 makes
    // 5. secondFails is still set, so a second request would have failed this lookup.
    yesterday.departureZone = "";
    const auto noZone = testing::waitForTask(client.lookUpFlight("NH105", "secret-key", reference));
    ASSERT_TRUE(noZone);
    EXPECT_EQ(noZone.value().status, "landed") << "without a departure zone the first answer stands";
    EXPECT_EQ(peer.requests().size(), 5U);

    // The key travels in the query, so an error text that quoted the URL would show it. This
    // lookup is meant to fail on the connection itself, before a service could answer.
    const FlightTrackerClient nobody(std::make_shared<NetworkHttpTransport>(), "http://127.0.0.1:9");
    const auto refused = testing::waitForTask(nobody.lookUpFlight("NH105", "secret-key", reference));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description().find("secret-key"), std::string::npos) << refused.error().description();
}

} // namespace flighttrackerclienttest
} // namespace quillfen
