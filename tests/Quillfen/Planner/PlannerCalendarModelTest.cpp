/*
 * Takes the model's calendar entries through saving, blanking, reminding and mirroring to a system
 * calendar, then checks what is shown of that calendar when reading it fails or brings too much.
 * Model calls are coroutines: most are run to their end by the fixture, while some are started and
 * left waiting so that a second call overlaps them. A test first sets what the fake store and the
 * reminder scheduler will answer, then acts, then reads the model's values. The scheduler's list
 * of calls keeps growing, so tests clear it before the step they look at.
 */
#include "PlannerTestSupport.h"

#include <gtest/gtest.h>

namespace quillfen::plannercalendarmodeltest {

using namespace std::chrono_literals;
using plannertesting::localDate;
using plannertesting::PlannerTestModel;

class CalendarModelTest : public ::testing::Test {
protected:
    CalendarModelTest()
    {
        // The default is the second calendar, so a test that finds "work" selected knows that the
        // default was used and not just the first in the list.
        fixture.store->calendarList = {{"home", "Home", "Local", true}, {"work", "Work", "Local", true}};
        fixture.store->defaultCalendarId = "work";
        // The reminders on 7 March used below lie ahead of this time, and one on 1 February lies
        // behind it.
        fixture.clock->setNow(localDate(2026, 3, 1, 9));
        model().now = fixture.clock->now();
    }
    AppModel& model() { return *fixture.model; }
    // Returns once the save has ended. A reminder that could not be scheduled is not returned
    // here; it shows in the model's errorMessage.
    void save(const std::string& text, Date date, std::optional<Date> reminder = std::nullopt)
    {
        fixture.run(model().saveCalendarEntry(text, date, reminder));
    }
    // Gives the list itself and not a copy, so that clearing it through this call works.
    std::vector<std::string>& calls() { return fixture.reminders->calls; }

