/*
 * Checks how the now-playing service decides when to fetch, with a scripted client in place of the
 * players and a clock that moves only when told. The monitor fetches when it starts, again for
 * told changes, and a set time after an accepted command; the client counts those fetches. A test
 * changes the client's next answer, tells a change or advances the clock, and then settles the
 * event loop before it looks. A first test covers how an item is made from the raw text of a
 * player.
 */
#include "VisualizerTestSupport.h"

#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Visualizer/SystemNowPlayingService.h"
#include "tests/support/TestGate.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace quillfen::system_now_playing_service_test {

using namespace std::chrono_literals;

using visualizer_testing::application;

TEST(SystemNowPlayingItemTest, TitlesAreTrimmedAndEmptyPartsLeftOut)
{
    const auto item = makeSystemNowPlayingItem(
        "  Night Drive\n", std::string(" Aoi "), std::string(" "), std::nullopt, std::string("Playing"));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->title, "Night Drive");
    EXPECT_EQ(item->artist, "Aoi");
    EXPECT_EQ(item->album, std::nullopt);
    EXPECT_EQ(item->subtitle(), "Aoi");
    EXPECT_EQ(item->isPlaying, true);

    // The title is nothing but blanks, so no item is made, even with an artist given.
    EXPECT_EQ(
        makeSystemNowPlayingItem(" \n ", std::string("Aoi"), std::nullopt, std::nullopt, std::nullopt), std::nullopt);

    struct Case {
        std::optional<std::string> artist;
        std::optional<std::string> album;
        std::optional<std::string> status;
        std::optional<std::string> subtitle;
        std::optional<bool> isPlaying;
    };
    // Artist and album are joined when both are there, and one alone stands without the separator.
    // Any status given here other than Playing means not playing, while a missing status leaves
    // isPlaying empty instead of false.
    const Case cases[] = {
        {"Aoi", "Tides", "Paused", "Aoi · Tides", false},
        {std::nullopt, "Tides", "Stopped", "Tides", false},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto made = makeSystemNowPlayingItem("Song", c.artist, c.album, std::nullopt, c.status);
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(made->subtitle(), c.subtitle);
        EXPECT_EQ(made->isPlaying, c.isPlaying);
    }
}

// A player the test answers for: each fetch returns `next`, once the test opens `gate` when it holds
// the fetches; `tellChange` is a player's told change.
class ScriptedClient final : public SystemNowPlayingClient {
public:
    QCoro::Task<std::optional<SystemNowPlayingItem>> fetchItem() override
    {
        fetches += 1;
        // Each held fetch makes a gate of its own, so a test has to let the fetch begin before it
        // opens the gate. The answer is read after the gate opens, so a change made to it in the
        // meantime is what the fetch returns.
        if (holdFetches) {
            gate = std::make_unique<testing::TestGate>();
            co_await gate->wait();
        }
        // A copy: QCoro moves from what it is given.
        std::optional<SystemNowPlayingItem> answer = next;
        co_return answer;
    }
    bool sendCommand(int command) override
    {
        // A refused command is recorded too; the answer only tells the service whether it was
        // accepted.
        commands.push_back(command);
        return accepts;
    }
    bool watchChanges(std::function<void()> changed) override
    {
        // There is one place for a watcher, so a second call replaces the first and one
        // stopWatching ends the watch for all.
        watcher = std::move(changed);
        return true;
    }
    void stopWatching() override { watcher = nullptr; }
    void tellChange()
    {
        // Calling an empty function would throw, so a missing watch is reported as a test failure
        // instead.
        ASSERT_TRUE(watcher) << "nobody watches the players";
        watcher();
    }
    std::optional<SystemNowPlayingItem> next;
    int fetches = 0;
    std::vector<int> commands;
    bool accepts = true;
    bool holdFetches = false;
    std::unique_ptr<testing::TestGate> gate;
    std::function<void()> watcher;
};

