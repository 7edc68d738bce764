/*
 * Starts real children through the POSIX launcher and reads their state back from /proc, so a test
 * sees what the kernel holds and not just what the handle reports. The locator tests build small
 * install trees in temporary folders and compare the path found with the one expected. The
 * watchdog's launch joins both halves: it runs once against the scripted launcher, to see the
 * exact arguments, and once against the built helper. Waits for a child's end poll with a limit of
 * five seconds, well under the thirty a sleeping child lasts.
 */
#include "platform/Process/ProcessLauncher.h"
#include "platform/Process/FakeProcessLauncher.h"
#include "platform/Process/WatchdogLocator.h"

#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillfen;
using namespace quillfen::testing;
using namespace std::chrono_literals;

namespace {

// The state letter and parent pid of a process from /proc/<pid>/stat; nothing once it is gone.
struct ProcStat {
    char state = '?';
    pid_t parent = 0;
};

std::optional<ProcStat> procStat(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return std::nullopt;
    }
    // The second field is the program's name in parentheses, and the name may itself hold spaces
    // or parentheses, so the last ')' is the one that ends it. In "4242 (sleep) S 4200" it stands
    // at index 11; two further on, past the space, the rest reads "S 4200".
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(text.substr(close + 2));
    ProcStat stat;
    rest >> stat.state >> stat.parent;
    return stat;
}

// A child that has ended but has not been waited for keeps its /proc entry, in state Z. True
// therefore means reaped, not merely dead.
bool processGone(pid_t pid)
{
    return !procStat(pid).has_value();
}

// A failed launch is recorded here and gives null, so callers assert on the pointer before they
// use it. A child that a failing test leaves behind ends by itself after 30 seconds.
std::unique_ptr<ChildProcess> launchSleep(ProcessLauncher& launcher)
{
    auto launched = launcher.launch("/bin/sleep", {"30"});
    EXPECT_TRUE(launched.ok());
    return launched.ok() ? std::move(launched).value() : nullptr;
}

// Restores a signal's disposition and this thread's mask when the test ends.
class ScopedSignalState {
public:
    // With a null new value both calls only read the current state. The disposition belongs to the
    // whole process but the mask to the calling thread, so the object must be destroyed on the
    // thread that made it.
    ScopedSignalState()
    {
        ::sigaction(SIGTERM, nullptr, &m_action);
        ::pthread_sigmask(SIG_SETMASK, nullptr, &m_mask);
    }
    ~ScopedSignalState()
    {
        ::sigaction(SIGTERM, &m_action, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

private:
    struct sigaction m_action { };
    sigset_t m_mask{};
};

} // namespace

TEST(PosixProcessLauncher, StartsADirectChildAndTerminatesItWithoutLeavingAZombie)
{
    PosixProcessLauncher launcher;
    auto child = launchSleep(launcher);
    ASSERT_TRUE(child);
    const auto stat = procStat(child->pid());
    ASSERT_TRUE(stat);
    // A launcher that went through an intermediate process would show another parent here.
    EXPECT_EQ(stat->parent, ::getpid());
    EXPECT_TRUE(child->isRunning());

    child->terminate();
    // The handle is still held; the child is reaped in the background all the same.
    EXPECT_TRUE(waitUntil([&] { return processGone(child->pid()); }, 5s));
    // Asked only after /proc has shown the child gone, so the reaping above cannot be owed to this
    // call.
    EXPECT_FALSE(child->isRunning());
    child->terminate(); // harmless once the child is gone
}

TEST(PosixProcessLauncher, AChildThatExitsByItselfIsReapedWhenAsked)
{
    PosixProcessLauncher launcher;
    auto launched = launcher.launch("/bin/true", {});
    ASSERT_TRUE(launched.ok());
    auto& child = launched.value();
    // Here the polling itself asks the handle. The check after it does not wait: once the answer
    // is false, the child must already have been reaped.
    EXPECT_TRUE(waitUntil([&] { return !child->isRunning(); }, 5s));
    EXPECT_TRUE(processGone(child->pid()));
}

TEST(PosixProcessLauncher, DroppingTheHandleLeavesTheChildRunningAndReapsItLater)
{
    PosixProcessLauncher launcher;
    auto child = launchSleep(launcher);
    ASSERT_TRUE(child);
    // Copied out because the handle, and its pid() with it, is gone after the reset.
    const pid_t pid = child->pid();
    child.reset();
    // Time for a child wrongly ended by the reset to show it: it would be missing from /proc or in
    // state Z.
    std::this_thread::sleep_for(100ms);
    const auto stat = procStat(pid);
    ASSERT_TRUE(stat);
    EXPECT_NE(stat->state, 'Z');

    ::kill(pid, SIGKILL);
    // The signal went straight to the pid and no handle is left to ask, so the reaping has to come
    // from the launcher's side.
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, 5s));
}

