// The watchdog program end to end, on the simulated machine: a parent starts the watchdog as its
// direct child with its own process id, and the test kills the parent.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::Subprocess;

const std::string watchdog = QUILLFEN_BINARY_DIR + "/libexec/quillfen/quillfen-watchdog";

class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Orphans come to this process, so the test can see the watchdog exit after its parent died.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        testing::writeFile(dir.file("closed-lid-sleep"), "disabled\n");
    }

    void TearDown() override
    {
        if (watchdogPID > 0) {
            ::kill(watchdogPID, SIGKILL);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
    }

    std::map<std::string, std::string> environment() const { return {{"HALVANE_POWER_SIMULATION_DIR", dir.path()}}; }

    bool lidRestored() const { return readFile(dir.file("closed-lid-sleep")) == "enabled\n"; }

    // A shell that starts the watchdog with `argumentPrefix` + its own id and then waits forever.
    std::unique_ptr<Subprocess> startParent(const std::string& argumentPrefix)
    {
        auto parent = std::make_unique<Subprocess>(
            std::vector<std::string>{
                "/bin/sh", "-c", "\"$0\" \"$1$$\" & echo $!; while :; do sleep 1; done", watchdog, argumentPrefix},
            environment(), true);
        const auto line = parent->readLine(5s);
        EXPECT_TRUE(line.has_value());
        watchdogPID = line ? std::stoi(*line) : -1;
        return parent;
    }

    // True when the watchdog (our child once orphaned) has exited within `timeout`, with status 0.
    bool watchdogExited(std::chrono::milliseconds timeout)
    {
        return testing::waitUntil(
            [this] {
                int status = 0;
                if (::waitpid(watchdogPID, &status, WNOHANG) == watchdogPID) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    watchdogPID = -1;
                }
                return watchdogPID == -1;
            },
            timeout);
    }

    // Whether a process holds the lock of the watchdog that stands for the machine in `folder`.
    static bool standingLockHeld(const std::string& folder)
    {
        const int fd = ::open((folder + "/watchdog.lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

    testing::TemporaryDirectory dir;
    pid_t watchdogPID = -1;
};

TEST_F(WatchdogTest, KillingTheParentRestoresClosedLidSleep)
{
    for (const std::string prefix : {"", "+"}) {
        testing::writeFile(dir.file("closed-lid-sleep"), "disabled\n");
        auto parent = startParent(prefix);
        ASSERT_GT(watchdogPID, 0);
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(lidRestored()) << "restored while the parent still runs (prefix '" << prefix << "')";

        parent->kill(SIGKILL);
        EXPECT_TRUE(testing::waitUntil([this] { return lidRestored(); }, 3s)) << prefix;
        EXPECT_TRUE(watchdogExited(3s)) << prefix;
    }
}

TEST_F(WatchdogTest, BadCommandLinesExitAtOnceAndTouchNothing)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"12", "13"},
        {""},
        {"abc"},
        {"12a"},
        {" 12"},
        {"+"},
        {"-"},
        {"2147483648"},
        {"0x10"},
        {"1"},
        {"0"},
        {"-5"},
        {"-2147483649"},
    };
    for (const auto& arguments : commandLines) {
        std::vector<std::string> argv{watchdog};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Subprocess run(argv, environment(), true);
        const auto status = run.waitForExit(2s);
        const std::string shown = arguments.empty() ? "(none)" : arguments.front();
        ASSERT_TRUE(status.has_value()) << shown;
        EXPECT_EQ(*status, 0) << shown;
        EXPECT_FALSE(run.readLine(100ms).has_value()) << "printed something for " << shown;
        EXPECT_EQ(readFile(dir.file("closed-lid-sleep")), "disabled\n") << shown;
    }
}

TEST_F(WatchdogTest, AProcessThatIsNotTheParentIsNotWaitedFor)
{
    Subprocess other({"/bin/sleep", "30"});
    Subprocess run({watchdog, std::to_string(other.pid())}, environment());
    const auto status = run.waitForExit(3s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(lidRestored());
    EXPECT_TRUE(other.running());
}

TEST_F(WatchdogTest, KeepsRetryingWhileTheRootDomainIsUnavailable)
{
    testing::writeFile(dir.file("root-domain-unavailable"), "");
    auto parent = startParent("");
    ASSERT_GT(watchdogPID, 0);
    parent->kill(SIGKILL);

    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(watchdogExited(0ms));
    EXPECT_FALSE(lidRestored());

    // The next retry comes within two seconds; the wait leaves room for a loaded machine.
    std::remove(dir.file("root-domain-unavailable").c_str());
    EXPECT_TRUE(testing::waitUntil([this] { return lidRestored(); }, 10s));
    EXPECT_TRUE(watchdogExited(5s));
}

// Every start whose lid restore is refused leaves a watchdog behind when it ends: only one of them
// stands to restore each machine, the others end at once.
TEST_F(WatchdogTest, OneWatchdogStandsPerMachine)
{
    testing::TemporaryDirectory otherMachine;
    testing::writeFile(dir.file("root-domain-unavailable"), "");
    testing::writeFile(otherMachine.file("root-domain-unavailable"), "");
    testing::writeFile(otherMachine.file("closed-lid-sleep"), "disabled\n");

    struct Start {
        const char* name;
        std::string machine;
        bool stands;
    };
    const std::vector<Start> starts = {
        {"the first start", dir.path(), true},
        {"a second start", dir.path(), false},
        {"a third start", dir.path(), false},
        {"a start on another machine", otherMachine.path(), true},
    };
    std::vector<pid_t> standing;
    struct KillOnExit {
        std::vector<pid_t>& pids;
        ~KillOnExit()
        {
            for (const pid_t pid : pids) {
                ::kill(pid, SIGKILL);
            }
        }
    } killOnExit{standing};
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        Subprocess parent({"/bin/sh", "-c", "\"$0\" \"$$\" & echo $!; while :; do sleep 1; done", watchdog},
            {{"HALVANE_POWER_SIMULATION_DIR", start.machine}}, true);
        const auto line = parent.readLine(5s);
        ASSERT_TRUE(line.has_value());
        const pid_t pid = std::stoi(*line);
        parent.kill(SIGKILL);
        ASSERT_TRUE(parent.waitForExit(5s).has_value());
        if (start.stands) {
            standing.push_back(pid);
            EXPECT_TRUE(testing::waitUntil([&] { return standingLockHeld(start.machine); }, 10s));
            continue;
        }
        int status = -1;
        EXPECT_TRUE(testing::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s))
            << "a second watchdog stands for the same machine";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const pid_t pid : standing) {
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "a standing watchdog ended";
    }
    EXPECT_FALSE(lidRestored());

    // Once the machines accept the switch, the standing watchdogs restore it and end.
    std::remove(dir.file("root-domain-unavailable").c_str());
    std::remove(otherMachine.file("root-domain-unavailable").c_str());
    for (const pid_t pid : standing) {
        int status = -1;
        EXPECT_TRUE(testing::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(lidRestored());
    EXPECT_EQ(readFile(otherMachine.file("closed-lid-sleep")), "enabled\n");
}

} // namespace
} // namespace quillfen
