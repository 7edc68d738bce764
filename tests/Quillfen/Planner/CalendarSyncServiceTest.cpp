/*
 * Checks that a day's text is mirrored as one all-day calendar event, and that a month's events
 * come back sorted under the days they cover. Each test prepares calendars, events or failures on
 * a fake store, calls the service that shares this store, then compares both the returned value
 * and what the store now holds. The service answers with coroutine tasks, and a small helper turns
 * each into a plain value before the next step runs. Saves report success with an optional event
 * identifier or failure with a text, so tests check for success before they use the value.
 */
#include "PlannerTestSupport.h"

#include "Quillfen/Planner/CalendarSyncService.h"
#include "Quillfen/Planner/LocalTime.h"
#include "platform/Calendar/FakeCalendarStore.h"

#include <gtest/gtest.h>

namespace quillfen::calendarsyncservicetest {

using plannertesting::localDate;

// QCoro tasks can be moved but not copied, so the task is taken by value and has to be moved on.
template <typename T> T done(QCoro::Task<T> task)
{
    return plannertesting::settled(std::move(task));
}

// GoogleTest builds a new fixture for each test, so events, failures and settings put on the store
// never reach the next test.
class CalendarSyncServiceTest : public ::testing::Test {
protected:
    CalendarSyncServiceTest()
    {
        // The last flag says whether a calendar can be written to: "holidays" is the read-only one
        // that the refusal and listing tests depend on.
        store->calendarList = {
            {"home", "Home", "Local", true}, {"work", "Work", "Local", true}, {"holidays", "Holidays", "Web", false}};
        store->defaultCalendarId = "home";
    }

