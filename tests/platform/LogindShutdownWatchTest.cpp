// The shutdown watch against python-dbusmock's logind on a private bus standing in for the system bus:
// the delay lock it holds while it runs, what counts as the shutdown's start, and a bus without a login
// manager.

#include "platform/SessionEnd/LogindShutdownWatch.h"

#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <clocale>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillfen::logindshutdownwatchtest {

using namespace std::chrono_literals;
using testing::PrivateBus;
using testing::Subprocess;

void ensureApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    }
}

// Runs the event loop until `condition` holds or `limit` has passed.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

class LogindShutdownWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        if (!systemBus.ok()) {
            SKIP_WITHOUT_PEER() << "A private bus cannot be started here.";
        }
    }

    // What the login manager answers to `method` of its Manager (gdbus's text).
    std::string callLogind(const std::vector<std::string>& method) const
    {
        std::vector<std::string> arguments{"/usr/bin/gdbus", "call", "--address", systemBus.address(), "--dest",
            "org.freedesktop.login1", "--object-path", "/org/freedesktop/login1", "--method"};
        arguments.insert(arguments.end(), method.begin(), method.end());
        Subprocess call(arguments, {}, true);
        std::string output;
        while (const auto line = call.readLine(10s)) {
            output += *line;
        }
        call.waitForExit(10s);
        return output;
    }

    bool lockHeld() const
    {
        return callLogind({"org.freedesktop.login1.Manager.ListInhibitors"})
                   .find("('shutdown', 'Zentrova', 'Keeping the open work', 'delay'")
            != std::string::npos;
    }

    void startLogind()
    {
        logind = std::make_unique<Subprocess>(
            std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
            std::map<std::string, std::string>{{"DBUS_SYSTEM_BUS_ADDRESS", systemBus.address()}});
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                return callLogind({"org.freedesktop.login1.Manager.ListInhibitors"}).find('[') != std::string::npos;
            },
            20s))
            << "the login manager did not come up";
    }

    void startWatch()
    {
        LogindShutdownWatch::Options options;
        options.systemBusAddress = systemBus.address();
        watch = std::make_unique<LogindShutdownWatch>([this] { ++announcements; }, options);
        watch->start();
        ASSERT_TRUE(runUntil([this] { return !watch->isSettingUp(); }));
    }

    void announce(bool starting)
    {
        EXPECT_EQ(callLogind({"org.freedesktop.DBus.Mock.EmitSignal", "org.freedesktop.login1.Manager",
                      "PrepareForShutdown", "b", starting ? "[<true>]" : "[<false>]"}),
            "()");
    }

    PrivateBus systemBus;
    std::unique_ptr<Subprocess> logind;
    std::unique_ptr<LogindShutdownWatch> watch;
    int announcements = 0;
};

TEST_F(LogindShutdownWatchTest, HoldsTheDelayLockWhileItRunsAndTellsOfTheShutdownOnce)
{
    ASSERT_NO_FATAL_FAILURE(startLogind());
    ASSERT_NO_FATAL_FAILURE(startWatch());
    EXPECT_TRUE(watch->holdsDelayLock());
    EXPECT_TRUE(lockHeld());

    // A cancelled shutdown is no start.
    announce(false);
    runUntil([] { return false; }, 500ms);
    EXPECT_EQ(announcements, 0);
    announce(true);
    EXPECT_TRUE(runUntil([this] { return announcements > 0; }));
    announce(true);
    runUntil([] { return false; }, 500ms);
    EXPECT_EQ(announcements, 1) << "the program is ended once";
    EXPECT_TRUE(lockHeld()) << "the lock is held until the program has ended";

    watch.reset();
    EXPECT_TRUE(testing::waitUntil([this] { return !lockHeld(); }, 10s)) << "the lock went with the watch";
}

TEST_F(LogindShutdownWatchTest, WithoutALoginManagerItHoldsNothingAndWaitsForNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWatch());
    EXPECT_FALSE(watch->holdsDelayLock());
    EXPECT_EQ(announcements, 0);
}

} // namespace quillfen::logindshutdownwatchtest
