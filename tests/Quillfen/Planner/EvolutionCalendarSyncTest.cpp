// The calendar mirror against a real Evolution Data Server, started for the test on a private session
// bus with a private home, so that nothing of the user's calendars is touched.

#include "PlannerTestSupport.h"

#include "Quillfen/Planner/Views/DesktopCalendarModule.h"

#include "platform/Calendar/EvolutionCalendarStore.h"
#include "tests/support/QtEventLoopWaits.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <csignal>
#include <sys/types.h>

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
        prepareHome();
        if (!evolution.startBus()) {
            SKIP_WITHOUT_PEER() << "A private session bus cannot be started here.";
        }
        if (!evolution.openStore()) {
            SKIP_WITHOUT_PEER()
                << "Evolution Data Server did not start on the private bus; the mirror's rules are covered "
                   "by the fake store's tests.";
        }
    }

    // What the services find in the home when they start.
    virtual void prepareHome() { }

    // The Personal calendar holds `events` (VEVENT blocks) before its back end first opens it.
    void writePersonalCalendar(const std::string& events)
    {
        const std::string folder = home.file("data") + "/evolution/calendar/system";
        std::filesystem::create_directories(folder);
        testing::writeFile(folder + "/calendar.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillfen//Test//EN\r\n" + events + "END:VCALENDAR\r\n");
    }

    // The model's clock set to `now` and the mirror switched on, which lists the calendars and reads the
    // month (as the card's first showing does); whether it is on.
    static bool switchOn(PlannerTestModel& fixture, Date now)
    {
        fixture.clock->setNow(now);
        fixture.model->now = now;
        fixture.run(fixture.model->setCalendarSyncEnabled(true));
        EXPECT_TRUE(fixture.model->syncsCalendarEntriesToEvolution.peek())
            << fixture.model->calendarSyncFeedback.peek().value_or("");
        return fixture.model->syncsCalendarEntriesToEvolution.peek();
    }

    static Date currentTime() { return Date::fromUnix(static_cast<double>(QDateTime::currentSecsSinceEpoch())); }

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

// An event that another program adds, changes or removes in a calendar the store has read is told to the
// store's change handler, without a reading of the store's own.
TEST_F(EvolutionCalendarSyncTest, AChangeMadeElsewhereIsTold)
{
    const Date day = addingLocalDays(startOfLocalDay(currentTime()), 2) + 10 * 3600;
    int changes = 0;
    store->setChangeHandler([&] { ++changes; });
    ASSERT_TRUE(eventsOfDay(day).empty());
    const auto calendars = plannertesting::settled(store->calendars());
    const auto writable = std::find_if(calendars.begin(), calendars.end(),
        [](const CalendarStoreCalendar& calendar) { return calendar.allowsContentModifications; });
    ASSERT_NE(writable, calendars.end());
    // Another program: a store of its own, with its own connection to the calendars.
    auto other = std::make_shared<EvolutionCalendarStore>();
    ASSERT_EQ(plannertesting::settled(other->settledAuthorizationStatus()), CalendarAuthorization::fullAccess);
    const auto told = [&](int before) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return changes > before;
            },
            std::chrono::seconds(10));
    };
    CalendarStoreEvent event;
    event.calendarId = writable->id;
    event.title = "Made elsewhere";
    event.startDate = day;
    event.endDate = day + 3600;
    const int beforeAdding = changes;
    const auto saved = plannertesting::settled(other->saveEvent(event));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(told(beforeAdding)) << "added";
    event.identifier = saved.value();
    event.title = "Changed elsewhere";
    const int beforeChanging = changes;
    ASSERT_TRUE(plannertesting::settled(other->saveEvent(event)));
    EXPECT_TRUE(told(beforeChanging)) << "changed";
    const int beforeRemoving = changes;
    ASSERT_TRUE(plannertesting::settled(other->removeEvent(event.identifier)));
    EXPECT_TRUE(told(beforeRemoving)) << "removed";
}