TEST(PosixProcessLauncher, TheChildDiesOfSigtermEvenWhenThisProcessIgnoresOrBlocksIt)
{
    // Declared before anything is changed, so it saves the original state, and it is destroyed
    // last, also when an assertion returns early.
    ScopedSignalState restore;
    ::signal(SIGTERM, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, nullptr);

    // An ignored signal and a blocked mask both survive fork and exec. Unless the launcher resets
    // both for the child, sleep would never act on SIGTERM and the wait below would run out.
    PosixProcessLauncher launcher;
    auto child = launchSleep(launcher);
    ASSERT_TRUE(child);
    child->terminate();
    EXPECT_TRUE(waitUntil([&] { return !child->isRunning(); }, 5s));
}

TEST(PosixProcessLauncher, PassesArgumentsAndNoOpenDescriptorsButTheStandardStreams)
{
    TemporaryDirectory dir;
    const int descriptor = ::open(dir.file("held").c_str(), O_CREAT | O_WRONLY, 0600); // no close-on-exec
    ASSERT_GE(descriptor, 0);
    // A fixed number the script can name. dup2 leaves close-on-exec off on the copy, so 57 would
    // reach the child if the launcher did not close it.
    ASSERT_EQ(::dup2(descriptor, 57), 57);
    ::close(descriptor);

    PosixProcessLauncher launcher;
    // $$ is the shell's own pid, so it inspects its own descriptors. It looks for 57 and then for
    // standard output, and writes the result with $1 into the file named by $2.
    const std::string script = "if [ -e /proc/$$/fd/57 ]; then r=leaked; else r=closed; fi; "
                               "[ -e /proc/$$/fd/1 ] && r=\"$r stdout\"; echo \"$r $1\" > \"$2\"";
    // After -c and the script, "sh" fills $0, so "two words" becomes $1. It must arrive as one
    // argument, its space intact.
    auto launched = launcher.launch("/bin/sh", {"-c", script, "sh", "two words", dir.file("out")});
    ::close(57);
    ASSERT_TRUE(launched.ok());
    // The child writes the file, so it is read only after the child has ended.
    EXPECT_TRUE(waitUntil([&] { return !launched.value()->isRunning(); }, 5s));
    EXPECT_EQ(readFile(dir.file("out")), "closed stdout two words\n");
}

TEST(PosixProcessLauncher, AMissingProgramIsALaunchFailureWithTheSystemsReason)
{
    PosixProcessLauncher launcher;
    auto launched = launcher.launch("/nonexistent/quillfen-watchdog", {"123"});
    ASSERT_FALSE(launched.ok());
    EXPECT_EQ(launched.error().kind, ProcessError::Kind::launchFailed);
    // The reason for the failed start has to come back from launch itself, not as a child that
    // exits at once.
    EXPECT_EQ(launched.error().code, ENOENT);
    EXPECT_EQ(launched.error().message(), "The operation couldn’t be completed. No such file or directory");
}

