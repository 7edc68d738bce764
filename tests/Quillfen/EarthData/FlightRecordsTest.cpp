/*
 * Checks how a tracked flight is judged and kept: its progress, the day it belongs to, its stored
 * JSON, the texts for errors and refresh intervals, and the saving of the service key. The record
 * tests get their flights from flight() and work around one fixed instant shortly before midnight
 * in Tokyo, where the airport's day and the UTC day soon part. The time of asking is passed in as
 * an argument, and the key is saved to a fake keyring. The translation test changes
 * application-wide state and puts it back at its end.
 */
#include "Quillfen/EarthData/FlightRecords.h"
#include "Quillfen/EarthData/AviationstackAPIKeyStore.h"
#include "Quillfen/EarthData/FlightTrackerRefreshInterval.h"
#include "Quillfen/EarthData/TideRecords.h"
#include "platform/Keychain/FakeKeychainItems.h"

#include "EarthDataTestModel.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <map>

namespace quillfen {
namespace flightrecordstest {

// 2024-05-01 14:30 UTC is 23:30 in Tokyo.
constexpr double tokyoLateEvening = 1714573800;

// Sets just the scheduled times, so bestKnownTime() falls back to them and the tables can reason
// about one time per airport. The zone goes to the departure, since that airport's calendar day
// decides isCurrentOccurrence(); nullopt gives a record without one.
TrackedFlight flight(const std::string& status, std::optional<Date> departure, std::optional<Date> arrival,
    std::optional<std::string> zone = "Asia/Tokyo")
{
    TrackedFlight f;
    f.requestedIdentifier = "NH105";
    f.flightIATA = "NH105";
    f.status = status;
    f.departure.scheduledAt = departure;
    f.departure.timeZoneIdentifier = std::move(zone);
    f.arrival.scheduledAt = arrival;
    f.fetchedAt = Date::fromUnix(tokyoLateEvening);
    return f;
}

// Status comes first: landed is 1 even without times, and scheduled is 0 even halfway between
// departure and arrival. Active and unknown flights take the elapsed share, held between 0 and 1.
// With 7200 s from d to a, 1800 s after departure gives 1800 / 7200 = 0.25.
TEST(FlightRecords, ProgressFollowsStatusThenTimes)
{
    const Date d = Date::fromUnix(tokyoLateEvening);
    const Date a = d + 7200;
    struct Case {
        const char* name;
        TrackedFlight flight;
        Date at;
        double expected;
    };
    // Equal or reversed times leave no span to divide by, so the status gives the answer: active
    // falls back to 0.5, diverted to 0.
    const Case cases[] = {
        {"landed in capitals without times", flight("LANDED", std::nullopt, std::nullopt), d, 1},
        {"scheduled with times under way", flight("scheduled", d - 3600, d + 3600), d, 0},
        {"cancelled", flight("cancelled", d, a), d + 3600, 0},
        {"active before departure", flight("active", d, a), d - 600, 0},
        {"active half-way", flight("active", d, a), d + 3600, 0.5},
        {"active after arrival", flight("active", d, a), a + 600, 1},
        {"active, arrival not after departure", flight("active", d, d), d, 0.5},
        {"diverted, arrival not after departure", flight("diverted", d, d - 60), d, 0},
        {"unknown status with times", flight("unknown", d, a), d + 1800, 0.25},
        {"active without times", flight("active", std::nullopt, std::nullopt), d, 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.flight.progress(c.at), c.expected) << c.name;
    }
}

// The fields are filled from the weakest source to the strongest and none is cleared, so each step
// shows the new value winning over those still set.
TEST(FlightRecords, BestKnownTimePrefersActualThenEstimated)
{
    FlightAirportStatus status;
    EXPECT_FALSE(status.bestKnownTime());
    status.scheduledAt = Date::fromReference(1);
    EXPECT_EQ(status.bestKnownTime(), Date::fromReference(1));
    status.estimatedAt = Date::fromReference(2);
    EXPECT_EQ(status.bestKnownTime(), Date::fromReference(2));
    status.actualAt = Date::fromReference(3);
    EXPECT_EQ(status.bestKnownTime(), Date::fromReference(3));
}

// A scheduled or landed flight stops being current when the calendar day changes at the departure
// airport; an active one goes by a window of hours. 23:30 and 00:10 in Tokyo are 14:30 and 15:10
// UTC, so comparing UTC days would wrongly keep the first row current.
TEST(FlightRecords, CurrentOccurrenceUsesTheDepartureAirportsDay)
{
    const Date lateEvening = Date::fromUnix(tokyoLateEvening); // 23:30 in Tokyo
    const Date nextMorning = lateEvening + 40 * 60; // 00:10 in Tokyo, 15:10 UTC the same UTC day
    const Date arrival = lateEvening + 3 * 3600;
    struct Case {
        const char* name;
        TrackedFlight flight;
        Date at;
        bool expected;
    };
    // Without a departure time or a known zone there is no day to compare, and the record stays
    // current even ten days later. The active window includes both ends: from 6 h (21600 s) before
    // departure to 6 h after arrival, or to 36 h (129600 s) after departure when there is no
    // arrival. The rows one second outside pin those limits.
    const Case cases[] = {
        {"scheduled, left 23:30, asked at 00:10 next day", flight("scheduled", lateEvening, arrival), nextMorning,
            false},
        {"landed, left Tokyo 23:30, asked 01:00 Tokyo", flight("landed", lateEvening, arrival), lateEvening + 5400,
            false},
        {"landed, left this morning", flight("landed", lateEvening - 14 * 3600, arrival), lateEvening, true},
        {"scheduled for tomorrow", flight("scheduled", lateEvening + 86400, arrival), lateEvening, true},
        {"no departure time", flight("landed", std::nullopt, arrival), lateEvening + 10 * 86400, true},
        {"no departure zone", flight("landed", lateEvening, arrival, std::nullopt), lateEvening + 10 * 86400, true},
        {"unknown departure zone", flight("landed", lateEvening, arrival, "Mars/Olympus"), lateEvening + 86400 * 10,
            true},
        {"active, 6 h before departure exactly", flight("active", lateEvening, arrival), lateEvening - 21600, true},
        {"active, a second earlier", flight("active", lateEvening, arrival), lateEvening - 21601, false},
        {"active, 6 h after arrival exactly", flight("active", lateEvening, arrival), arrival + 21600, true},
        {"active, a second later", flight("active", lateEvening, arrival), arrival + 21601, false},
        {"active without arrival, 36 h after departure", flight("active", lateEvening, std::nullopt),
            lateEvening + 129600, true},
        {"active without arrival, a second later", flight("active", lateEvening, std::nullopt), lateEvening + 129601,
            false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.flight.isCurrentOccurrence(c.at), c.expected) << c.name;
    }
}

TEST(FlightRecords, StoredFormRoundTripsAndRefusesDamage)
{
    TrackedFlight full = flight("active", Date::fromReference(737000000.5), Date::fromReference(737010000));
    full.flightICAO = "ANA105";
    full.airlineName = "All Nippon Airways";
    full.departure.gate = "110";
    full.departure.delayMinutes = 15;
    full.aircraftRegistration = "JA791A";
    full.livePosition = FlightLivePosition{Date::fromReference(737001000), 35.5, 139.8, 10668, 45, 850, false};
    const auto back = TrackedFlight::decode(full.encode());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), full);

