/*
 * Checks the service that keeps reminders in a JSON file and hands them to desktop notifications
 * when they fall due. Tests schedule through a helper, move the manual clock, and then compare
 * what the fake notifications recorded with what the service still holds as pending. Building a
 * second service over the same file, clock and notifications stands for a restart. The later tests
 * put damaged or unusual files in the list's place and check that the service still works.
 */
#include "PlannerTestSupport.h"

#include "Quillfen/Planner/ReminderNotificationService.h"
#include "platform/Notifications/FakeDesktopNotifications.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include <unistd.h>

namespace quillfen::remindernotificationservicetest {

using namespace std::chrono_literals;

// Clock, notifications and folder belong to the fixture and not to a service, so they carry over
// when a test destroys one service and makes the next.
class ReminderNotificationServiceTest : public ::testing::Test {
protected:
    ReminderNotificationServiceTest() { plannertesting::ensureWidgetApplication(); }
    // Runs before the members are destroyed, so tasks that end during the drain still find the
    // clock, the notifications and the folder.
    ~ReminderNotificationServiceTest() override { TaskHandle::drain(std::chrono::seconds(2)); }

    std::unique_ptr<ReminderNotificationService> makeService()
    {
        auto service = std::make_unique<ReminderNotificationService>(clock, notifications, folder.file("pending.json"));
        service->start();
        return service;
    }

    // Runs one scheduling call to its answer without moving the clock. The answer must arrive
    // while events are processed, since the optional is read without a check.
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
    // The quarter second is deliberate input for the tests: the current second began 250 ms ago,
    // and the next one begins in 750 ms.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromReference(788918400.25));
    std::shared_ptr<FakeDesktopNotifications> notifications = std::make_shared<FakeDesktopNotifications>();
};

TEST_F(ReminderNotificationServiceTest, ShowsAReminderAtTheStartOfItsSecond)
{
    auto service = makeService();
    // Due at .25 + 1.5 = 1.75 s, so the second that holds it starts at 1.0, which is 750 ms from
    // now. After 500 ms the clock stands at 0.75 and nothing may show; 250 ms more reach 1.0.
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
    // The offset 0.5 lies ahead of the clock but is refused too: .25 + 0.5 = 0.75 falls in the
    // second that has already begun.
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
    // Two and not three: the second call for the same identifier took the place of the first.
    EXPECT_EQ(service->pending().size(), 2u);
    // Passes both the replaced moment at 5 s and the new one at 10 s, but not the 20 s of the
    // other reminder.
    clock->advance(12s);
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->shown[0].body, "second");
    // Cancelling takes the shown one off the screen and forgets the pending one.
    service->cancelReminder("halvane.todo.a");
    service->cancelReminder("halvane.todo.b");
    // Exactly one close: the reminder that was still pending had no notification to take down.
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
        // The service leaves this scope with both reminders unshown, so the next one can know of
        // them only from the file.
        auto service = makeService();
        ASSERT_TRUE(schedule(*service, "halvane.calendar.2026-01-01", "Due while away", clock->now() + 60));
        ASSERT_TRUE(schedule(*service, "halvane.todo.later", "Later", clock->now() + 7200));
    }
    // One hour on, the reminder set for 60 s is overdue and the one set for 7200 s is still an
    // hour away.
    clock->setNow(clock->now() + 3600);
    auto restarted = makeService();
    // No clock step or event processing comes between the start and this check, so the overdue
    // reminder is shown by the start itself.
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->shown[0].body, "Due while away");
    ASSERT_EQ(restarted->pending().size(), 1u);
    EXPECT_EQ(restarted->pending()[0].body, "Later");
    clock->advance(3600s);
    EXPECT_EQ(notifications->shown.size(), 2u);
}