    PlannerTestModel fixture;
    // Noon of the day whose entry has the key 2026-03-07; the hour is not part of the key.
    const Date day = localDate(2026, 3, 7, 12);
};

TEST_F(CalendarModelTest, LocalEntriesKeepTheirTextAndRemindWithTheTrimmedText)
{
    const Date reminder = localDate(2026, 3, 7, 8);
    save("  Dentist\n", day, reminder);
    EXPECT_EQ(model().calendarEntryText(day), "  Dentist\n");
    EXPECT_EQ(model().calendarEntry(day)->reminderDate, reminder);
    EXPECT_TRUE(model().hasCalendarContent(day));
    // The notification's identifier is made from the day, so a later save or removal of that day
    // reaches the same notification.
    EXPECT_EQ(calls(), std::vector<std::string>{"schedule halvane.calendar.2026-03-07 Calendar reminder Dentist"});

    // Blank text removes the entry and its reminder, whatever reminder is passed.
    calls().clear();
    save(" \n ", day, reminder);
    EXPECT_FALSE(model().calendarEntry(day));
    EXPECT_FALSE(model().hasCalendarContent(day));
    EXPECT_EQ(calls(), std::vector<std::string>{"cancel halvane.calendar.2026-03-07"});
}

TEST_F(CalendarModelTest, AReminderThatCannotBeScheduledIsClearedWithAMessage)
{
    // The reminder is a month before the clock's time. The entry is stored all the same, and only
    // its reminder is lost.
    save("Old", day, localDate(2026, 2, 1, 8));
    EXPECT_EQ(model().errorMessage.peek(),
        "The calendar entry was saved, but its reminder could not be scheduled: Choose a reminder time in the future.");
    EXPECT_EQ(model().calendarEntryText(day), "Old");
    // The date is removed too, so the entry does not promise a reminder that will not come.
    EXPECT_FALSE(model().calendarEntry(day)->reminderDate);
}

TEST_F(CalendarModelTest, ALateFailureOfAnOlderSaveIsNotReported)
{
    // The first save is to fail, but only a second after it asked the scheduler, when the second
    // save has already replaced its entry.
    fixture.reminders->failure = ReminderFailure{ReminderNotificationError::system, "busy"};
    fixture.reminders->delay = 1s;
    bool firstDone = false;
    // The closure needs a name that outlives the wait: a coroutine lambda reads its captures from
    // the closure object, which must still exist when it resumes.
    auto first = [&]() -> QCoro::Task<> {
        co_await model().saveCalendarEntry("First", day, localDate(2026, 3, 7, 8));
        firstDone = true;
    };
    // A QCoro task starts running when it is called, so this save has reached the scheduler before
    // the settings below are changed for the second one.
    auto running = first();
    fixture.reminders->failure.reset();
    fixture.reminders->delay = 0ms;
    const Date second = localDate(2026, 3, 7, 9);
    save("Second", day, second);
    // Waits until the late failure has come back to the first save; checking earlier would prove
    // nothing.
    plannertesting::finish(*fixture.clock, [&] { return firstDone; });
    EXPECT_FALSE(model().errorMessage.peek());
    // The late failure must not clear the newer save's reminder either.
    EXPECT_EQ(model().calendarEntry(day)->reminderDate, second);
}

// Mirrored or not, an entry's reminder is the program's own notification: the desktop may run nothing
// that shows an event's alarm, and the event holds none that would be shown a second time.
TEST_F(CalendarModelTest, SwitchingOnMirrorsEveryEntryAndTheProgramKeepsRemindingOfThem)
{
    save("Dentist", day, localDate(2026, 3, 7, 8));
    // Blank text makes no entry, so a single event is expected from the switch below.
    save("   ", localDate(2026, 3, 8, 12));
    calls().clear();
    // Access has not been decided yet, so switching on has to ask for it, and asks once.
    fixture.store->status = CalendarAuthorization::notDetermined;
    fixture.run(model().setCalendarSyncEnabled(true));
    EXPECT_EQ(fixture.store->accessRequests, 1);
    EXPECT_TRUE(model().syncsCalendarEntriesToEvolution.peek());
    // The settings key differs from the name of the model's value. A switch already stored is
    // found only under this key.
    EXPECT_TRUE(model().defaults().boolValue("syncsCalendarEntriesToApple"));
    EXPECT_EQ(model().selectedEvolutionCalendarIdentifier.peek(), "work");
    EXPECT_EQ(model().availableEvolutionCalendars.peek().size(), 2u);
    EXPECT_EQ(model().calendarSyncFeedback.peek(), "Local entries synced to the system calendar.");
    ASSERT_EQ(fixture.store->storedEvents.size(), 1u);
    // The entry remembers its event's identifier; this is what lets later saves change that event
    // instead of adding another.
    EXPECT_EQ(model().calendarEntry(day)->evolutionEventIdentifier, fixture.store->storedEvents[0].identifier);
    EXPECT_TRUE(fixture.store->storedEvents[0].alarms.empty());
    EXPECT_TRUE(calls().empty()) << "the reminder stays scheduled";
    EXPECT_FALSE(model().isUpdatingCalendarSync.peek());

    // Saving while mirrored updates the same event and schedules the reminder; a mirror failure keeps
    // the entry and reminds the same way.
    save("Dentist at ten", day, localDate(2026, 3, 7, 9));
    EXPECT_EQ(fixture.store->storedEvents.size(), 1u);
    EXPECT_EQ(fixture.store->storedEvents[0].title, "Dentist at ten");
    EXPECT_TRUE(fixture.store->storedEvents[0].alarms.empty());
    EXPECT_EQ(model().calendarSyncFeedback.peek(), "Saved to the system calendar.");
    EXPECT_EQ(
        calls(), std::vector<std::string>{"schedule halvane.calendar.2026-03-07 Calendar reminder Dentist at ten"});
    // The failure stays set until it is reset, so this save is stored locally and the event keeps
    // its old title.
    fixture.store->failSave = "The calendar is full.";
    calls().clear();
    save("Dentist at eleven", day, localDate(2026, 3, 7, 10));
    EXPECT_EQ(model().calendarSyncFeedback.peek(),
        "Saved locally, but the system calendar could not be updated: The calendar is full.");
    EXPECT_EQ(model().calendarEntryText(day), "Dentist at eleven");
    EXPECT_EQ(
        calls(), std::vector<std::string>{"schedule halvane.calendar.2026-03-07 Calendar reminder Dentist at eleven"});

    // Switching off keeps the identifiers; switching on again updates the same event.
    fixture.store->failSave.reset();
    fixture.run(model().setCalendarSyncEnabled(false));
    // Switching off empties the list of calendars to choose from but leaves the mirrored events in
    // the store.
    EXPECT_TRUE(model().availableEvolutionCalendars.peek().empty());
    fixture.run(model().setCalendarSyncEnabled(true));
    EXPECT_EQ(fixture.store->storedEvents.size(), 1u);
    // The title that the failed save could not write arrives now, because switching on pushes each
    // entry again.
    EXPECT_EQ(fixture.store->storedEvents[0].title, "Dentist at eleven");

    // Blank text removes the mirrored event and the reminder.
    calls().clear();
    save("", day);
    EXPECT_TRUE(fixture.store->storedEvents.empty());
    EXPECT_EQ(calls(), std::vector<std::string>{"cancel halvane.calendar.2026-03-07"});
}

TEST(CalendarModelSwitch, FailedSwitchOnRestoresTheSwitchAndSaysWhy)
{
    // One way in which switching on fails: `prepare` sets up the store, and `feedback` is what the
    // user must then read.
    struct Case {
        const char* what;
        std::function<void(FakeCalendarStore&)> prepare;
        std::string feedback;
    };
    const std::vector<Case> cases = {
        {"refused",
            [](FakeCalendarStore& store) {
                store.status = CalendarAuthorization::denied;
                store.accessAnswer = false;
            },
            message(CalendarSyncError::accessDenied)},
        {"no store",
            [](FakeCalendarStore& store) {
                store.status = CalendarAuthorization::notAvailable;
                // Here the request for access itself fails and brings its own message, which is
                // shown as it is; a plain false above gives the access-denied text.
                store.accessAnswer = Failure(std::string(UnavailableCalendarStore::unavailableMessage));
            },
            UnavailableCalendarStore::unavailableMessage},
        {"no writable calendar", [](FakeCalendarStore& store) { store.calendarList.clear(); },
            "No writable system calendar is available."},
    };
    for (const Case& c : cases) {
        // Each case has a model of its own, so no feedback or switch is left over from the case
        // before.
        PlannerTestModel local;
        local.store->calendarList = {{"home", "Home", "Local", true}};
        // Runs after the calendar list is filled, since the last case empties that list.
        c.prepare(*local.store);
        local.run(local.model->setCalendarSyncEnabled(true));
        EXPECT_FALSE(local.model->syncsCalendarEntriesToEvolution.peek()) << c.what;
        EXPECT_EQ(local.model->calendarSyncFeedback.peek(), c.feedback) << c.what;
        // The busy mark must be taken back on failure as well; while it is set, a refresh does
        // nothing.
        EXPECT_FALSE(local.model->isUpdatingCalendarSync.peek()) << c.what;
    }
}

TEST_F(CalendarModelTest, RefreshSwitchesOnOrReportsUpToDate)
{
    // The switch is still off, so the first refresh turns mirroring on; the second finds it on and
    // only reports.
    fixture.run(model().refreshEvolutionCalendar(day));
    EXPECT_TRUE(model().syncsCalendarEntriesToEvolution.peek());
    fixture.run(model().refreshEvolutionCalendar(day));
    EXPECT_EQ(model().calendarSyncFeedback.peek(), "The system calendar is up to date.");

    // Set by hand to act as an update still under way. With the feedback emptied, any text found
    // afterwards would come from the refresh, which must leave at once.
    model().isUpdatingCalendarSync = true;
    model().calendarSyncFeedback = std::optional<std::string>();
    fixture.run(model().refreshEvolutionCalendar(day));
    EXPECT_FALSE(model().calendarSyncFeedback.peek());
    model().isUpdatingCalendarSync = false;

    // An unknown identifier changes neither the selection nor the feedback.
    model().selectEvolutionCalendar("unknown");
    EXPECT_EQ(model().selectedEvolutionCalendarIdentifier.peek(), "work");
    EXPECT_FALSE(model().calendarSyncFeedback.peek());
    model().selectEvolutionCalendar("home");
    EXPECT_EQ(model().selectedEvolutionCalendarIdentifier.peek(), "home");
    EXPECT_EQ(model().calendarSyncFeedback.peek(), "New and edited Zentrova entries will use this system calendar.");
}

// Starts `task`, which sets `done` when it has ended.
QCoro::Task<> started(QCoro::Task<> task, bool& done)
{
    co_await std::move(task);
    done = true;
}

// The system calendar answers slowly. Switched off while it was being switched on, the mirror stays off
// and writes nothing; an edit of a day while every entry is being pushed acts on the event the push made.
TEST_F(CalendarModelTest, WritesAndSwitchesWhileTheCalendarAnswersSlowlyFollowTheLatestRequest)
{
    save("Dentist", day);
    // The store keeps its answers back until they are released, so switching on stops halfway.
    fixture.store->holdAnswers = true;
    bool switched = false;
    auto on = started(model().setCalendarSyncEnabled(true), switched);
    // Makes sure that switching on is really waiting; otherwise the two switches would simply run
    // one after the other.
    ASSERT_GT(fixture.store->heldCalls(), 0u);
    // Switching off ends without waiting for the held answer. When that answer comes, the older
    // request must see that it no longer counts.
    fixture.run(model().setCalendarSyncEnabled(false));
    fixture.store->releaseAnswers();
    plannertesting::finish(*fixture.clock, [&] { return switched; });
    EXPECT_FALSE(model().syncsCalendarEntriesToEvolution.peek());
    EXPECT_FALSE(model().isUpdatingCalendarSync.peek());
    EXPECT_TRUE(model().availableEvolutionCalendars.peek().empty());
    EXPECT_TRUE(fixture.store->allEvents().empty());
    // No write reached the store, so the entry was not mirrored and then removed again.
    EXPECT_TRUE(fixture.store->calls.empty());

    // On, then every entry pushed (its save held) while the day is edited.
    fixture.run(model().setCalendarSyncEnabled(true));
    ASSERT_EQ(fixture.store->storedEvents.size(), 1u);
    fixture.store->storedEvents.clear(); // deleted in the system calendar
    // The entry forgets its event as well, so the push has to create a new one, whose identifier
    // is known only after the held save is answered.
    model().calendarEntries.mutate(
        [&](CalendarEntries& entries) { entries.begin()->second.evolutionEventIdentifier.reset(); });
    fixture.store->holdAnswers = true;
    bool refreshed = false;
    bool edited = false;
    auto refresh = started(model().refreshEvolutionCalendar(day), refreshed);
    // Started while the push is still waiting. If the edit did not use the event made by the push,
    // it would create a second one for the same day.
    auto edit = started(model().saveCalendarEntry("Dentist at ten", day, std::nullopt), edited);
    fixture.store->releaseAnswers();
    plannertesting::finish(*fixture.clock, [&] { return refreshed && edited; });
    // One event with the edited title shows that the edit changed the pushed event and that the
    // push did not write the older text over it.
    ASSERT_EQ(fixture.store->storedEvents.size(), 1u);
    EXPECT_EQ(fixture.store->storedEvents[0].title, "Dentist at ten");
    EXPECT_EQ(model().calendarEntry(day)->evolutionEventIdentifier, fixture.store->storedEvents[0].identifier);
}

TEST(CalendarModelStart, MirroringWithoutAStoreSaysSoAndStaysOn)
{
    std::shared_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    // Stored before the model is made, because the model takes up the switch when it is
    // constructed.
    defaults->setValue("syncsCalendarEntriesToApple", true);
    auto unavailable = std::make_shared<UnavailableCalendarStore>();
    PlannerTestModel fixture(defaults, unavailable);
    EXPECT_TRUE(fixture.model->syncsCalendarEntriesToEvolution.peek());
    // Starting with a stored switch gives the general access message, not the store's own text
    // that switching on by hand shows.
    EXPECT_EQ(fixture.model->calendarSyncFeedback.peek(), message(CalendarSyncError::accessDenied));
}

} // namespace quillfen::plannercalendarmodeltest