namespace {

// The mode is set by chmod after writing because chmod, unlike file creation, is not narrowed by
// the umask.
void makeFile(const std::string& path, mode_t mode)
{
    writeFile(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), mode);
}

} // namespace

TEST(WatchdogLocator, PrefersTheHelperFolderThenBesideTheApplicationAndOtherwiseFails)
{
    struct Case {
        const char* name;
        // Without a value no file is made at that place; otherwise the value is the file's mode.
        std::optional<mode_t> helper; // libexec/quillfen/quillfen-watchdog
        std::optional<mode_t> beside; // bin/quillfen-watchdog
        // A folder with mode 0755 passes a plain check for execute permission, so this case needs
        // the locator to look at the kind of file too.
        bool helperIsFolder;
        const char* expected; // "helper", "beside" or "none"
    };
    const Case cases[] = {
        {"both executable", 0755, 0755, false, "helper"},
        {"only beside", std::nullopt, 0755, false, "beside"},
        {"helper not executable", 0644, 0755, false, "beside"},
        {"helper is a folder", std::nullopt, 0755, true, "beside"},
        {"only helper", 0755, std::nullopt, false, "helper"},
        {"neither executable", 0644, 0600, false, "none"},
        {"nothing there", std::nullopt, std::nullopt, false, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so no file of an earlier case can be found.
        TemporaryDirectory prefix;
        ::mkdir(prefix.file("bin").c_str(), 0755);
        ::mkdir(prefix.file("libexec").c_str(), 0755);
        ::mkdir(prefix.file("libexec/quillfen").c_str(), 0755);
        const std::string helper = prefix.file("libexec/quillfen/quillfen-watchdog");
        const std::string beside = prefix.file("bin/quillfen-watchdog");
        if (c.helper) {
            makeFile(helper, *c.helper);
        }
        if (c.helperIsFolder) {
            ::mkdir(helper.c_str(), 0755);
        }
        if (c.beside) {
            makeFile(beside, *c.beside);
        }

        const WatchdogLocator locator(prefix.file("bin/quillfen"));
        // The ".." stays in the path as text, so it resolves only while the bin folder exists.
        EXPECT_EQ(locator.candidatePath(), prefix.file("bin/../libexec/quillfen/quillfen-watchdog"));
        EXPECT_EQ(locator.fallbackPath(), beside);
        const auto found = locator.locate();
        if (std::string(c.expected) == "none") {
            ASSERT_FALSE(found.ok());
            EXPECT_EQ(found.error().kind, ProcessError::Kind::executableNotLoadable);
            EXPECT_EQ(found.error().message(), "The file couldn’t be opened because it isn’t a valid executable.");
        } else {
            ASSERT_TRUE(found.ok());
            EXPECT_EQ(found.value(), std::string(c.expected) == "helper" ? *locator.candidatePath() : beside);
        }
    }
}

TEST(WatchdogLocator, AnUnknownExecutableHasNoPlacesToLook)
{
    // An empty path has no folder to derive either place from.
    const WatchdogLocator locator("");
    EXPECT_FALSE(locator.candidatePath());
    EXPECT_FALSE(locator.fallbackPath());
    EXPECT_FALSE(locator.locate().ok());
    EXPECT_FALSE(WatchdogLocator::forCurrentProcess().applicationExecutable().empty());
}

TEST(WatchdogLocator, LaunchesTheWatchdogWithThisProcessIdAsItsOnlyArgument)
{
    TemporaryDirectory prefix;
    ::mkdir(prefix.file("bin").c_str(), 0755);
    makeFile(prefix.file("bin/quillfen-watchdog"), 0755);
    FakeProcessLauncher launcher;
    const auto launched = launchWatchdog(launcher, WatchdogLocator(prefix.file("bin/quillfen")));
    ASSERT_TRUE(launched.ok());
    EXPECT_EQ(launcher.executable(1), prefix.file("bin/quillfen-watchdog"));
    EXPECT_EQ(launcher.arguments(1), std::vector<std::string>{std::to_string(::getpid())});

    const auto missing = launchWatchdog(launcher, WatchdogLocator(prefix.file("elsewhere/quillfen")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ProcessError::Kind::executableNotLoadable);
    // Still one: when nothing is found, the launcher is not called at all.
    EXPECT_EQ(launcher.launchCount(), 1);
}

TEST(WatchdogLocator, TheBuildTreesWatchdogWaitsForItsParentAndEndsOnTermination)
{
    // The build tree has the installed layout: bin/ for the application, libexec/quillfen/ for the helper.
    const std::string bin = std::string(QUILLFEN_BINARY_DIR) + "/bin";
    ::mkdir(bin.c_str(), 0755); // the application's folder, even before the application is built
    const WatchdogLocator locator(bin + "/quillfen");
    if (!locator.locate().ok()) {
        SKIP_WITHOUT_PEER() << "the watchdog has not been built";
    }
    TemporaryDirectory machine; // a simulated machine, so that nothing touches this one's lid switch
    // Set before the launch, since a child's environment is fixed when it starts. It is declared
    // after the folder, so the variable is restored before the folder goes.
    ScopedEnvironment simulation("HALVANE_POWER_SIMULATION_DIR", machine.path());
    PosixProcessLauncher launcher;
    auto launched = launchWatchdog(launcher, locator);
    ASSERT_TRUE(launched.ok());
    auto& watchdog = launched.value();
    EXPECT_EQ(procStat(watchdog->pid())->parent, ::getpid());
    // Long enough for a watchdog that misjudges its parent to have exited.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(watchdog->isRunning()); // its parent is alive, so it waits

    watchdog->terminate();
    EXPECT_TRUE(waitUntil([&] { return processGone(watchdog->pid()); }, 5s));
}

TEST(FakeProcessLauncher, RecordsLaunchesAndTerminationsInOrderWithScriptedFailures)
{
    FakeProcessLauncher launcher;
    std::vector<std::string> merged;
    // The hook lets a test put launcher calls and events from elsewhere into one list and check
    // their order across both.
    launcher.onCall = [&](const std::string& line) { merged.push_back("process: " + line); };

    auto first = launcher.launch("/opt/libexec/quillfen/quillfen-watchdog", {"4242"});
    ASSERT_TRUE(first.ok());
    merged.push_back("power: lid disabled");
    EXPECT_EQ(first.value()->pid(), FakeProcessLauncher::firstPid);
    EXPECT_TRUE(first.value()->isRunning());

    // Holds for one launch: the next, /missing, is refused, and the one after it succeeds.
    launcher.failNextLaunch(ProcessError{ProcessError::Kind::executableNotLoadable, 0});
    auto second = launcher.launch("/missing", {});
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().kind, ProcessError::Kind::executableNotLoadable);

    auto third = launcher.launch("/bin/other", {"a", "b"});
    ASSERT_TRUE(third.ok());
    first.value()->terminate();
    // Children are numbered from 1 by successful launches, so 2 is /bin/other, the third request.
    // An exit by itself adds no line to the calls, unlike terminate.
    launcher.exitChild(2);

    EXPECT_EQ(launcher.calls(),
        (std::vector<std::string>{"launch /opt/libexec/quillfen/quillfen-watchdog 4242", "launch /missing",
            "launch /bin/other a b", "terminate 1"}));
    EXPECT_EQ(merged.front(), "process: launch /opt/libexec/quillfen/quillfen-watchdog 4242");
    EXPECT_EQ(merged[1], "power: lid disabled");
    // The refused launch is listed among the calls but not counted here: three requests, two
    // children.
    EXPECT_EQ(launcher.launchCount(), 2);
    EXPECT_EQ(launcher.runningCount(), 0);
    EXPECT_FALSE(first.value()->isRunning());
    EXPECT_FALSE(third.value()->isRunning());
    EXPECT_EQ(launcher.arguments(2), (std::vector<std::string>{"a", "b"}));
}