// Twenty reminders due at a start where no server shows anything: the start goes on at once, nothing is
// lost or asked again and again, and each is shown once, in order, when a server appears (or at the
// next try, a little later).
TEST_F(ReminderNotificationServiceTest, RemindersThatCouldNotBeShownStayDueAndAreShownOnceAServerAppears)
{
    {
        auto service = makeService();
        for (int index = 0; index < 20; ++index) {
            // Due from 60 to 79 s after now, one second apart, so all twenty are overdue after the
            // hour and have a definite order.
            ASSERT_TRUE(schedule(*service, "halvane.todo." + std::to_string(index), "Errand " + std::to_string(index),
                clock->now() + 60 + index));
        }
    }
    clock->setNow(clock->now() + 3600);
    notifications->failure = "No notification server is on the session bus.";
    auto service = makeService();
    EXPECT_EQ(service->pending().size(), 20u);
    EXPECT_EQ(notifications->failedShows, 1) << "the rest wait for the first";
    // Stops one second short of the wait to show that no attempt comes early; the next second
    // completes it and brings exactly one more.
    clock->advance(ReminderNotificationService::retryWait - 1s);
    EXPECT_EQ(notifications->failedShows, 1);
    clock->advance(1s);
    EXPECT_EQ(notifications->failedShows, 2) << "tried again a little later";
    EXPECT_EQ(nlohmann::json::parse(testing::readFile(folder.file("pending.json")))["pending"].size(), 20u)
        << "and kept in the list";

    notifications->failure.reset();
    // The announcement alone brings out the whole list, with no clock step in between.
    notifications->serverAppeared();
    ASSERT_EQ(notifications->shown.size(), 20u);
    for (int index = 0; index < 20; ++index) {
        EXPECT_EQ(notifications->shown[static_cast<std::size_t>(index)].body, "Errand " + std::to_string(index));
    }
    EXPECT_TRUE(service->pending().empty());
    // A second announcement and two more waits would expose a reminder that was shown but not
    // taken off the list.
    notifications->serverAppeared();
    clock->advance(ReminderNotificationService::retryWait * 2);
    EXPECT_EQ(notifications->shown.size(), 20u) << "each once";

    // Without a word from the bus, the next try shows what the server did not.
    notifications->failure = "The notification server did not answer.";
    ASSERT_TRUE(schedule(*service, "halvane.todo.late", "Late errand", clock->now() + 1));
    clock->advance(1s);
    // The server works again but nothing announces it, so the count stays at 20 until the retry
    // wait has passed.
    notifications->failure.reset();
    EXPECT_EQ(notifications->shown.size(), 20u);
    clock->advance(ReminderNotificationService::retryWait);
    ASSERT_EQ(notifications->shown.size(), 21u);
    EXPECT_EQ(notifications->shown.back().body, "Late errand");
}

// What happens to a reminder while the server is still showing it: cancelled, its notification is
// taken off again; scheduled anew, the new one stays pending and replaces the notification when due.
TEST_F(ReminderNotificationServiceTest, AReminderChangedWhileTheServerShowsItEndsAsItWasLastAsked)
{
    auto service = makeService();
    ASSERT_TRUE(schedule(*service, "halvane.todo.a", "a", clock->now() + 1));
    ASSERT_TRUE(schedule(*service, "halvane.todo.b", "b", clock->now() + 2));
    // While held, a show request is counted but has no answer yet, which gives the test time to
    // change the reminder under it.
    notifications->holding = true;
    clock->advance(1s);
    ASSERT_EQ(notifications->heldShows(), 1u);
    service->cancelReminder("halvane.todo.a");
    // The notification appears although its reminder was cancelled, so the service has to close it
    // once it learns the id.
    notifications->release();
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->closed, std::vector<std::uint32_t>{notifications->shown[0].id});
    ASSERT_EQ(service->pending().size(), 1u);

    notifications->holding = true;
    clock->advance(1s);
    ASSERT_EQ(notifications->heldShows(), 1u);
    // Asked while the old show is still held. When that show completes, it must not take the new
    // reminder with the same identifier off the list.
    ASSERT_TRUE(schedule(*service, "halvane.todo.b", "b again", clock->now() + 10));
    notifications->release();
    ASSERT_EQ(notifications->shown.size(), 2u);
    ASSERT_EQ(service->pending().size(), 1u);
    EXPECT_EQ(service->pending()[0].body, "b again");
    clock->advance(10s);
    ASSERT_EQ(notifications->shown.size(), 3u);
    EXPECT_EQ(notifications->shown[2].body, "b again");
    // The late answer to the held show still matters: its id is what the new notification
    // replaces.
    EXPECT_EQ(notifications->shown[2].replacesId, notifications->shown[1].id);
    EXPECT_TRUE(service->pending().empty());
}

