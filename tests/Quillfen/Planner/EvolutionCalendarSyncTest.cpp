// The calendar mirror against a real Evolution Data Server, started for the test on a private session
// bus with a private home, so that nothing of the user's calendars is touched.

#include "PlannerTestSupport.h"

#include "platform/Calendar/EvolutionCalendarStore.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillfen::evolutioncalendarsynctest {

using plannertesting::localDate;
using plannertesting::PlannerTestModel;

constexpr const char* serviceFolder = "/usr/share/dbus-1/services";

class EvolutionCalendarSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(
                std::string(serviceFolder) + "/org.gnome.evolution.dataserver.Calendar8.service")) {
            SKIP_WITHOUT_PEER() << "Evolution Data Server is not installed (tools/install-deps installs it).";
        }
        for (const char* folder : {"data", "config", "cache", "runtime"}) {
            std::filesystem::create_directories(home.file(folder));
        }
        std::filesystem::permissions(home.file("runtime"), std::filesystem::perms::owner_all);
        bus = std::make_unique<testing::PrivateBus>(serviceFolder);
        if (!bus->ok()) {
            SKIP_WITHOUT_PEER() << "A private session bus cannot be started here.";
        }
        address = std::make_unique<testing::ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", bus->address());
        store = std::make_shared<EvolutionCalendarStore>();
        if (store->authorizationStatus() != CalendarAuthorization::fullAccess) {
            SKIP_WITHOUT_PEER()
                << "Evolution Data Server did not start on the private bus; the mirror's rules are covered "
                   "by the fake store's tests.";
        }
    }

    testing::TemporaryDirectory home;
    // The factories the bus starts inherit these.
    testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", home.file("data")};
    testing::ScopedEnvironment configHome{"XDG_CONFIG_HOME", home.file("config")};
    testing::ScopedEnvironment cacheHome{"XDG_CACHE_HOME", home.file("cache")};
    testing::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", home.file("runtime")};
    testing::ScopedEnvironment settings{"GSETTINGS_BACKEND", std::string("memory")};
    std::unique_ptr<testing::PrivateBus> bus;
    std::unique_ptr<testing::ScopedEnvironment> address;
    std::shared_ptr<EvolutionCalendarStore> store;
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
    // The event's alarm replaces the local notification.
    EXPECT_EQ(fixture.reminders->calls.back(), "cancel halvane.calendar." + calendarDayKey(day));

    auto mirrored = store->event(*entry->evolutionEventIdentifier);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->title, "Dentist 10:00");
    EXPECT_EQ(mirrored->notes, "Dentist 10:00\nBring card");
    EXPECT_TRUE(mirrored->isAllDay);
    EXPECT_EQ(mirrored->startDate, startOfLocalDay(day));
    EXPECT_EQ(mirrored->endDate, addingLocalDays(startOfLocalDay(day), 1));
    EXPECT_EQ(mirrored->url, "halvane://calendar-entry/" + calendarDayKey(day));
    EXPECT_EQ(mirrored->alarms, std::vector<Date>{reminder});
    // The month's events show it under its day.
    const auto& days = model.evolutionCalendarEventsByDay.peek();
    ASSERT_TRUE(days.contains(calendarDayKey(day)));
    EXPECT_EQ(days.at(calendarDayKey(day)).front().title, "Dentist 10:00");

    // An edit changes the same event and drops its alarm.
    fixture.run(model.saveCalendarEntry("Dentist 11:00", day, std::nullopt));
    EXPECT_EQ(model.calendarEntry(day)->evolutionEventIdentifier, entry->evolutionEventIdentifier);
    mirrored = store->event(*entry->evolutionEventIdentifier);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->title, "Dentist 11:00");
    EXPECT_TRUE(mirrored->alarms.empty());
    EXPECT_EQ(store->events(startOfLocalDay(day), addingLocalDays(startOfLocalDay(day), 1)).size(), 1u);

    // Clearing the text removes the entry and the event.
    fixture.run(model.saveCalendarEntry(" ", day, std::nullopt));
    EXPECT_FALSE(model.calendarEntry(day));
    EXPECT_FALSE(store->event(*entry->evolutionEventIdentifier));
    EXPECT_TRUE(store->events(startOfLocalDay(day), addingLocalDays(startOfLocalDay(day), 1)).empty());
}

TEST(EvolutionCalendarStoreWithoutServer, SaysTheSystemCalendarIsNotAvailable)
{
    testing::PrivateBus bus; // no services at all
    testing::ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", bus.address());
    EvolutionCalendarStore store(std::chrono::seconds(2));
    EXPECT_EQ(store.authorizationStatus(), CalendarAuthorization::notAvailable);
    EXPECT_TRUE(store.calendars().empty());
    PlannerTestModel fixture(nullptr, std::make_shared<EvolutionCalendarStore>(std::chrono::seconds(2)));
    fixture.run(fixture.model->setCalendarSyncEnabled(true));
    EXPECT_FALSE(fixture.model->syncsCalendarEntriesToEvolution.peek());
    EXPECT_TRUE(fixture.model->calendarSyncFeedback.peek().value_or("").starts_with(
        UnavailableCalendarStore::unavailableMessage));
}

} // namespace quillfen::evolutioncalendarsynctest