// The process started by this test's bus that runs `program` (not its helpers of longer names), or 0.
pid_t serviceOfBus(const std::string& program, const std::string& busAddress)
{
    const std::string wanted = "DBUS_SESSION_BUS_ADDRESS=" + busAddress;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream command(entry.path() / "cmdline", std::ios::binary);
        std::string first;
        std::getline(command, first, '\0');
        if (std::filesystem::path(first).filename() != program) {
            continue;
        }
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environment, variable, '\0')) {
            if (variable == wanted) {
                return static_cast<pid_t>(std::stol(name));
            }
        }
    }
    return 0;
}

// A calendar factory that ends while its calendars are open (it crashed, or an update restarted it) is
// told as a change; its calendars are opened again at the next reading, which reads what was made since,
// and their changes are told again.
TEST_F(EvolutionCalendarSyncTest, ACalendarFactoryThatEndsIsOpenedAgainAtTheNextReading)
{
    const Date day = addingLocalDays(startOfLocalDay(currentTime()), 3) + 9 * 3600;
    int changes = 0;
    store->setChangeHandler([&] { ++changes; });
    ASSERT_TRUE(eventsOfDay(day).empty());
    const pid_t factory = serviceOfBus("evolution-calendar-factory", evolution.bus->address());
    ASSERT_GT(factory, 0);
    const auto told = [&](int before, std::chrono::seconds limit) {
        return testing::waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return changes > before;
            },
            limit);
    };
    const int beforeEnd = changes;
    ASSERT_EQ(::kill(factory, SIGKILL), 0);
    EXPECT_TRUE(told(beforeEnd, std::chrono::seconds(15))) << "the factory's end";

    // Another program's store starts the factory again (the bus does, on its first call).
    auto other = std::make_shared<EvolutionCalendarStore>();
    ASSERT_EQ(plannertesting::settled(other->settledAuthorizationStatus()), CalendarAuthorization::fullAccess);
    const auto calendars = plannertesting::settled(other->calendars());
    const auto writable = std::find_if(calendars.begin(), calendars.end(),
        [](const CalendarStoreCalendar& calendar) { return calendar.allowsContentModifications; });
    ASSERT_NE(writable, calendars.end());
    CalendarStoreEvent event;
    event.calendarId = writable->id;
    event.title = "Made after the restart";
    event.startDate = day;
    event.endDate = day + 3600;
    const auto saved = plannertesting::settled(other->saveEvent(event));
    ASSERT_TRUE(saved) << saved.error();
    const auto titles = [&] {
        std::vector<std::string> found;
        for (const auto& read : eventsOfDay(day)) {
            found.push_back(read.title.value_or(""));
        }
        return found;
    };
    EXPECT_EQ(titles(), std::vector<std::string>{"Made after the restart"});
    EXPECT_NE(serviceOfBus("evolution-calendar-factory", evolution.bus->address()), factory);

    event.identifier = saved.value();
    event.title = "Changed after the restart";
    const int beforeChange = changes;
    ASSERT_TRUE(plannertesting::settled(other->saveEvent(event)));
    EXPECT_TRUE(told(beforeChange, std::chrono::seconds(10))) << "a change after the restart";
    EXPECT_EQ(titles(), std::vector<std::string>{"Changed after the restart"});
}

