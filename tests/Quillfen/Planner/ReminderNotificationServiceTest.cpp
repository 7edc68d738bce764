#include "PlannerTestSupport.h"

#include "Quillfen/Planner/ReminderNotificationService.h"
#include "platform/Notifications/FakeDesktopNotifications.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace quillfen::remindernotificationservicetest {

using namespace std::chrono_literals;

class ReminderNotificationServiceTest : public ::testing::Test {
protected:
    ReminderNotificationServiceTest() { plannertesting::ensureWidgetApplication(); }
    ~ReminderNotificationServiceTest() override { TaskHandle::drain(std::chrono::seconds(2)); }

    std::unique_ptr<ReminderNotificationService> makeService()
    {
        auto service = std::make_unique<ReminderNotificationService>(clock, notifications, folder.file("pending.json"));
        service->start();
        return service;
    }

    Result<void, ReminderFailure> schedule(
        ReminderNotificationService& service, const std::string& identifier, const std::string& body, Date date)
    {
        std::optional<Result<void, ReminderFailure>> answer;
        auto body_ = [&]() -> QCoro::Task<> {
            auto scheduling = service.scheduleReminder(identifier, "TO DO reminder", body, date);
            answer = co_await std::move(scheduling);
        };
        auto task = body_();
        plannertesting::processEvents();
        return *answer;
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromReference(788918400.25));
    std::shared_ptr<FakeDesktopNotifications> notifications = std::make_shared<FakeDesktopNotifications>();
};

TEST_F(ReminderNotificationServiceTest, ShowsAReminderAtTheStartOfItsSecond)
{
    auto service = makeService();
    ASSERT_TRUE(schedule(*service, "halvane.todo.a", "Buy milk", clock->now() + 1.5));
    clock->advance(500ms);
    EXPECT_TRUE(notifications->shown.empty());
    clock->advance(250ms); // the second that holds the moment has begun
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->shown[0].title, "TO DO reminder");
    EXPECT_EQ(notifications->shown[0].body, "Buy milk");
    EXPECT_TRUE(service->pending().empty());
}

TEST_F(ReminderNotificationServiceTest, RefusesMomentsThatAreNotAhead)
{
    auto service = makeService();
    for (const double offset : {-1.0, 0.0, 0.5}) {
        const auto answer = schedule(*service, "halvane.todo.a", "x", clock->now() + offset);
        ASSERT_FALSE(answer) << offset;
        EXPECT_EQ(answer.error().description, "Choose a reminder time in the future.");
    }
    EXPECT_TRUE(service->pending().empty());
}

TEST_F(ReminderNotificationServiceTest, ReplacingAnIdentifierShowsItOnceAndCancellingRemovesIt)
{
    auto service = makeService();
    ASSERT_TRUE(schedule(*service, "halvane.todo.a", "first", clock->now() + 5));
    ASSERT_TRUE(schedule(*service, "halvane.todo.a", "second", clock->now() + 10));
    ASSERT_TRUE(schedule(*service, "halvane.todo.b", "other", clock->now() + 20));
    EXPECT_EQ(service->pending().size(), 2u);
    clock->advance(12s);
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->shown[0].body, "second");
    // Cancelling takes the shown one off the screen and forgets the pending one.
    service->cancelReminder("halvane.todo.a");
    service->cancelReminder("halvane.todo.b");
    EXPECT_EQ(notifications->closed, std::vector<std::uint32_t>{notifications->shown[0].id});
    clock->advance(30s);
    EXPECT_EQ(notifications->shown.size(), 1u);
    // A shown reminder scheduled again replaces its notification.
    ASSERT_TRUE(schedule(*service, "halvane.todo.c", "c1", clock->now() + 1));
    clock->advance(1s);
    ASSERT_TRUE(schedule(*service, "halvane.todo.c", "c2", clock->now() + 1));
    clock->advance(1s);
    ASSERT_EQ(notifications->shown.size(), 3u);
    EXPECT_EQ(notifications->shown[2].replacesId, notifications->shown[1].id);
}

TEST_F(ReminderNotificationServiceTest, ShowsAtStartWhatFellDueWhileNotRunning)
{
    {
        auto service = makeService();
        ASSERT_TRUE(schedule(*service, "halvane.calendar.2026-01-01", "Due while away", clock->now() + 60));
        ASSERT_TRUE(schedule(*service, "halvane.todo.later", "Later", clock->now() + 7200));
    }
    clock->setNow(clock->now() + 3600);
    auto restarted = makeService();
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->shown[0].body, "Due while away");
    ASSERT_EQ(restarted->pending().size(), 1u);
    EXPECT_EQ(restarted->pending()[0].body, "Later");
    clock->advance(3600s);
    EXPECT_EQ(notifications->shown.size(), 2u);
}

TEST_F(ReminderNotificationServiceTest, AnUnreadableListIsKeptAsideAndTheServiceStartsEmpty)
{
    testing::writeFile(folder.file("pending.json"), "{\"pending\": [ {\"identifier\": 3} ]");
    auto service = makeService();
    EXPECT_TRUE(service->pending().empty());
    EXPECT_TRUE(testing::fileExists(folder.file("pending.json.unreadable")));
    ASSERT_TRUE(schedule(*service, "halvane.todo.a", "new", clock->now() + 5));
    EXPECT_TRUE(testing::fileExists(folder.file("pending.json")));
}

TEST_F(ReminderNotificationServiceTest, AFifoADeviceOrAHugeFileInPlaceOfTheListNeitherBlocksNorFillsMemory)
{
    for (const auto& hostile : testing::hostileStoredFiles(folder.file("devices"))) {
        SCOPED_TRACE(hostile.what);
        ASSERT_TRUE(hostile.place(folder.file("pending.json")));
        auto service = makeService(); // a FIFO would block here for ever, a device fill the memory
        EXPECT_TRUE(service->pending().empty());
        EXPECT_EQ(::access(folder.file("pending.json.unreadable").c_str(), F_OK), 0) << "kept aside";
        ASSERT_TRUE(schedule(*service, "halvane.todo.a", "new", clock->now() + 5));
        EXPECT_EQ(makeService()->pending().size(), 1u) << "the new list is a file of its own";
        std::filesystem::remove(folder.file("pending.json.unreadable"));
        std::filesystem::remove(folder.file("pending.json"));
    }
}

TEST_F(ReminderNotificationServiceTest, TheListIsNeverWrittenThroughALinkToSomethingElse)
{
    for (const auto& target : testing::hostileLinkTargets(folder.file("elsewhere"))) {
        SCOPED_TRACE(target.what);
        auto service = makeService();
        testing::makeLink(target.path, folder.file("pending.json"));
        ASSERT_TRUE(schedule(*service, "halvane.todo.a", "new", clock->now() + 5));
        EXPECT_TRUE(testing::linksTo(folder.file("pending.json"), target.path));
        EXPECT_TRUE(target.untouched());
        std::filesystem::remove(folder.file("pending.json"));
    }
}

} // namespace quillfen::remindernotificationservicetest
