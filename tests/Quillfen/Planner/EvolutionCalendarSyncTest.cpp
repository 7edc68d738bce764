// The calendar mirror against a real Evolution Data Server, started for the test on a private session
// bus with a private home, so that nothing of the user's calendars is touched.

#include "PlannerTestSupport.h"

#include "platform/Calendar/EvolutionCalendarStore.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <filesystem>
#include <map>

namespace quillfen::evolutioncalendarsynctest {

using plannertesting::localDate;
using plannertesting::PlannerTestModel;

class EvolutionCalendarSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!plannertesting::PrivateEvolution::isInstalled()) {
            SKIP_WITHOUT_PEER() << "Evolution Data Server is not installed (tools/install-deps installs it).";
        }
        if (!evolution.startBus()) {
            SKIP_WITHOUT_PEER() << "A private session bus cannot be started here.";
        }
        if (!evolution.openStore()) {
            SKIP_WITHOUT_PEER()
                << "Evolution Data Server did not start on the private bus; the mirror's rules are covered "
                   "by the fake store's tests.";
        }
    }

    std::vector<CalendarStoreEvent> eventsOfDay(Date day)
    {
        auto read = plannertesting::settled(
            store->events(startOfLocalDay(day), addingLocalDays(startOfLocalDay(day), 1), 100));
        return read ? read.value().events : std::vector<CalendarStoreEvent>{};
    }

    plannertesting::PrivateEvolution evolution;
    testing::TemporaryDirectory& home = evolution.home;
    std::shared_ptr<EvolutionCalendarStore>& store = evolution.store;
};

TEST_F(EvolutionCalendarSyncTest, AnEntrySavedThroughTheModelIsMirroredEditedAndRemoved)
{
    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    const Date now = Date::fromUnix(static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    fixture.clock->setNow(now);
    model.now = now;
    fixture.run(model.setCalendarSyncEnabled(true));
    ASSERT_TRUE(model.syncsCalendarEntriesToEvolution.peek()) << model.calendarSyncFeedback.peek().value_or("");
    ASSERT_FALSE(model.availableEvolutionCalendars.peek().empty());
    EXPECT_FALSE(model.selectedEvolutionCalendarIdentifier.peek().empty());

    const Date day = addingLocalDays(startOfLocalDay(now), 3) + 12 * 3600;
    const Date reminder = startOfLocalDay(day) + 8 * 3600;
    fixture.run(model.saveCalendarEntry("  Dentist 10:00\nBring card ", day, reminder));
    EXPECT_EQ(model.calendarSyncFeedback.peek(), "Saved to the system calendar.");
    const auto entry = model.calendarEntry(day);
    ASSERT_TRUE(entry && entry->evolutionEventIdentifier);
    EXPECT_EQ(entry->reminderDate, reminder);
    // The program reminds of the entry itself; the event holds no alarm to be shown a second time.
    EXPECT_EQ(fixture.reminders->calls.back(),
        "schedule halvane.calendar." + calendarDayKey(day) + " Calendar reminder Dentist 10:00\nBring card");

    auto mirrored = plannertesting::settled(store->event(*entry->evolutionEventIdentifier));
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->title, "Dentist 10:00");
    EXPECT_EQ(mirrored->notes, "Dentist 10:00\nBring card");
    EXPECT_TRUE(mirrored->isAllDay);
    EXPECT_EQ(mirrored->startDate, startOfLocalDay(day));
    EXPECT_EQ(mirrored->endDate, addingLocalDays(startOfLocalDay(day), 1));
    EXPECT_EQ(mirrored->url, "halvane://calendar-entry/" + calendarDayKey(day));
    EXPECT_TRUE(mirrored->alarms.empty());
    // The month's events show it under its day.
    const auto& days = model.evolutionCalendarEventsByDay.peek();
    ASSERT_TRUE(days.contains(calendarDayKey(day)));
    EXPECT_EQ(days.at(calendarDayKey(day)).front().title, "Dentist 10:00");

    // An edit changes the same event.
    fixture.run(model.saveCalendarEntry("Dentist 11:00", day, std::nullopt));
    EXPECT_EQ(model.calendarEntry(day)->evolutionEventIdentifier, entry->evolutionEventIdentifier);
    mirrored = plannertesting::settled(store->event(*entry->evolutionEventIdentifier));
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->title, "Dentist 11:00");
    EXPECT_TRUE(mirrored->alarms.empty());
    EXPECT_EQ(eventsOfDay(day).size(), 1u);

    // Clearing the text removes the entry and the event.
    fixture.run(model.saveCalendarEntry(" ", day, std::nullopt));
    EXPECT_FALSE(model.calendarEntry(day));
    EXPECT_FALSE(plannertesting::settled(store->event(*entry->evolutionEventIdentifier)));
    EXPECT_TRUE(eventsOfDay(day).empty());
}