    std::shared_ptr<FakeCalendarStore> store = std::make_shared<FakeCalendarStore>();
    // Has to stay below the store: members are initialised in the order of their declaration, and
    // the service is built from the already made pointer.
    CalendarSyncService service{store};
};

// The entry's reminder is the program's own notification, never an alarm of the event (which Evolution's
// alarm notifier, where the desktop runs it, would show a second time).
TEST_F(CalendarSyncServiceTest, MirrorsAnEntryAsOneAllDayEventWithoutAnAlarm)
{
    auto saved
        = done(service.saveDayEntry("  Dentist 10:00\nBring card \n", localDate(2026, 3, 7, 12), "work", std::nullopt));
    ASSERT_TRUE(saved);
    // Success alone is not enough: the result wraps an optional identifier, which must be set
    // before it is dereferenced below.
    ASSERT_TRUE(saved.value());
    ASSERT_EQ(store->storedEvents.size(), 1u);
    const CalendarStoreEvent& event = store->storedEvents.front();
    EXPECT_EQ(event.identifier, *saved.value());
    EXPECT_EQ(event.calendarId, "work");
    // The title is the first line without its outer spaces, while the notes keep both lines and
    // lose only the blanks around the whole text.
    EXPECT_EQ(event.title, "Dentist 10:00");
    EXPECT_EQ(event.notes, "Dentist 10:00\nBring card");
    EXPECT_TRUE(event.isAllDay);
    EXPECT_EQ(event.startDate, localDate(2026, 3, 7));
    // The end is exclusive. Noon on 7 March was passed in, and the event runs from that day's
    // midnight to the midnight of 8 March.
    EXPECT_EQ(event.endDate, localDate(2026, 3, 8));
    EXPECT_EQ(event.url, "halvane://calendar-entry/2026-03-07");
    EXPECT_TRUE(event.alarms.empty());
}

TEST_F(CalendarSyncServiceTest, FindsTheEventByIdentifierOrByURLAndRemovesItForBlankText)
{
    const Date day = localDate(2026, 3, 7, 12);
    const auto first = done(service.saveDayEntry("One", day, "home", std::nullopt));
    ASSERT_TRUE(first);
    // Saved again with the identifier: the same event, an alarm it was given elsewhere gone.
    store->storedEvents.front().alarms = {localDate(2026, 3, 7, 8)};
    const auto second = done(service.saveDayEntry("Two", day, "home", *first.value()));
    EXPECT_EQ(second.value(), first.value());
    ASSERT_EQ(store->storedEvents.size(), 1u);
    EXPECT_TRUE(store->storedEvents.front().alarms.empty());
    // A stale identifier: found by the URL the event carries.
    const auto third = done(service.saveDayEntry("Three", day, "home", std::string("gone")));
    EXPECT_EQ(third.value(), first.value());
    EXPECT_EQ(store->storedEvents.front().title, "Three");
    // Blank text removes it and gives nothing; with no event left, nothing happens.
    EXPECT_EQ(done(service.saveDayEntry(" \n ", day, "home", std::nullopt)).value(), std::nullopt);
    EXPECT_TRUE(store->storedEvents.empty());
    // Clearing a day that has no event succeeds as well, and the last recorded call is still the
    // removal of the first event.
    EXPECT_EQ(done(service.saveDayEntry("", day, "home", std::nullopt)).value(), std::nullopt);
    EXPECT_EQ(store->calls.back(), "remove " + *first.value());
}

// The user made the entry's event "Repeat weekly, 5 times" in their calendar: the entry keeps the
// series' own identifier, yet it is the occurrence of its day only, edited and cleared alone, whichever
// identifier it holds.
TEST_F(CalendarSyncServiceTest, AnEntryWhoseEventTheUserMadeRepeatActsOnItsOwnOccurrenceOnly)
{
    // The first pass clears the day with the series' identifier, the second with the occurrence's
    // identifier that the edit returned. Both must have the same effect.
    for (const bool keepsTheOccurrence : {false, true}) {
        store->storedSeries.clear();
        FakeCalendarStore::Series weekly;
        weekly.event.identifier = "series";
        weekly.event.calendarId = "home";
        weekly.event.title = "Weekly review";
        weekly.event.notes = "Weekly review";
        weekly.event.isAllDay = true;
        weekly.event.startDate = localDate(2027, 1, 5);
        weekly.event.endDate = localDate(2027, 1, 6);
        weekly.event.url = "halvane://calendar-entry/2027-01-05";
        // Steps of seven days from 5 January give 12, 19 and 26 January and, for week 4, 2
        // February.
        for (int week = 0; week < 5; ++week) {
            weekly.starts.push_back(addingLocalDays(localDate(2027, 1, 5), 7 * week));
        }
        store->storedSeries.push_back(weekly);
        const Date day = localDate(2027, 1, 5, 12);
        const std::string own = weekly.occurrenceIdentifier(localDate(2027, 1, 5));
        // Reads the store anew at each call, so the same helper shows the series after the edit
        // and again after the clearing.
        const auto titles = [&] {
            std::vector<std::string> list;
            for (const auto& occurrence : store->storedSeries.front().occurrences()) {
                list.push_back(occurrence.title.value_or("") + " " + calendarDayKey(occurrence.startDate));
            }
            return list;
        };

        const auto edited = done(service.saveDayEntry("Weekly review, agenda", day, "home", std::string("series")));
        ASSERT_TRUE(edited) << edited.error();
        // The caller passed "series" but gets the occurrence's identifier back.
        EXPECT_EQ(edited.value(), own);
        EXPECT_EQ(titles(),
            (std::vector<std::string>{"Weekly review, agenda 2027-01-05", "Weekly review 2027-01-12",
                "Weekly review 2027-01-19", "Weekly review 2027-01-26", "Weekly review 2027-02-02"}));
        // The edit must change the occurrence inside the series and not leave a separate event
        // beside it.
        EXPECT_TRUE(store->storedEvents.empty());

        const auto cleared
            = done(service.saveDayEntry("", day, "home", keepsTheOccurrence ? *edited.value() : std::string("series")));
        ASSERT_TRUE(cleared) << cleared.error();
        EXPECT_EQ(store->calls.back(), "remove " + own);
        EXPECT_EQ(titles(),
            (std::vector<std::string>{"Weekly review 2027-01-12", "Weekly review 2027-01-19",
                "Weekly review 2027-01-26", "Weekly review 2027-02-02"}));
    }
}

TEST_F(CalendarSyncServiceTest, FallsBackToTheDefaultCalendarAndRefusesReadOnlyOnes)
{
    const Date day = localDate(2026, 3, 7, 12);
    EXPECT_EQ(store->storedEvents.size(), 0u);
    // An identifier that matches no calendar is not an error: the event goes to the default,
    // "home".
    ASSERT_TRUE(done(service.saveDayEntry("A", day, "deleted-calendar", std::nullopt)));
    EXPECT_EQ(store->storedEvents.front().calendarId, "home");

    // A calendar that exists but is read-only is refused, even though a default is available. The
    // day is 8 March because 7 March already has an event from the step above.
    const auto readOnly = done(service.saveDayEntry("A", localDate(2026, 3, 8, 12), "holidays", std::nullopt));
    ASSERT_FALSE(readOnly);
    EXPECT_EQ(readOnly.error(), message(CalendarSyncError::noWritableCalendar));

    store->defaultCalendarId.reset();
    EXPECT_EQ(
        done(service.saveDayEntry("A", day, "", std::nullopt)).error(), message(CalendarSyncError::noWritableCalendar));

    // Without access, saving and reading the month report an error, whereas the list of calendars
    // is just empty.
    store->status = CalendarAuthorization::notAvailable;
    EXPECT_EQ(
        done(service.saveDayEntry("A", day, "home", std::nullopt)).error(), message(CalendarSyncError::accessDenied));
    EXPECT_TRUE(done(service.writableCalendars()).empty());
    const auto month = done(service.eventsByDay(day));
    ASSERT_FALSE(month);
    EXPECT_EQ(month.error().kind, CalendarReadFailure::Kind::unavailable);
}

TEST_F(CalendarSyncServiceTest, StoreFailuresAreHandedOnUnchanged)
{
    store->failSave = "disk full";
    const auto saved = done(service.saveDayEntry("A", localDate(2026, 3, 7, 12), "home", std::nullopt));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "disk full");
}