    // An absent value is written as no member at all, so neither the name livePosition nor a null
    // may turn up in the text.
    const TrackedFlight bare = flight("scheduled", std::nullopt, std::nullopt);
    const auto bareBack = TrackedFlight::decode(bare.encode());
    ASSERT_TRUE(bareBack);
    EXPECT_EQ(bareBack.value(), bare);
    EXPECT_EQ(bare.encode().find("livePosition"), std::string::npos) << "absent members are left out";
    EXPECT_EQ(bare.encode().find("null"), std::string::npos);

    // One fault per text: fetchedAt missing, departure not an object, a position without
    // coordinates, a numeric status, an array at the top, and no JSON. A broken position fails the
    // whole stored record, whereas a service answer with an unreadable one still yields a flight.
    const char* damaged[] = {
        R"({"requestedIdentifier":"NH105","flightIATA":"NH105","status":"active","departure":{},"arrival":{}})",
        R"({"requestedIdentifier":"NH105","flightIATA":"NH105","status":"active","departure":"HND","arrival":{},"fetchedAt":1})",
        R"({"requestedIdentifier":"NH105","flightIATA":"NH105","status":"active","departure":{},"arrival":{},"fetchedAt":1,"livePosition":{"isOnGround":true}})",
        R"({"requestedIdentifier":"NH105","flightIATA":"NH105","status":3,"departure":{},"arrival":{},"fetchedAt":1})",
        "[]",
        "not json",
    };
    for (const char* data : damaged) {
        EXPECT_FALSE(TrackedFlight::decode(data)) << data;
    }
    // Empty airport objects are enough for a valid record, and an unknown member such as extra is
    // skipped.
    const auto minimal = TrackedFlight::decode(
        R"({"requestedIdentifier":"NH105","flightIATA":"NH105","status":"active","departure":{},"arrival":{},"fetchedAt":1,"extra":[1]})");
    ASSERT_TRUE(minimal);
    EXPECT_FALSE(minimal.value().livePosition);
    EXPECT_FALSE(minimal.value().departure.bestKnownTime());
}