struct Fixture {
    Fixture()
    {
        application();
        auto made = std::make_unique<ScriptedClient>();
        // Taken before the client moves into the service, which owns it from then on. The pointer
        // is good only as long as the service keeps that client.
        client = made.get();
        service = std::make_unique<SystemNowPlayingService>(std::move(made), clock);
    }
    void settle()
    {
        // One resumed coroutine may post the event that resumes the next, so a single pass would
        // not be enough.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScriptedClient* client = nullptr;
    std::unique_ptr<SystemNowPlayingService> service;
};

TEST(SystemNowPlayingServiceTest, ToldChangesAreFetchedAndNothingElseWakesIt)
{
    Fixture f;
    int availabilityChanges = 0;
    int itemChanges = 0;
    f.service->availabilityDidChange = [&] { ++availabilityChanges; };
    auto observation = f.service->item.observe([&] { ++itemChanges; });
    f.client->next = makeSystemNowPlayingItem("Song", std::nullopt, std::nullopt, std::nullopt, "Playing");

    auto monitoring = TaskHandle::start([&](CancellationToken token) { return f.service->monitor(token); });
    f.settle();
    EXPECT_EQ(f.client->fetches, 1) << "the monitor fetches at once";
    EXPECT_TRUE(f.service->isAvailable());
    EXPECT_EQ(availabilityChanges, 1);

    // The clock is manual, so an hour passes at once, and a polling timer of any usual length
    // would show up as a further fetch.
    f.clock->advance(std::chrono::hours(1));
    f.settle();
    EXPECT_EQ(f.client->fetches, 1) << "no timer fetches while the players tell nothing";

    // The answer has not changed, so this change leads to a fetch but not to a notification of the
    // item.
    f.client->tellChange();
    f.settle();
    EXPECT_EQ(f.client->fetches, 2);
    EXPECT_EQ(itemChanges, 1) << "the same item twice notifies once";

    f.client->next->title = "Other song";
    f.client->tellChange();
    f.settle();
    EXPECT_EQ(f.service->item.peek()->title, "Other song");
    EXPECT_EQ(availabilityChanges, 1) << "a new title is no change of availability";

    // With no item the service is no longer available, which is the second change of availability
    // after the arrival.
    f.client->next.reset();
    f.client->tellChange();
    f.settle();
    EXPECT_FALSE(f.service->isAvailable());
    EXPECT_EQ(availabilityChanges, 2);

    monitoring.cancel();
    f.settle();
    EXPECT_TRUE(monitoring.isFinished());
    EXPECT_FALSE(f.client->watcher) << "the players are no longer watched";
}

// The card's monitor and the detached panel's overlap when the card is detached or attached: the one that
// ends leaves the watch of the one that goes on, which still follows the players; the last one ends it.
TEST(SystemNowPlayingServiceTest, AMonitorThatEndsLeavesTheWatchOfOneStillRunning)
{
    Fixture f;
    f.client->next = makeSystemNowPlayingItem("Old song", std::nullopt, std::nullopt, std::nullopt, "Playing");
    auto card = TaskHandle::start([&](CancellationToken token) { return f.service->monitor(token); });
    f.settle();
    // The second monitor starts after the first has settled, so it is the older one that ends
    // below.
    auto panel = TaskHandle::start([&](CancellationToken token) { return f.service->monitor(token); });
    f.settle();
    card.cancel();
    f.settle();
    ASSERT_TRUE(card.isFinished());
    f.client->next->title = "New song";
    // The client has a single watch. Had the card's end taken it away, this call would fail for
    // want of a watcher.
    f.client->tellChange();
    f.settle();
    ASSERT_TRUE(f.service->item.peek());
    EXPECT_EQ(f.service->item.peek()->title, "New song") << "the row follows the players";
    panel.cancel();
    f.settle();
    EXPECT_FALSE(f.client->watcher) << "the last monitor ends the watch";
}

TEST(SystemNowPlayingServiceTest, ChangesToldDuringAFetchAreFetchedOnceItEnds)
{
    Fixture f;
    f.client->holdFetches = true;
    f.client->next = makeSystemNowPlayingItem("First", std::nullopt, std::nullopt, std::nullopt, "Playing");
    auto monitoring = TaskHandle::start([&](CancellationToken token) { return f.service->monitor(token); });
    f.settle();
    ASSERT_EQ(f.client->fetches, 1);

    // Three changes while the first answer is awaited: one more fetch, after it, sees the last.
    for (int i = 0; i < 3; ++i)
        f.client->tellChange();
    // Set while the first fetch is still held at its gate.
    f.client->next->title = "Third";
    f.settle();
    EXPECT_EQ(f.client->fetches, 1);
    // Opens the gate of the first fetch. The second begins during the settling that follows and
    // makes a new gate, which is why the gate is opened once more below.
    f.client->gate->open();
    f.settle();
    EXPECT_EQ(f.client->fetches, 2);
    f.client->gate->open();
    f.settle();
    // The three changes told during the first fetch were joined into one further fetch, so there
    // are two in all and not four.
    EXPECT_EQ(f.client->fetches, 2);
    EXPECT_EQ(f.service->item.peek()->title, "Third");
    monitoring.cancel();
    f.settle();
}

TEST(SystemNowPlayingServiceTest, ACommandRefreshesSoonAfter)
{
    Fixture f;
    auto monitoring = TaskHandle::start([&](CancellationToken token) { return f.service->monitor(token); });
    f.settle();
    EXPECT_EQ(f.client->fetches, 1);

    f.service->sendCommand(SystemNowPlayingClient::nextTrackCommand);
    // Lets the service begin its delay before the clock moves, so that the delay is counted from
    // now.
    f.settle();
    EXPECT_EQ(f.client->commands, std::vector<int>{4});
    // One millisecond short of the 350 ms delay: 349 ms must not fetch, and the 1 ms that follows
    // must.
    f.clock->advance(349ms);
    f.settle();
    EXPECT_EQ(f.client->fetches, 1);
    f.clock->advance(1ms);
    f.settle();
    EXPECT_EQ(f.client->fetches, 2) << "0.35 s after the command";

    // A refused command refreshes nothing.
    f.client->accepts = false;
    f.service->sendCommand(SystemNowPlayingClient::togglePlayPauseCommand);
    // Well past the 350 ms, so a refresh that had been scheduled would have run.
    f.clock->advance(1s);
    f.settle();
    EXPECT_EQ(f.client->fetches, 2);
    monitoring.cancel();
    f.settle();

    // Without players to reach (no session bus), a command does nothing and schedules nothing.
    f.service->replaceClient(nullptr);
    EXPECT_FALSE(f.service->canSendCommands());
    f.service->sendCommand(SystemNowPlayingClient::previousTrackCommand);
    f.clock->advance(1s);
    f.settle();
    EXPECT_FALSE(f.service->item.peek().has_value());
}

} // namespace quillfen::system_now_playing_service_test
