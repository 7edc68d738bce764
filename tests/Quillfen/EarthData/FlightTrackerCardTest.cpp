/*
 * Drives the flight card, its app commands and its summary text against a test model, a clock
 * moved by hand and a transport that answers from a fixed body. A test sets the flight number, key
 * and interval on the model, shows the card and moves the clock; the card waits out a short pause,
 * asks through its client and stores the answer in the model. The transport records its requests,
 * so a test can also prove that nothing was sent. The commands work on the same model but run
 * without that pause.
 */
#include "EarthDataTestModel.h"

#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/EarthData/Views/DesktopFlightTrackerModule.h"
#include "Quillfen/EarthData/Views/FlightTrackerAIControl.h"
#include "Quillfen/EarthData/Views/FlightTrackerCardModel.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/ClockedHttpTransport.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quillfen {
namespace flighttrackercardtest {

using namespace std::chrono_literals;
using earthdatatesting::EarthDataTestModel;
using earthdatatesting::FlightFixture;
using earthdatatesting::flightsBody;
using Kind = FlightTrackerCardModel::Content::Kind;
using State = FlightTrackerCardModel::LoadState;

using PausingTransport = testing::ClockedHttpTransport;

// Member order matters: transport is built on f's clock, and card on f's model and the transport,
// so f has to come first and is destroyed last. The prepared answer holds one flight that has
// already left on the current day.
struct CardFixture {
    CardFixture()
        : transport(std::make_shared<PausingTransport>(*f.clock))
        , card(*f.model, FlightTrackerClient(transport, "https://api.example.test"))
    {
        FlightFixture record;
        record.departureScheduled = "2024-05-01T18:00:00"; // 09:00 UTC, an hour ago
        transport->body = flightsBody({record});
    }
    AppModel& model() { return *f.model; }