// The server gets the texts as a card shows them: a directional override cannot turn "SSEN 0001" into
// "1000 NESS"; the stored reminder keeps its text.
TEST_F(ReminderNotificationServiceTest, TitlesAndBodiesLoseTheirDirectionalOverrides)
{
    auto service = makeService();
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        // Calls the service directly because the helper above uses a fixed title, and here the
        // title needs overrides as well.
        auto scheduling = service->scheduleReminder(
            "halvane.todo.a", "Pay \u202eSSEN 0001\u202c", "Wire \u202e0987-6543\u202c today", clock->now() + 1);
        // EXPECT and not ASSERT: a fatal assertion contains a plain return, which a coroutine does
        // not allow.
        EXPECT_TRUE(co_await std::move(scheduling));
        done = true;
    };
    auto task = body();
    ASSERT_TRUE(done);
    EXPECT_EQ(service->pending()[0].title, "Pay \u202eSSEN 0001\u202c");
    clock->advance(1s);
    ASSERT_EQ(notifications->shown.size(), 1u);
    EXPECT_EQ(notifications->shown[0].title, "Pay SSEN 0001");
    EXPECT_EQ(notifications->shown[0].body, "Wire 0987-6543 today");
}

TEST_F(ReminderNotificationServiceTest, AnUnreadableListIsKeptAsideAndTheServiceStartsEmpty)
{
    // The closing brace of the outer object is missing, so the text does not parse as JSON at all.
    testing::writeFile(folder.file("pending.json"), "{\"pending\": [ {\"identifier\": 3} ]");
    auto service = makeService();
    EXPECT_TRUE(service->pending().empty());
    EXPECT_TRUE(testing::fileExists(folder.file("pending.json.unreadable")));
    ASSERT_TRUE(schedule(*service, "halvane.todo.a", "new", clock->now() + 5));
    // The unreadable file was moved out of the way, so the next schedule call creates the list
    // under its usual name.
    EXPECT_TRUE(testing::fileExists(folder.file("pending.json")));
}

TEST_F(ReminderNotificationServiceTest, AFifoADeviceOrAHugeFileInPlaceOfTheListNeitherBlocksNorFillsMemory)
{
    for (const auto& hostile : testing::hostileStoredFiles(folder.file("devices"))) {
        SCOPED_TRACE(hostile.what);
        ASSERT_TRUE(hostile.place(folder.file("pending.json")));
        auto service = makeService(); // a FIFO would block here for ever, a device fill the memory
        EXPECT_TRUE(service->pending().empty());
        // F_OK asks only whether the name exists and opens nothing, so the check itself cannot
        // block on a FIFO.
        EXPECT_EQ(::access(folder.file("pending.json.unreadable").c_str(), F_OK), 0) << "kept aside";
        ASSERT_TRUE(schedule(*service, "halvane.todo.a", "new", clock->now() + 5));
        // A fresh service reads the one reminder back, which shows that the new list was written
        // as an ordinary file and not into the odd one.
        EXPECT_EQ(makeService()->pending().size(), 1u) << "the new list is a file of its own";
        // Both names are cleared so that the next kind of file starts from an empty place.
        std::filesystem::remove(folder.file("pending.json.unreadable"));
        std::filesystem::remove(folder.file("pending.json"));
    }
}

TEST_F(ReminderNotificationServiceTest, TheListIsNeverWrittenThroughALinkToSomethingElse)
{
    for (const auto& target : testing::hostileLinkTargets(folder.file("elsewhere"))) {
        SCOPED_TRACE(target.what);
        // Made before the link is placed, so the link is met by the write that follows and not by
        // the load at start.
        auto service = makeService();
        testing::makeLink(target.path, folder.file("pending.json"));
        // Scheduling still succeeds; the checks below ask that the link is still in place and that
        // what it points to is unchanged.
        ASSERT_TRUE(schedule(*service, "halvane.todo.a", "new", clock->now() + 5));
        EXPECT_TRUE(testing::linksTo(folder.file("pending.json"), target.path));
        EXPECT_TRUE(target.untouched());
        // Removes the link itself and not its target, so the next round can place its own.
        std::filesystem::remove(folder.file("pending.json"));
    }
}

} // namespace quillfen::remindernotificationservicetest