TEST_F(EvolutionCalendarSyncTest, AnEntrySavedThroughTheModelIsMirroredEditedAndRemoved)
{
    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    const Date now = currentTime();
    ASSERT_TRUE(switchOn(fixture, now));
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
    writePersonalCalendar(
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
        // An evening shift, and a night shift listed as a period of its own length.
        "BEGIN:VEVENT\r\nUID:shift\r\nSUMMARY:Shift\r\nDTSTART:20270326T190000Z\r\nDTEND:20270326T230000Z\r\n"
        "RDATE;VALUE=PERIOD:20270327T190000Z/20270328T080000Z\r\nEND:VEVENT\r\n"
        // A moment at midnight on the local clock, without a title or an end.
        "BEGIN:VEVENT\r\nUID:untitled\r\nDTSTART:20270319T000000\r\nEND:VEVENT\r\n");

    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    ASSERT_TRUE(switchOn(fixture, localDate(2027, 3, 15, 12)));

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
    add("Untitled event", localDate(2027, 3, 19));
    // On every local day it covers.
    const auto addSpan = [&](const std::string& title, Date start, Date end) {
        for (Date day = startOfLocalDay(start); day < end; day = addingLocalDays(day, 1)) {
            expected[calendarDayKey(day)].emplace_back(title, start);
        }
    };
    addSpan("Shift", utc(26, 19), utc(26, 23));
    addSpan("Shift", utc(27, 19), utc(28, 8));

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
    for (const EvolutionCalendarEvent& event :
        model.evolutionCalendarEventsByDay.peek().at(calendarDayKey(utc(28, 7)))) {
        if (event.title == "Shift") {
            EXPECT_EQ(event.endDate, utc(28, 8));
        }
    }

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
    // The night shift read alone by its own identifier: its own period.
    for (const CalendarStoreEvent& event : month.value().events) {
        if (event.title == "Shift" && event.startDate == utc(27, 19)) {
            EXPECT_EQ(event.endDate, utc(28, 8));
            const auto alone = plannertesting::settled(store->event(event.identifier));
            ASSERT_TRUE(alone);
            EXPECT_EQ(alone->startDate, utc(27, 19));
            EXPECT_EQ(alone->endDate, utc(28, 8));
        }
    }
    ASSERT_TRUE(plannertesting::settled(store->removeEvent(fourth->identifier)));
    fixture.run(model.reloadEvolutionCalendarEvents(localDate(2027, 3, 15, 12)));
    const auto& days = model.evolutionCalendarEventsByDay.peek();
    EXPECT_FALSE(days.contains(calendarDayKey(utc(4, 9))));
    for (const int day : {3, 6, 7}) {
        EXPECT_TRUE(days.contains(calendarDayKey(utc(day, 9)))) << day;
    }
}