    EarthDataTestModel f;
    std::shared_ptr<PausingTransport> transport;
    FlightTrackerCardModel card;
};

// The key flag is looked at before the flight number, so a valid NH105 without the flag still asks
// for the key. JAL123 has three letters in front and the last row is in full-width characters;
// both are refused.
TEST(FlightTrackerCard, MessagesFollowTheKeyFlagAndTheFlightNumber)
{
    CardFixture c;
    c.card.setShown(true);
    struct Case {
        bool keyFlag;
        const char* identifier;
        const char* title;
    };
    const Case cases[] = {
        {false, "NH105", "Flight API key required"},
        {true, "", "Choose a flight"},
        {true, "JAL123", "Check the flight number"},
        {true, "ｎｈ１０５", "Check the flight number"},
    };
    for (const Case& k : cases) {
        c.model().hasAviationstackAPIKey.set(k.keyFlag);
        c.model().flightTrackerIdentifier.set(k.identifier);
        const auto content = c.card.content();
        EXPECT_EQ(content.kind, Kind::message) << k.identifier;
        EXPECT_EQ(content.title, k.title) << k.identifier;
        EXPECT_FALSE(content.showsRetry);
        EXPECT_FALSE(c.card.canRefresh());
    }
    EXPECT_FALSE(c.card.canUntrack() && c.model().flightTrackerIdentifier.peek().empty());
    // One second is well past the card's 600 ms pause, so a request that had been scheduled would
    // show here.
    c.f.clock->advance(1s);
    EXPECT_TRUE(c.transport->requests.empty());
}

// The request count runs through the whole test: 1 after the pause, 2 and 3 after two intervals of
// 15 minutes, the third failing, and 4 from the press on refresh.
TEST(FlightTrackerCard, LoadsAfterASettlingPauseCachesAndRefreshesOnItsInterval)
{
    CardFixture c;
    c.f.storeKey("abc");
    c.model().flightTrackerIdentifier.set("nh-105 ");
    c.model().flightTrackerRefreshInterval.set(FlightTrackerRefreshInterval::fifteenMinutes);
    c.card.setShown(true);
    // The ID holds the normalised number, so "nh-105 " and "NH105" name the same task.
    EXPECT_EQ(c.card.refreshTaskID(), "NH105|15|true");
    EXPECT_EQ(c.card.content().kind, Kind::loading);
    c.f.clock->advance(599ms);
    EXPECT_TRUE(c.transport->requests.empty()) << "a burst of edits ends in one request";
    c.f.clock->advance(1ms);
    ASSERT_EQ(c.transport->requests.size(), 1U);
    EXPECT_EQ(c.card.state(), State::loaded);
    EXPECT_EQ(c.card.content().kind, Kind::flight);
    ASSERT_TRUE(c.model().cachedTrackedFlight);
    EXPECT_EQ(c.model().defaults().integerValue("cachedTrackedFlightVersion"), 2);
    c.f.clock->advance(15min);
    EXPECT_EQ(c.transport->requests.size(), 2U);

    // A failed refresh keeps the flight and shows the error; the next load clears it as it starts.
    c.transport->status = 500;
    c.f.clock->advance(15min);
    EXPECT_EQ(c.card.state(), State::loaded);
    EXPECT_EQ(c.card.refreshError(), "aviationstack error 500: internal server error");
    c.transport->status = 200;
    // The delay keeps the request open long enough to look at the loading state. A press skips the
    // settling pause: with it, the answer would come after 1.6 s and isRefreshing() would still be
    // true at the end.
    c.transport->delay = 1s;
    c.card.refresh();
    EXPECT_FALSE(c.card.refreshError());
    EXPECT_TRUE(c.card.isRefreshing());
    EXPECT_FALSE(c.card.canRefresh());
    c.card.refresh(); // a second press while loading does nothing
    c.f.clock->advance(1s);
    EXPECT_EQ(c.transport->requests.size(), 4U);
    EXPECT_FALSE(c.card.isRefreshing());
}

// Takes an answer loaded by one card and puts it into the separate model of a second fixture, so
// the second card has a flight to show that it did not ask for.
TEST(FlightTrackerCard, ACurrentCachedFlightIsShownWithoutARequest)
{
    CardFixture c;
    c.f.storeKey("abc");
    c.model().flightTrackerIdentifier.set("NH105");
    c.card.setShown(true);
    c.f.clock->advance(600ms);
    ASSERT_EQ(c.transport->requests.size(), 1U);
    c.card.setShown(false);

    CardFixture again;
    again.f.storeKey("abc");
    again.model().flightTrackerIdentifier.set("NH105");
    again.model().cacheTrackedFlight(*c.model().cachedTrackedFlight);
    again.card.setShown(true);
    again.f.clock->advance(600ms);
    EXPECT_EQ(again.card.state(), State::loaded);
    again.f.clock->advance(2h);
    EXPECT_TRUE(again.transport->requests.empty()) << "with the manual interval nothing is requested";

    // A cached flight of another number is not shown.
    again.model().flightTrackerIdentifier.set("JL5");
    // The transport still answers with NH105, so no JL5 is found; the request count is what
    // matters here.
    again.f.clock->advance(600ms);
    EXPECT_EQ(again.transport->requests.size(), 1U);
}

// The flag lets the card try, but the key itself is read during the load; with no item in the
// keyring the load fails before anything is sent.
TEST(FlightTrackerCard, FailuresUntrackingAndAMissingKeyItem)
{
    CardFixture c;
    c.model().hasAviationstackAPIKey.set(true); // the flag without an item in the keyring
    c.model().flightTrackerIdentifier.set("NH105");
    c.card.setShown(true);
    c.f.clock->advance(600ms);
    EXPECT_EQ(c.card.state(), State::failed);
    auto content = c.card.content();
    EXPECT_EQ(content.title, "Could not load the flight");
    EXPECT_EQ(content.detail, "Add an aviationstack API key in Settings first.");
    EXPECT_TRUE(content.showsRetry);
    EXPECT_TRUE(c.transport->requests.empty());

    c.f.storeKey("abc");
    // Leaves the answer on its way while untrackFlight() runs. Untracking clears the number and
    // the cache at once, and the answer arriving a second later must not fill the cache again.
    c.transport->delay = 1s;
    c.card.refresh();
    EXPECT_EQ(c.card.state(), State::loading);
    c.card.untrackFlight();
    EXPECT_EQ(c.card.state(), State::idle);
    EXPECT_EQ(c.model().flightTrackerIdentifier.peek(), "");
    EXPECT_FALSE(c.model().cachedTrackedFlight);
    c.f.clock->advance(1s);
    EXPECT_EQ(c.card.state(), State::idle) << "the late answer is dropped";
    EXPECT_FALSE(c.card.isRefreshing());
    EXPECT_FALSE(c.model().cachedTrackedFlight);
}

// The key is taken by reference, so the string has to live until the returned task ends; run()
// waits for the task inside the call, which covers this.
QCoro::Task<AIModuleCommandResult> command(
    AppModel& model, const FlightTrackerClient& client, const std::string& key, AIJSONValue::Object arguments = {})
{
    return runFlightTrackerCommand(model, client, key, std::move(arguments));
}

TEST(FlightTrackerCommands, ConfigureRefreshClearAndStatus)
{
    CardFixture c;
    AppModel& m = c.model();
    const FlightTrackerClient client(c.transport, "https://api.example.test");
    const auto run = [&](const std::string& key, AIJSONValue::Object arguments = {}) {
        return testing::waitForTask(command(m, client, key, std::move(arguments)));
    };
    // The status of this unrelated record must not be reported for JL5, hence "unavailable" below.
    m.cacheTrackedFlight(TrackedFlight{});
    auto result = run("configure", {{"identifier", AIJSONValue::string("jl 5")}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "Flight Tracker: JL5; cached status unavailable.");
    // Reads as 12, 3456 and A: two characters, up to four digits and a letter. N1 has no digit
    // left after its two characters, and NH12345 has five.
    EXPECT_TRUE(run("configure", {{"identifier", AIJSONValue::string("123456A")}}));
    for (const char* refused : {"N1", "NH12345"}) {
        result = run("configure", {{"identifier", AIJSONValue::string(refused)}});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().errorDescription(), "Invalid app action: use an IATA flight number such as NH105");
    }
    // The arguments are not applied as a unit: the refused 45 leaves the new number in place, and
    // the refresh below asks for that number.
    result = run(
        "configure", {{"identifier", AIJSONValue::string("NH105")}, {"refresh_minutes", AIJSONValue::number(45)}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Invalid app action: refresh_minutes must be 0, 15, 30, or 60");
    EXPECT_EQ(m.flightTrackerIdentifier.peek(), "NH105") << "the identifier was stored before the refusal";

    result = run("refresh");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Add an aviationstack API key in Settings first.");
    EXPECT_TRUE(c.transport->requests.empty());
    c.f.storeKey("abc");
    result = run("refresh");
    ASSERT_TRUE(result) << result.error().errorDescription();
    EXPECT_EQ(result.value(), "Flight Tracker: NH105; cached status active.");

    result = run("clear");
    EXPECT_EQ(result.value(), "Flight Tracker: no flight selected; cached status unavailable.");
    EXPECT_EQ(run("status").value(), result.value());
    result = run("land");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().errorDescription(), "Invalid app action: unsupported flight tracker command 'land'");
}

// The cached flight is shown even when its number differs from the configured one, and the refresh
// interval appears once something is cached. The fixed UTC zone keeps the expected time
// independent of the machine.
TEST(FlightTrackerScopeText, ReportsTheConfiguredFlightAndTheCachedStatus)
{
    CardFixture c;
    AppModel& m = c.model();
    const QTimeZone utc(QByteArrayLiteral("UTC"));
    EXPECT_EQ(flightTrackerScopeText(m, utc), "Configured flight: none. No flight status is cached.");
    m.flightTrackerIdentifier.set("NH105");
    EXPECT_EQ(flightTrackerScopeText(m, utc), "Configured flight: NH105. No flight status is cached.");

    TrackedFlight flight;
    flight.flightIATA = "JL5";
    flight.status = "scheduled";
    flight.arrival.iataCode = "HND";
    flight.fetchedAt = Date::fromUnix(1714557600);
    m.cacheTrackedFlight(flight);
    m.flightTrackerRefreshInterval.set(FlightTrackerRefreshInterval::thirtyMinutes);
    EXPECT_EQ(flightTrackerScopeText(m, utc),
        "Configured flight: NH105; refresh: 30 minutes\nCached: 2024-05-01 Wed 10:00:00 Z [UTC]\nFlight: JL5; "
        "status: scheduled; departure: unknown; arrival: HND");
    m.flightTrackerIdentifier.set("");
    m.flightTrackerRefreshInterval.set(FlightTrackerRefreshInterval::manual);
    // The first 42 characters reach just past the line break, enough to show an empty number and 0
    // minutes for manual.
    EXPECT_EQ(flightTrackerScopeText(m, utc).substr(0, 42), "Configured flight: ; refresh: 0 minutes\nCa");
}

// Values are rounded, not cut: 10668.6 becomes 10669 and 851.6 becomes 852.
TEST(FlightCardTexts, AltitudeAndSpeedAreWholeNumbersInTheUsersDigits)
{
    struct Case {
        const char* locale;
        const char* altitude;
        const char* speed;
    };
    // No grouping in any locale; the locale's own digits where it has them.
    const Case cases[] = {
        {"en_US", "10669 m", "852 km/h"},
        {"de_DE", "10669 m", "852 km/h"},
        {"fr_FR", "10669 m", "852 km/h"},
        {"ar_EG", "\u0661\u0660\u0666\u0666\u0669 m", "\u0668\u0665\u0662 km/h"},
    };
    // The default locale is shared by the whole process. It is kept here and set back after the
    // loop, which uses EXPECT so that a failed row does not skip the reset.
    const QLocale previous;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(FlightCardText::altitudeTitle(10668.6).toStdString(), c.altitude) << c.locale;
        EXPECT_EQ(FlightCardText::speedTitle(851.6).toStdString(), c.speed) << c.locale;
    }
    QLocale::setDefault(previous);
    EXPECT_EQ(FlightCardText::altitudeTitle(std::nullopt).toStdString(), "In flight");
}

} // namespace flighttrackercardtest
} // namespace quillfen