// An empty code and a missing one are treated alike: the prefix is dropped and the message stands
// alone. The status -99 has no text of its own and is shown as a number.
TEST(FlightRecords, TextsOfErrorsAndIntervals)
{
    EXPECT_EQ(FlightTrackerServiceError::apiError("usage_limit_reached", "Your monthly limit has been reached.")
                  .description(),
        "aviationstack error usage_limit_reached: Your monthly limit has been reached.");
    EXPECT_EQ(FlightTrackerServiceError::apiError("", "Invalid key.").description(), "Invalid key.");
    EXPECT_EQ(FlightTrackerServiceError::apiError(std::nullopt, "Invalid key.").description(), "Invalid key.");
    EXPECT_EQ(
        FlightTrackerServiceError::missingAPIKey().description(), "Add an aviationstack API key in Settings first.");
    EXPECT_EQ(
        FlightTrackerServiceError::flightNotFound().description(), "No current flight matched that flight number.");
    EXPECT_EQ(FlightTrackerKeychainError{-99}.description(), "Keyring error: -99");

    // Minutes that match no interval give none. Zero is a real choice, manual, but it has no
    // duration, so a caller must handle that before setting a timer.
    EXPECT_FALSE(flightTrackerRefreshIntervalFromMinutes(45));
    EXPECT_FALSE(flightTrackerRefreshIntervalFromMinutes(-15));
    EXPECT_EQ(flightTrackerRefreshIntervalFromMinutes(0), FlightTrackerRefreshInterval::manual);
    EXPECT_FALSE(refreshDuration(FlightTrackerRefreshInterval::manual));
    EXPECT_EQ(refreshDuration(FlightTrackerRefreshInterval::thirtyMinutes), std::chrono::seconds(1800));
    EXPECT_EQ(title(FlightTrackerRefreshInterval::fifteenMinutes), "Every 15 minutes");
}