// The user made the entry's event "Repeat weekly, 5 times" in Evolution, so that the entry holds the
// series' own identifier: the entry edited and then cleared on the card changes and removes the
// occurrence of its own day; the other four stay as the user made them.
TEST_F(EvolutionCalendarSyncTest, AnEntryMadeWeeklyInEvolutionIsEditedAndClearedOnItsOwnDayOnly)
{
    writePersonalCalendar("BEGIN:VEVENT\r\nUID:weekly-review\r\nSUMMARY:Weekly review\r\n"
                          "DESCRIPTION:Weekly review\r\nDTSTART;VALUE=DATE:20270105\r\n"
                          "DTEND;VALUE=DATE:20270106\r\nRRULE:FREQ=WEEKLY;COUNT=5\r\n"
                          "URL:halvane://calendar-entry/2027-01-05\r\nEND:VEVENT\r\n");
    const auto personal = plannertesting::settled(store->defaultCalendarForNewEvents());
    ASSERT_TRUE(personal);
    const std::string series = personal->id + "/weekly-review";
    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    const Date day = localDate(2027, 1, 5);
    model.calendarEntries.mutate([&](CalendarEntries& entries) {
        entries[calendarDayKey(day)] = CalendarDayEntry{"Weekly review", series, std::nullopt};
    });
    ASSERT_TRUE(switchOn(fixture, localDate(2027, 1, 4, 9)));
    // What Evolution holds of the series: each occurrence's title by its day.
    const auto occurrences = [&] {
        std::vector<std::string> shown;
        const auto read = plannertesting::settled(store->events(localDate(2027, 1, 1), localDate(2027, 2, 10), 100));
        EXPECT_TRUE(read);
        if (read) {
            for (const CalendarStoreEvent& event : read.value().events) {
                shown.push_back(calendarDayKey(event.startDate) + " " + event.title.value_or(""));
            }
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    const std::vector<std::string> others = {
        "2027-01-12 Weekly review", "2027-01-19 Weekly review", "2027-01-26 Weekly review", "2027-02-02 Weekly review"};

    DesktopCalendarModule card(model, DesktopDashboardPalette::darkWallpaper(), 1.0, nullptr);
    const auto edit = [&](const QString& text) {
        card.selectDay(day);
        card.beginEditing();
        card.setDraft(text);
        card.finishEditing(true);
        plannertesting::finish(*fixture.clock, [&] { return !card.isSaving() && !card.selectedDate(); });
        plannertesting::finish(*fixture.clock, [&] { return !model.isUpdatingCalendarSync.peek(); });
    };
    edit(QStringLiteral("Weekly review: budget"));
    EXPECT_EQ(model.calendarSyncFeedback.peek(), "Saved to the system calendar.");
    std::vector<std::string> expected = others;
    expected.insert(expected.begin(), "2027-01-05 Weekly review: budget");
    EXPECT_EQ(occurrences(), expected);
    const auto entry = model.calendarEntry(day);
    ASSERT_TRUE(entry && entry->evolutionEventIdentifier);
    EXPECT_NE(*entry->evolutionEventIdentifier, series);
    const auto stored = plannertesting::settled(store->event(series));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->repeats);
    EXPECT_EQ(stored->title, "Weekly review");

    edit(QString());
    EXPECT_FALSE(model.calendarEntry(day));
    EXPECT_EQ(occurrences(), others);
    EXPECT_EQ(model.calendarSyncFeedback.peek(), "Saved to the system calendar.");
}

// The month's answers are kept while a calendar's revision stays: an event another program adds is read
// at a later reading all the same, and one this program removes is gone at the next.
TEST_F(EvolutionCalendarSyncTest, AChangeMadeElsewhereShowsAtALaterReading)
{
    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    const Date now = currentTime();
    ASSERT_TRUE(switchOn(fixture, now));
    const auto titlesShown = [&] {
        std::set<std::string> titles;
        for (const auto& [key, events] : model.evolutionCalendarEventsByDay.peek()) {
            for (const EvolutionCalendarEvent& event : events) {
                titles.insert(event.title);
            }
        }
        return titles;
    };
    EXPECT_FALSE(titlesShown().contains("Added elsewhere"));

    // Another store of its own, as another program has.
    auto other = std::make_shared<EvolutionCalendarStore>();
    ASSERT_EQ(plannertesting::settled(other->settledAuthorizationStatus()), CalendarAuthorization::fullAccess);
    const auto calendar = plannertesting::settled(other->defaultCalendarForNewEvents());
    ASSERT_TRUE(calendar);
    CalendarStoreEvent added;
    added.calendarId = calendar->id;
    added.title = "Added elsewhere";
    added.startDate = startOfLocalDay(now) + 10 * 3600;
    added.endDate = added.startDate + 1800;
    const auto saved = plannertesting::settled(other->saveEvent(added));
    ASSERT_TRUE(saved) << saved.error();
    // The calendar tells its new revision on its own time: the card's next readings show the event.
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            fixture.run(model.reloadEvolutionCalendarEvents(now));
            return titlesShown().contains("Added elsewhere");
        },
        std::chrono::seconds(10)));

    const auto shownEvent = plannertesting::settled(store->event(saved.value()));
    ASSERT_TRUE(shownEvent);
    ASSERT_TRUE(plannertesting::settled(store->removeEvent(shownEvent->identifier)));
    // Its removal too shows once the calendar has told its new revision.
    EXPECT_TRUE(testing::waitUntil(
        [&] {
            fixture.run(model.reloadEvolutionCalendarEvents(now));
            return !titlesShown().contains("Added elsewhere");
        },
        std::chrono::seconds(10)));
}

// The time of the process's processors so far.
std::chrono::milliseconds processorTime()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::milliseconds(now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
}

