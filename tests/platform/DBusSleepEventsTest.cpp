// Sleep and wake over D-Bus: tests/peers/sleep_wake_peer.py plays the login manager on one private bus
// (standing in for the system bus) and the screen savers on another (the session bus).

#include "platform/SleepEvents/DBusSleepEvents.h"

#include "tests/support/QtCoreTestApplication.h"
#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace quillfen::dbussleepeventstest {

using namespace std::chrono_literals;
using testing::PrivateBus;
using testing::Subprocess;

// Runs the event loop until `condition` holds, 10 s at most.
bool runUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

class SleepWakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::ensureCoreApplication("platform_tests");
        if (!systemBus.ok() || !sessionBus.ok()) {
            SKIP_WITHOUT_PEER() << "Private buses cannot be started here.";
        }
    }

    // Starts the peer with these extra arguments; false when it does not come up.
    bool startPeer(std::vector<std::string> arguments = {})
    {
        std::vector<std::string> command{"/usr/bin/python3", std::string(QUILLFEN_PEERS_DIR) + "/sleep_wake_peer.py",
            "--system", systemBus.address(), "--session", sessionBus.address()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        peer = std::make_unique<Subprocess>(command, std::map<std::string, std::string>{}, true, true);
        return peer->readLine(20s) == std::optional<std::string>("ready");
    }

    // Watches both buses (the session by its id "c1" when the process id is not known) and waits until
    // every call made at start is answered.
    void startEvents(std::string sessionID = "c1")
    {
        DBusSleepEvents::Options options;
        options.systemBusAddress = systemBus.address();
        options.sessionBusAddress = sessionBus.address();
        options.sessionID = std::move(sessionID);
        events = std::make_unique<DBusSleepEvents>(options);
        subscription = events->observe([this](SleepEvent event) { seen.push_back(event); });
        events->start();
        ASSERT_TRUE(runUntil([this] { return !events->isSettingUp(); }));
    }

    // Has the peer send one command; true once it is sent.
    bool send(const std::string& command)
    {
        if (!peer->writeLine(command)) {
            return false;
        }
        for (auto line = peer->readLine(10s); line; line = peer->readLine(10s)) {
            if (*line == "done") {
                return true;
            }
        }
        return false;
    }

    // Sends the commands, the last of which must be reported, and waits for `expected` in all.
    void expectEvents(const std::vector<std::string>& commands, const std::vector<SleepEvent>& expected)
    {
        for (const std::string& command : commands) {
            ASSERT_TRUE(send(command)) << command;
        }
        runUntil([&] { return seen.size() >= expected.size(); });
        std::vector<std::string> names;
        for (const SleepEvent event : seen) {
            names.emplace_back(sleepEventName(event));
        }
        std::vector<std::string> expectedNames;
        for (const SleepEvent event : expected) {
            expectedNames.emplace_back(sleepEventName(event));
        }
        EXPECT_EQ(names, expectedNames);
    }

    PrivateBus systemBus;
    PrivateBus sessionBus;
    std::unique_ptr<Subprocess> peer;
    std::unique_ptr<DBusSleepEvents> events;
    std::vector<SleepEvent> seen;
    SleepEvents::Subscription subscription;
};

TEST_F(SleepWakeTest, ReportsTheSystemsTheScreensAndTheSessionsPausesOnlyWhenTheyChange)
{
    ASSERT_TRUE(startPeer({"--pid-session", std::to_string(::getpid()), "--session-id", "c2"}));
    startEvents("not-this-one"); // found by the process id
    EXPECT_TRUE(events->watched().systemSleep);
    EXPECT_TRUE(events->watched().screenSaver);
    EXPECT_TRUE(events->watched().session);

    expectEvents({"sleep true", "sleep false"}, {SleepEvent::systemWillSleep, SleepEvent::systemDidWake});
    seen.clear();
    // Two screen savers: the screens sleep while either is active.
    expectEvents({"screensaver true", "gnome-screensaver true", "screensaver false", "gnome-screensaver false"},
        {SleepEvent::screensDidSleep, SleepEvent::screensDidWake});
    seen.clear();
    // A repeated Active value is no change; a value named only as invalidated is read again.
    expectEvents({"active false", "active false", "active-invalidated true"},
        {SleepEvent::sessionDidResignActive, SleepEvent::sessionDidBecomeActive});
}

TEST_F(SleepWakeTest, FindsTheSessionByItsIDAndTakesItsStateAtStartAsNoChange)
{
    struct Case {
        const char* configuredID;
        bool watched;
    };
    for (const Case c : {Case{"c1", true}, Case{"c9", false}}) {
        SCOPED_TRACE(c.configuredID);
        seen.clear();
        ASSERT_TRUE(startPeer({"--inactive"})); // session "c1", not known by the process id
        startEvents(c.configuredID);
        EXPECT_EQ(events->watched().session, c.watched);
        EXPECT_TRUE(events->watched().systemSleep);
        // The barrier: the login manager's next signal arrives after any session change.
        expectEvents({"active true", "sleep true"},
            c.watched ? std::vector<SleepEvent>{SleepEvent::sessionDidBecomeActive, SleepEvent::systemWillSleep}
                      : std::vector<SleepEvent>{SleepEvent::systemWillSleep});
        events.reset();
        peer.reset();
    }
}

TEST_F(SleepWakeTest, SignalsFromAnotherThanTheLoginManagerAreIgnored)
{
    ASSERT_TRUE(startPeer());
    startEvents();
    // The impostor's signal is routed before the login manager's is sent.
    expectEvents({"impostor-sleep true", "sleep false"}, {SleepEvent::systemDidWake});
}

TEST_F(SleepWakeTest, WithoutLoginManagerOrBusesWhatCannotBeWatchedReportsNothing)
{
    ASSERT_TRUE(startPeer({"--no-login-manager"}));
    startEvents();
    EXPECT_FALSE(events->watched().systemSleep);
    EXPECT_FALSE(events->watched().session);
    EXPECT_TRUE(events->watched().screenSaver);
    expectEvents({"screensaver true"}, {SleepEvent::screensDidSleep});

    DBusSleepEvents::Options nowhere;
    testing::TemporaryDirectory folder;
    nowhere.systemBusAddress = "unix:path=" + folder.file("no-system-bus");
    nowhere.sessionBusAddress = "unix:path=" + folder.file("no-session-bus");
    DBusSleepEvents unconnected(nowhere);
    unconnected.start();
    EXPECT_FALSE(unconnected.isSettingUp());
    EXPECT_FALSE(unconnected.watched().systemSleep);
    EXPECT_FALSE(unconnected.watched().screenSaver);
    EXPECT_FALSE(unconnected.watched().session);
}

} // namespace quillfen::dbussleepeventstest