// The flight and tide texts read in the user's language where the string table has them, keyed by their
// English; the service's code and words go into the error's format as they are.
TEST(FlightRecords, TextsAreLookedUpInTheStringTable)
{
    // Translators are installed on the application object, so one must exist before
    // installTranslator().
    earthdatatesting::ensureWidgetApplication();
    // Answers for the context Localizable and the listed English keys. A null QString means no
    // translation, and Qt then returns the source text, which is why flightNotFound() still reads
    // in English below.
    class German final : public QTranslator {
    public:
        // A QTranslator without a loaded file calls itself empty, and installTranslator() returns
        // false for an empty one, so this override is needed.
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            static const std::map<std::string, QString> table{
                {"aviationstack error %@: %@", QStringLiteral("aviationstack-Fehler %@: %@")},
                {"Add an aviationstack API key in Settings first.",
                    QStringLiteral("Zuerst einen aviationstack-API-Schlüssel in den Einstellungen hinzufügen.")},
                {"Every 15 minutes", QStringLiteral("Alle 15 Minuten")},
                {"No free official tide data is available near this location.",
                    QStringLiteral("Hier gibt es keine freien amtlichen Gezeitendaten.")},
            };
            const auto found = table.find(source);
            return std::string(context) == "Localizable" && found != table.end() ? found->second : QString();
        }
    } german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    // The code and the message hold placeholder marks of their own. Filling one mark after another
    // in the growing text would put the message into the %@ of limit_%@; the expected result shows
    // that inserted words are not scanned again.
    EXPECT_EQ(FlightTrackerServiceError::apiError("limit_%@", "Over 100% used: %1").description(),
        "aviationstack-Fehler limit_%@: Over 100% used: %1");
    EXPECT_EQ(FlightTrackerServiceError::missingAPIKey().description(),
        "Zuerst einen aviationstack-API-Schlüssel in den Einstellungen hinzufügen.");
    EXPECT_EQ(title(FlightTrackerRefreshInterval::fifteenMinutes), "Alle 15 Minuten");
    EXPECT_EQ(TideServiceError{TideServiceError::Case::unavailableForLocation}.description(),
        "Hier gibt es keine freien amtlichen Gezeitendaten.");
    EXPECT_EQ(
        FlightTrackerServiceError::flightNotFound().description(), "No current flight matched that flight number.")
        << "untranslated: the English key";
    // Taken out before the local object goes away. The check after it also shows that title()
    // looks its text up on each call.
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(title(FlightTrackerRefreshInterval::fifteenMinutes), "Every 15 minutes");
}

// readKey() tells a key, no key and a failed read apart. saveKey() can fail through a refused key
// or a keyring status, so its error is a variant, and std::get throws if the other kind is held.
TEST(AviationstackAPIKeyStore, SavesTrimmedUpdatesInPlaceAndDeletesQuietly)
{
    auto keychain = std::make_shared<FakeKeychainItems>();
    AviationstackAPIKeyStore store;
    store.keychain = keychain;
    ASSERT_TRUE(store.readKey());
    EXPECT_FALSE(store.readKey().value()) << "no item reads as none, without an error";

    ASSERT_TRUE(store.saveKey("  abc123\n"));
    EXPECT_EQ(store.readKey().value(), "abc123");
    const auto blank = store.saveKey(" \n\t ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(std::get<FlightTrackerServiceError>(blank.error()), FlightTrackerServiceError::missingAPIKey());
    EXPECT_EQ(store.readKey().value(), "abc123") << "a blank key leaves the stored one";
    ASSERT_TRUE(store.saveKey("second"));
    EXPECT_EQ(keychain->items.size(), 1U);
    EXPECT_EQ(store.readKey().value(), "second");

    ASSERT_TRUE(store.deleteKey());
    EXPECT_FALSE(store.readKey().value());
    EXPECT_TRUE(store.deleteKey()) << "deleting what is not there succeeds";

    // The item was deleted above, yet a failing update fails the save: the update is tried first,
    // and a locked keyring is reported instead of leading to an add.
    keychain->failUpdate = keychainStatus::authFailed;
    const auto locked = store.saveKey("third");
    ASSERT_FALSE(locked);
    EXPECT_EQ(
        std::get<FlightTrackerKeychainError>(locked.error()).description(), "Keyring error: The keyring is locked.");
    keychain->failRead = keychainStatus::notAvailable;
    EXPECT_EQ(store.readKey().error().status, keychainStatus::notAvailable);
}

} // namespace flightrecordstest
} // namespace quillfen
