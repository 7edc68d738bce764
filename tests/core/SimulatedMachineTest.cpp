// The simulated machine against what a damaged folder, killed sessions and killed writers leave in it.

#include "core/power/PowerController.h"
#include "core/power/SimulatedPowerBackend.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::fileExists;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

// Runs `work` in a forked child and gives its exit status, or nothing when it has not returned within
// `deadline` (the child is then killed): a frozen call fails the test instead of hanging it.
std::optional<int> runInChild(const std::function<int()>& work, std::chrono::milliseconds deadline = 20s)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(work());
    }
    int status = 0;
    const bool ended = testing::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, deadline);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::optional<int>(-1);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// A child that takes one assertion on the machine in `folder` and then waits to be killed; returns
// its id once the assertion is in the file.
pid_t childHoldingAnAssertion(const std::string& folder)
{
    // A child forked from this process, whose other threads may hold a lock at the fork (the allocator's,
    // the sanitizer's), can stop before it says it is ready: it is killed and forked again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            SimulatedPowerBackend backend(folder);
            std::uint32_t id = 0;
            const bool taken = backend.createAssertion("PreventUserIdleSystemSleep", "Zentrova active session", id)
                == PowerStatus::success;
            const char byte = taken ? 1 : 0;
            [[maybe_unused]] const auto written = ::write(ready[1], &byte, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        pollfd answer{ready[0], POLLIN, 0};
        char byte = 0;
        const bool answered = ::poll(&answer, 1, 10'000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (answered) {
            EXPECT_EQ(byte, 1);
            return child;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // Never a process id of -1, which a kill would take for every process.
    std::fputs("No forked child took its assertion.\n", stderr);
    std::abort();
}

TEST(SimulatedMachineTest, FilesThatAreNotPlainFilesNeitherFreezeNorFloodTheMachine)
{
    enum class Fixture { fifo, linkToDevZero, oversized, folder };
    struct Case {
        const char* name;
        const char* file;
        Fixture fixture;
    };
    const std::vector<Case> cases = {
        {"assertions as a FIFO", "assertions", Fixture::fifo},
        {"assertions linked to /dev/zero", "assertions", Fixture::linkToDevZero},
        {"assertions of 4 MiB", "assertions", Fixture::oversized},
        {"assertions as a folder", "assertions", Fixture::folder},
        {"closed-lid-sleep as a FIFO", "closed-lid-sleep", Fixture::fifo},
        {"closed-lid-sleep linked to /dev/zero", "closed-lid-sleep", Fixture::linkToDevZero},
        {"closed-lid-sleep of 4 MiB", "closed-lid-sleep", Fixture::oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        const std::string path = dir.file(c.file);
        switch (c.fixture) {
        case Fixture::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case Fixture::linkToDevZero:
            ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
            break;
        case Fixture::oversized:
            writeFile(path, "disabled\n" + std::string(4 << 20, 'x'));
            break;
        case Fixture::folder:
            std::filesystem::create_directory(path);
            break;
        }
        const bool assertions = std::string(c.file) == "assertions";

        // A session start: the assertion is refused with an error instead of blocking or reading forever.
        const auto started = runInChild([&] {
            PowerController controller(std::make_shared<SimulatedPowerBackend>(dir.path()));
            const auto result = controller.start(true, false);
            if (result) {
                return 0;
            }
            return result.error().kind() == PowerControlError::Kind::assertionFailed ? 1 : 2;
        });
        ASSERT_TRUE(started.has_value()) << "the session start froze";
        EXPECT_EQ(*started, assertions ? 1 : 0);

        // The switch as the files show it: only a plain file saying "disabled" means off.
        const auto shown
            = runInChild([&] { return SimulatedPowerBackend(dir.path()).closedLidSleepDisabled() ? 1 : 0; });
        ASSERT_TRUE(shown.has_value()) << "reading the switch froze";
        EXPECT_EQ(*shown, 0);
    }
}

TEST(SimulatedMachineTest, AssertionsEndWithTheProcessThatHeldThem)
{
    TemporaryDirectory dir;
    // Twenty sessions killed while they held their assertion (each killed child is reaped).
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = childHoldingAnAssertion(dir.path());
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // Each session's start dropped the one killed before it.
    EXPECT_EQ(lines(readFile(dir.file("assertions"))).size(), 1u);

    SimulatedPowerBackend backend(dir.path());
    std::uint32_t id = 0;
    ASSERT_EQ(
        backend.createAssertion("PreventUserIdleSystemSleep", "Zentrova active session", id), PowerStatus::success);
    EXPECT_EQ(readFile(dir.file("assertions")),
        std::to_string(id) + "\tPreventUserIdleSystemSleep\tZentrova active session\t"
            + testing::processHolder(::getpid()) + "\n");
}

TEST(SimulatedMachineTest, OnlyLiveHoldersKeepTheirAssertionsWhenTheFileIsReadOrChanged)
{
    // A killed child not reaped yet (a zombie) and one reaped (its id free).
    TemporaryDirectory dir;
    const pid_t zombie = childHoldingAnAssertion(dir.path());
    ::kill(zombie, SIGKILL);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return readFile("/proc/" + std::to_string(zombie) + "/stat").find(") Z ") != std::string::npos; }, 10s));
    const std::string zombieHolder = testing::processHolder(zombie);
    const pid_t gone = childHoldingAnAssertion(dir.path());
    const std::string goneHolder = testing::processHolder(gone);
    ::kill(gone, SIGKILL);
    ::waitpid(gone, nullptr, 0);

    const std::string me = std::to_string(::getpid());
    struct Line {
        const char* name;
        std::string text;
        bool kept;
    };
    const std::vector<Line> fixture = {
        {"a live holder",
            "1\tPreventUserIdleSystemSleep\tZentrova active session\t" + testing::processHolder(::getpid()), true},
        {"a line of an older file, without a holder", "2\tPreventUserIdleDisplaySleep\tZentrova active session display",
            true},
        {"a killed holder that was reaped", "3\tPreventUserIdleSystemSleep\tZentrova active session\t" + goneHolder,
            false},
        {"a killed holder not reaped yet", "4\tPreventUserIdleSystemSleep\tZentrova active session\t" + zombieHolder,
            false},
        {"a reused process id (this process, another start time)",
            "5\tPreventUserIdleSystemSleep\tZentrova active session\t" + me + "\t1", false},
        {"a holder field that is not a number", "6\tPreventUserIdleSystemSleep\tZentrova active session\tabc\t12",
            true},
    };
    std::string file;
    for (const Line& line : fixture) {
        file += line.text + "\n";
    }

    struct Operation {
        const char* name;
        std::function<void(SimulatedPowerBackend&)> run;
    };
    const std::vector<Operation> operations = {
        {"taking an assertion",
            [](SimulatedPowerBackend& backend) {
                std::uint32_t id = 0;
                EXPECT_EQ(backend.createAssertion("T", "N", id), PowerStatus::success);
                EXPECT_EQ(id, 7u); // ids count on from the highest one left
            }},
        {"releasing another one",
            [](SimulatedPowerBackend& backend) { EXPECT_EQ(backend.releaseAssertion(42), PowerStatus::notFound); }},
        {"switching the lid",
            [](SimulatedPowerBackend& backend) { EXPECT_TRUE(backend.setClosedLidSleepDisabled(false).ok()); }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        writeFile(dir.file("assertions"), file);
        SimulatedPowerBackend backend(dir.path());
        operation.run(backend);
        const auto remaining = lines(readFile(dir.file("assertions")));
        for (const Line& line : fixture) {
            EXPECT_EQ(std::find(remaining.begin(), remaining.end(), line.text) != remaining.end(), line.kept)
                << line.name;
        }
    }
    ::waitpid(zombie, nullptr, 0);
}

TEST(SimulatedMachineTest, TemporariesOfAKilledWriterAreRemoved)
{
    TemporaryDirectory dir;
    // What a writer killed between writing its temporary and renaming it leaves, beside files that are
    // not the machine's temporaries.
    const std::vector<std::pair<std::string, bool>> files = {
        {"closed-lid-sleep.Ab3dEf", false},
        {"assertions.x9Y8z7", false},
        {"closed-lid-sleep.notes", true},
        {"closed-lid-sleep.Ab3dEf.keep", true},
        {"other.Ab3dEf", true},
        {"root-domain-unavailable.Ab3dEf", true},
    };
    for (const auto& [name, kept] : files) {
        writeFile(dir.file(name), "disabled\n");
    }
    SimulatedPowerBackend backend(dir.path());
    ASSERT_TRUE(backend.setClosedLidSleepDisabled(true).ok());
    for (const auto& [name, kept] : files) {
        EXPECT_EQ(fileExists(dir.file(name)), kept) << name;
    }
    EXPECT_EQ(readFile(dir.file("closed-lid-sleep")), "disabled\n");
}

// Every start asks for closed-lid sleep back; as on the real machine, asking for what is in force
// changes nothing, while a change is written.
TEST(SimulatedMachineTest, OnlyAChangeOfTheLidBehaviourIsWritten)
{
    TemporaryDirectory dir;
    const auto inode = [&dir] {
        struct stat info { };
        return ::stat(dir.file("closed-lid-sleep").c_str(), &info) == 0 ? info.st_ino : 0;
    };
    SimulatedPowerBackend backend(dir.path());
    ASSERT_TRUE(backend.setClosedLidSleepDisabled(false).ok());
    EXPECT_EQ(readFile(dir.file("closed-lid-sleep")), "enabled\n") << "a machine without the file gets it";
    const auto first = inode();
    ASSERT_TRUE(backend.setClosedLidSleepDisabled(false).ok());
    EXPECT_EQ(inode(), first) << "the same behaviour again is not rewritten";

    ASSERT_TRUE(backend.setClosedLidSleepDisabled(true).ok());
    EXPECT_EQ(readFile(dir.file("closed-lid-sleep")), "disabled\n");
    writeFile(dir.file("closed-lid-sleep"), "disabled"); // no line end: not the form the machine writes
    ASSERT_TRUE(backend.setClosedLidSleepDisabled(true).ok());
    EXPECT_EQ(readFile(dir.file("closed-lid-sleep")), "disabled\n");
    ASSERT_TRUE(backend.setClosedLidSleepDisabled(false).ok());
    EXPECT_FALSE(backend.closedLidSleepDisabled());
}

} // namespace
} // namespace quillfen