// The titles the card shows under each day, sorted.
std::map<std::string, std::vector<std::string>> shownTitles(const AppModel& model)
{
    std::map<std::string, std::vector<std::string>> shown;
    for (const auto& [key, events] : model.evolutionCalendarEventsByDay.peek()) {
        for (const EvolutionCalendarEvent& event : events) {
            shown[key].push_back(event.title);
        }
        std::sort(shown[key].begin(), shown[key].end());
    }
    return shown;
}

std::string icalDate(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// Rules that match no date, or that the iterator would take minutes (or for ever) to follow, beside an
// event of today: the month shows today's event at once, each of the others once with the card's notice,
// and the reading takes little processor time.
TEST_F(EvolutionCalendarSyncTest, RulesThatMatchNothingAreShownOnceAndHoldNothingElse)
{
    const QDate today = QDate::currentDate();
    const std::string start = icalDate(today) + "T100000";
    std::string events = "BEGIN:VEVENT\r\nUID:control\r\nSUMMARY:Control\r\nDTSTART:" + start + "\r\nDTEND:" + start
        + "\r\nEND:VEVENT\r\n";
    const std::vector<std::pair<std::string, std::string>> rules = {
        {"Minutely 30 February", "FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=30"},
        {"Hourly 30 February", "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30"},
        {"Secondly 31 April", "FREQ=SECONDLY;BYMONTH=4;BYMONTHDAY=-31"},
        {"Last day of the year in January", "FREQ=MINUTELY;BYMONTH=1;BYYEARDAY=-1"},
        {"Daily 30 February", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30"},
        {"First Monday of a minute", "FREQ=MINUTELY;BYDAY=1MO"},
    };
    for (std::size_t index = 0; index < rules.size(); ++index) {
        events += "BEGIN:VEVENT\r\nUID:impossible-" + std::to_string(index) + "\r\nSUMMARY:" + rules[index].first
            + "\r\nDTSTART:" + start + "\r\nDTEND:" + start + "\r\nRRULE:" + rules[index].second + "\r\nEND:VEVENT\r\n";
    }
    writePersonalCalendar(events);

    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    ASSERT_TRUE(switchOn(fixture, localDate(today.year(), today.month(), today.day(), 12)));

    // The month read again, as the card does every minute: within its limit and with little work.
    const auto processorBefore = processorTime();
    const auto began = std::chrono::steady_clock::now();
    fixture.run(model.reloadEvolutionCalendarEvents(model.now.peek()));
    const auto took = std::chrono::steady_clock::now() - began;
    const auto worked = processorTime() - processorBefore;
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_LT(worked, std::chrono::seconds(3));

    std::vector<std::string> expected = {"Control"};
    for (const auto& [title, rule] : rules) {
        expected.push_back(title);
    }
    std::sort(expected.begin(), expected.end());
    const auto shown = shownTitles(model);
    EXPECT_EQ(shown, (std::map<std::string, std::vector<std::string>>{{calendarDayKey(model.now.peek()), expected}}));
    const std::string notice = model.evolutionCalendarNotice.peek().value_or("");
    EXPECT_NE(notice.find("cannot be worked out; each is shown once"), std::string::npos) << notice;
    EXPECT_NE(notice.find(std::to_string(rules.size() - 1) + " more events"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("did not answer"), std::string::npos) << notice;
}

// A home with many calendars of its own, each with an event today and one tomorrow (or yesterday, at the
// end of a month), made before the services first start.
class EvolutionManyCalendarsTest : public EvolutionCalendarSyncTest {
protected:
    static constexpr int calendarCount = 30;

    void prepareHome() override
    {
        const QDate today = QDate::currentDate();
        const QDate other = today.addDays(today.day() == today.daysInMonth() ? -1 : 1);
        const std::string sources = home.file("config") + "/evolution/sources";
        std::filesystem::create_directories(sources);
        for (int index = 0; index < calendarCount; ++index) {
            const std::string uid = "calendar-" + std::to_string(index);
            testing::writeFile(sources + "/" + uid + ".source",
                "[Data Source]\nDisplayName=Calendar " + std::to_string(index)
                    + "\nEnabled=true\nParent=local-stub\n\n[Calendar]\nBackendName=local\nColor=#3465a4\n");
            const std::string folder = home.file("data") + "/evolution/calendar/" + uid;
            std::filesystem::create_directories(folder);
            std::string events;
            for (const auto& [day, name] : {std::pair{today, "today"}, std::pair{other, "other"}}) {
                const std::string at = icalDate(day) + "T090000Z";
                events += "BEGIN:VEVENT\r\nUID:" + uid + "-" + name + "\r\nSUMMARY:" + uid + " " + name
                    + "\r\nDTSTART:" + at + "\r\nDTEND:" + at + "\r\nEND:VEVENT\r\n";
            }
            testing::writeFile(folder + "/calendar.ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillfen//Test//EN\r\n" + events + "END:VCALENDAR\r\n");
        }
    }

    // Whether the card shows both events of every calendar.
    static bool showsEveryCalendar(const AppModel& model)
    {
        std::set<std::string> titles;
        for (const auto& [key, events] : model.evolutionCalendarEventsByDay.peek()) {
            for (const EvolutionCalendarEvent& event : events) {
                titles.insert(event.title);
            }
        }
        for (int index = 0; index < calendarCount; ++index) {
            for (const char* name : {" today", " other"}) {
                if (!titles.contains("calendar-" + std::to_string(index) + name)) {
                    return false;
                }
            }
        }
        return true;
    }
};

TEST_F(EvolutionManyCalendarsTest, EveryCalendarsEventsAreShownWithinFifteenSeconds)
{
    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(switchOn(fixture, currentTime()));
    EXPECT_GE(model.availableEvolutionCalendars.peek().size(), static_cast<std::size_t>(calendarCount));
    EXPECT_TRUE(showsEveryCalendar(model)) << model.evolutionCalendarNotice.peek().value_or("");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
    EXPECT_FALSE(model.evolutionCalendarNotice.peek()) << *model.evolutionCalendarNotice.peek();
}

// Events that repeat every second and every minute without end, in the Personal calendar and in one of
// the others: every other event of every calendar keeps its place, and the card says how many are left out.
TEST_F(EvolutionManyCalendarsTest, AnEndlessSeriesLeavesEveryOtherCalendarItsEvents)
{
    writePersonalCalendar(
        "BEGIN:VEVENT\r\nUID:since-1970\r\nSUMMARY:Tick\r\nDTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z\r\n"
        "RRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:minutes\r\nSUMMARY:Minute\r\nDTSTART:20000101T000000Z\r\nDTEND:20000101T000000Z\r\n"
        "RRULE:FREQ=MINUTELY;BYSECOND=0,30\r\nEND:VEVENT\r\n");
    PlannerTestModel fixture(nullptr, store);
    AppModel& model = *fixture.model;
    const Date now = currentTime();
    ASSERT_TRUE(switchOn(fixture, now));
    EXPECT_TRUE(showsEveryCalendar(model)) << model.evolutionCalendarNotice.peek().value_or("");

    // The two series share what is left of the month's places.
    std::map<std::string, std::size_t> counts;
    std::size_t total = 0;
    for (const auto& [key, events] : model.evolutionCalendarEventsByDay.peek()) {
        for (const EvolutionCalendarEvent& event : events) {
            ++counts[event.title];
            ++total;
        }
    }
    EXPECT_LE(total, CalendarSyncService::maximumOccurrences);
    EXPECT_GT(counts["Tick"], 900u);
    EXPECT_GT(counts["Minute"], 900u);
    const std::string notice = model.evolutionCalendarNotice.peek().value_or("");
    EXPECT_NE(notice.find("more events this month are not shown"), std::string::npos) << notice;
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