// A Personal calendar of repeating events, read through the model as the calendar card shows it: each
// occurrence on its own day and at its own time, as Evolution shows them.
TEST_F(EvolutionCalendarSyncTest, RepeatingEventsShowEveryOccurrenceOfTheMonth)
{
    // The Personal calendar's file, written before its back end first opens it.
    const std::string folder = home.file("data") + "/evolution/calendar/system";
    std::filesystem::create_directories(folder);
    testing::writeFile(folder + "/calendar.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillfen//Test//EN\r\n"
        // Five days from 3 March, without the 5th.
        "BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Standup\r\nDTSTART:20270303T090000Z\r\n"
        "DTEND:20270303T091500Z\r\nRRULE:FREQ=DAILY;COUNT=5\r\nEXDATE:20270305T090000Z\r\nEND:VEVENT\r\n"
        // Every Wednesday since a year before, one more on a Saturday, the 17th's moved to the 18th.
        "BEGIN:VEVENT\r\nUID:weekly\r\nSUMMARY:Review\r\nDTSTART:20260304T140000Z\r\n"
        "DTEND:20260304T150000Z\r\nRRULE:FREQ=WEEKLY\r\nRDATE:20270320T100000Z\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:weekly\r\nRECURRENCE-ID:20270317T140000Z\r\nSUMMARY:Review moved\r\n"
        "DTSTART:20270318T160000Z\r\nDTEND:20270318T170000Z\r\nEND:VEVENT\r\n"
        // A holiday whose end is its start, and a breakfast on the local clock wherever it is read.
        "BEGIN:VEVENT\r\nUID:holiday\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20270312\r\n"
        "DTEND;VALUE=DATE:20270312\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:floating\r\nSUMMARY:Breakfast\r\nDTSTART:20270325T083000\r\n"
        "DTEND:20270325T093000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:april\r\nSUMMARY:Later\r\nDTSTART:20270402T090000Z\r\n"
        "DTEND:20270402T100000Z\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n");

    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    fixture.clock->setNow(localDate(2027, 3, 15, 12));
    model.now = fixture.clock->now();
    fixture.run(model.setCalendarSyncEnabled(true));
    ASSERT_TRUE(model.syncsCalendarEntriesToEvolution.peek()) << model.calendarSyncFeedback.peek().value_or("");

    const auto utc = [](int day, int hour, int minute = 0) {
        return Date::fromUnix(
            static_cast<double>(QDateTime(QDate(2027, 3, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch()));
    };
    // Every occurrence by its day key (local days), with its start.
    std::map<std::string, std::vector<std::pair<std::string, Date>>> expected;
    const auto add
        = [&](const std::string& title, Date start) { expected[calendarDayKey(start)].emplace_back(title, start); };
    for (const int day : {3, 4, 6, 7}) {
        add("Standup", utc(day, 9));
    }
    for (const int day : {3, 10, 24, 31}) {
        add("Review", utc(day, 14));
    }
    add("Review moved", utc(18, 16));
    add("Review", utc(20, 10));
    add("Holiday", localDate(2027, 3, 12));
    add("Breakfast", localDate(2027, 3, 25, 8, 30));

    std::map<std::string, std::vector<std::pair<std::string, Date>>> shown;
    for (const auto& [key, events] : model.evolutionCalendarEventsByDay.peek()) {
        for (const EvolutionCalendarEvent& event : events) {
            shown[key].emplace_back(event.title, event.startDate);
        }
    }
    for (auto* days : {&expected, &shown}) {
        for (auto& [key, list] : *days) {
            std::sort(list.begin(), list.end());
        }
    }
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(model.evolutionCalendarNotice.peek());
    const auto holiday = model.evolutionCalendarEventsByDay.peek().at("2027-03-12").front();
    EXPECT_TRUE(holiday.isAllDay);
    EXPECT_EQ(holiday.endDate, localDate(2027, 3, 13));

    // Removing one occurrence leaves the rest of its series.
    const auto month = plannertesting::settled(store->events(localDate(2027, 3, 1), localDate(2027, 4, 1), 100));
    ASSERT_TRUE(month);
    std::optional<CalendarStoreEvent> fourth;
    for (const CalendarStoreEvent& event : month.value().events) {
        if (event.title == "Standup" && event.startDate == utc(4, 9)) {
            fourth = event;
        }
    }
    ASSERT_TRUE(fourth && fourth->isOccurrence);
    ASSERT_TRUE(plannertesting::settled(store->removeEvent(fourth->identifier)));
    fixture.run(model.reloadEvolutionCalendarEvents(localDate(2027, 3, 15, 12)));
    const auto& days = model.evolutionCalendarEventsByDay.peek();
    EXPECT_FALSE(days.contains(calendarDayKey(utc(4, 9))));
    for (const int day : {3, 6, 7}) {
        EXPECT_TRUE(days.contains(calendarDayKey(utc(day, 9)))) << day;
    }
}

TEST(EvolutionCalendarStoreWithoutServer, SaysTheSystemCalendarIsNotAvailable)
{
    plannertesting::ensureWidgetApplication();
    testing::PrivateBus bus; // no services at all
    testing::ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // One store, as the program has: the library keeps one source registry for the whole process.
    auto store = std::make_shared<EvolutionCalendarStore>(std::chrono::seconds(2));
    EXPECT_EQ(plannertesting::settled(store->settledAuthorizationStatus()), CalendarAuthorization::notAvailable);
    EXPECT_TRUE(plannertesting::settled(store->calendars()).empty());
    PlannerTestModel fixture(nullptr, store);
    fixture.run(fixture.model->setCalendarSyncEnabled(true));
    EXPECT_FALSE(fixture.model->syncsCalendarEntriesToEvolution.peek());
    EXPECT_TRUE(fixture.model->calendarSyncFeedback.peek().value_or("").starts_with(
        UnavailableCalendarStore::unavailableMessage))
        << fixture.model->calendarSyncFeedback.peek().value_or("");
}

} // namespace quillfen::evolutioncalendarsynctest