namespace quillfen::plannercalendarmodeltest {

// What the card shows of the system calendar when it cannot be read, and when it holds more than is read.
TEST_F(CalendarModelTest, AMonthThatCannotBeReadKeepsItsDaysAndSaysWhy)
{
    CalendarStoreEvent meeting;
    meeting.identifier = "home/meeting#20260305T090000Z";
    meeting.isOccurrence = true;
    meeting.title = "Meeting";
    meeting.startDate = localDate(2026, 3, 5, 10);
    meeting.endDate = localDate(2026, 3, 5, 11);
    fixture.store->storedEvents = {meeting};
    // Switching on also reads the month, which puts the meeting on its day.
    fixture.run(model().setCalendarSyncEnabled(true));
    // The day must be shown at the start, or finding it kept after the failed reads below would
    // mean nothing.
    ASSERT_TRUE(model().evolutionCalendarEventsByDay.peek().contains("2026-03-05"));
    EXPECT_FALSE(model().evolutionCalendarNotice.peek());

    struct Case {
        const char* name;
        std::function<void(FakeCalendarStore&)> prepare;
        std::string notice;
    };
    // The cases run in order on one model: the second takes back the first one's read failure, so
    // that only the missing service is left as the reason.
    const std::vector<Case> cases = {
        {"no answer in time",
            [](FakeCalendarStore& store) {
                store.failRead = CalendarReadFailure{CalendarReadFailure::Kind::timedOut, "No answer in time."};
            },
            "No answer in time."},
        {"the service went away",
            [](FakeCalendarStore& store) {
                store.failRead.reset();
                store.status = CalendarAuthorization::notAvailable;
            },
            UnavailableCalendarStore::unavailableMessage},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        item.prepare(*fixture.store);
        // The store is emptied first, so a read that succeeded would drop 5 March; the day can
        // only remain if the failed read left the shown days alone.
        fixture.store->storedEvents.clear();
        fixture.store->notifyChanged();
        plannertesting::finish(*fixture.clock, [&] { return model().evolutionCalendarNotice.peek() == item.notice; });
        EXPECT_EQ(model().evolutionCalendarNotice.peek(), item.notice);
        EXPECT_TRUE(model().evolutionCalendarEventsByDay.peek().contains("2026-03-05"));
    }

    // The service returns with more occurrences than a month load reads: the rest are counted.
    fixture.store->status = CalendarAuthorization::fullAccess;
    // Three occurrences more than one load takes, to match the 3 in the notice.
    for (std::size_t index = 0; index < CalendarSyncService::maximumOccurrences + 3; ++index) {
        CalendarStoreEvent tick = meeting;
        tick.identifier = "home/tick#" + std::to_string(index);
        // The ticks start one second apart from midnight and last a second each, so they stay on 9
        // March as long as the limit is well below a day's 86,400 seconds.
        tick.startDate = localDate(2026, 3, 9) + static_cast<double>(index);
        tick.endDate = tick.startDate + 1.0;
        fixture.store->storedEvents.push_back(tick);
    }
    fixture.store->notifyChanged();
    // The meeting is no longer in the store, so its day disappears once a read has succeeded; that
    // is the sign to wait for.
    plannertesting::finish(
        *fixture.clock, [&] { return !model().evolutionCalendarEventsByDay.peek().contains("2026-03-05"); });
    // The count of what was left out takes the place of the earlier failure's notice.
    EXPECT_EQ(model().evolutionCalendarNotice.peek(), "And 3 more events this month are not shown.");
    EXPECT_EQ(
        model().evolutionCalendarEventsByDay.peek().at("2026-03-09").size(), CalendarSyncService::maximumOccurrences);
}

} // namespace quillfen::plannercalendarmodeltest