TEST_F(CalendarSyncServiceTest, ADayThatCannotBeReadIsNotMirroredTwice)
{
    // Without the day's events the mirrored event could not be found; a new one would double it.
    const Date day = localDate(2026, 3, 7, 12);
    ASSERT_TRUE(done(service.saveDayEntry("One", day, "home", std::nullopt)));
    // Set only after the first save, which has to succeed. The "stale" identifier below matches no
    // event, so the second save depends on reading the day.
    store->failRead = CalendarReadFailure{CalendarReadFailure::Kind::timedOut, "No answer in time."};
    const auto saved = done(service.saveDayEntry("Two", day, "home", std::string("stale")));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "No answer in time.");
    ASSERT_EQ(store->storedEvents.size(), 1u);
    EXPECT_EQ(store->storedEvents.front().title, "One");
}

TEST_F(CalendarSyncServiceTest, ListsWritableCalendarsByDisplayName)
{
    const auto calendars = done(service.writableCalendars());
    ASSERT_EQ(calendars.size(), 2u);
    EXPECT_EQ(calendars[0].displayName(), "Home \u2014 Local");
    EXPECT_EQ(calendars[1].displayName(), "Work \u2014 Local");
    EXPECT_EQ(done(service.defaultCalendarIdentifier()), "home");
}

TEST_F(CalendarSyncServiceTest, SpreadsAMonthsEventsOverTheDaysTheyCover)
{
    auto event = [](std::string title, Date start, Date end, bool allDay = false) {
        CalendarStoreEvent stored;
        // The title is copied here before the next line moves it away; swapping the two would lose
        // the identifier.
        stored.identifier = title;
        stored.title = std::move(title);
        stored.startDate = start;
        stored.endDate = end;
        stored.isAllDay = allDay;
        stored.calendarTitle = "Home";
        return stored;
    };
    store->storedEvents = {
        event("night", localDate(2026, 3, 3, 22), localDate(2026, 3, 4, 2)),
        event("all day", localDate(2026, 3, 7), localDate(2026, 3, 8), true),
        event("long", localDate(2026, 2, 27, 9), localDate(2026, 3, 2, 10)),
        event("midnight", localDate(2026, 3, 10), localDate(2026, 3, 10)),
        event("moment", localDate(2026, 3, 11, 10), localDate(2026, 3, 11, 10)),
        event("Beta", localDate(2026, 3, 7, 8), localDate(2026, 3, 7, 9)),
        event("alpha", localDate(2026, 3, 7, 8), localDate(2026, 3, 7, 9)),
    };
    store->storedEvents.push_back(event("", localDate(2026, 3, 12, 8), localDate(2026, 3, 12, 9)));
    store->storedEvents.back().title.reset();
    // A moment without an end, at midnight: on its day (an event that ends at the midnight it starts at
    // is on none).
    store->storedEvents.push_back(event("no end", localDate(2026, 3, 19), localDate(2026, 3, 19)));
    store->storedEvents.back().endDate.reset();
    // Any moment in the month selects it; here it is noon on 15 March.
    const auto read = done(service.eventsByDay(localDate(2026, 3, 15, 12)));
    ASSERT_TRUE(read);
    const auto& days = read.value().days;
    // A day without a key and a day with an empty list both give an empty list here.
    auto titles = [&](const std::string& key) {
        std::vector<std::string> list;
        if (days.contains(key)) {
            for (const auto& snapshot : days.at(key)) {
                list.push_back(snapshot.title);
            }
        }
        return list;
    };
    EXPECT_EQ(titles("2026-03-03"), std::vector<std::string>{"night"});
    EXPECT_EQ(titles("2026-03-04"), std::vector<std::string>{"night"});
    // All-day events come first. The other two start at the same time and are ordered by title
    // regardless of case, as plain character order would put "Beta" before "alpha".
    EXPECT_EQ(titles("2026-03-07"), (std::vector<std::string>{"all day", "alpha", "Beta"}));
    // The all-day event ends at this day's midnight, which is exclusive, so it does not spill
    // over.
    EXPECT_EQ(titles("2026-03-08"), std::vector<std::string>{});
    EXPECT_EQ(titles("2026-03-01"), std::vector<std::string>{"long"});
    EXPECT_EQ(titles("2026-03-02"), std::vector<std::string>{"long"});
    // "long" runs from 27 February to 2 March and so covers this day too, but days outside the
    // month asked for get no key at all.
    EXPECT_FALSE(days.contains("2026-02-28"));
    EXPECT_EQ(titles("2026-03-10"), std::vector<std::string>{});
    // Start and end are equal here as well, but at 10:00 and not at midnight, so the event still
    // counts for its day.
    EXPECT_EQ(titles("2026-03-11"), std::vector<std::string>{"moment"});
    EXPECT_EQ(titles("2026-03-12"), std::vector<std::string>{"Untitled event"});
    EXPECT_EQ(titles("2026-03-19"), std::vector<std::string>{"no end"});
    EXPECT_EQ(titles("2026-03-18"), std::vector<std::string>{});
}

} // namespace quillfen::calendarsyncservicetest
