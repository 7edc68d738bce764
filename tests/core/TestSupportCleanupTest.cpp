// What a test leaves when it ends badly, and what its time limit counts from. Each case runs the helper
// below in a child of this program, as CTest runs a test: killed as CTest kills one at its limit, started
// late in its process's life, started without a runtime folder, or starting the whole program without
// saying so.

#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {
namespace {

using namespace std::chrono_literals;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;
using testing::waitUntil;

constexpr const char* helperVariable = "QUILLFEN_CLEANUP_HELPER";
constexpr const char* reportVariable = "QUILLFEN_CLEANUP_REPORT";

// Writes `text` to the report file given by the parent, atomically (the parent polls it).
void report(const std::string& text)
{
    const std::string path = std::getenv(reportVariable);
    testing::writeFile(path + ".part", text);
    std::filesystem::rename(path + ".part", path);
}

bool processGone(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
}

TEST(TestSupportCleanupHelper, Runs)
{
    const char* mode = std::getenv(helperVariable);
    if (mode == nullptr) {
        GTEST_SKIP() << "runs as the child of the TestSupportCleanup tests";
    }
    const std::string what(mode);
    if (what == "runtime") {
        report(std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "");
        return;
    }
    if (what == "program") {
        Subprocess program({QUILLFEN_BINARY_DIR + "/bin/quillfen", "--version"});
        return;
    }
    if (what == "compositor") {
        Subprocess compositor({"/usr/bin/xcompmgr", "-h"});
        return;
    }
    if (what == "display") {
        Subprocess display({"/usr/bin/Xvfb", "-version"});
        return;
    }
    // "hold": a scratch folder and a child, then a wait that only the parent or the time limit ends.
    TemporaryDirectory folder;
    Subprocess child({"/bin/sleep", "300"});
    report(folder.path() + "\n" + std::to_string(child.pid()) + "\n");
    std::this_thread::sleep_for(300s);
}

// This test program's own path (a shell's /proc/self/exe would be the shell).
std::string thisProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

Subprocess startHelper(const std::string& mode, const std::string& reportFile,
    std::map<std::string, std::string> environment = {}, std::vector<std::string> before = {})
{
    environment[helperVariable] = mode;
    environment[reportVariable] = reportFile;
    std::vector<std::string> arguments = std::move(before);
    arguments.push_back(thisProgram());
    arguments.push_back("--gtest_filter=TestSupportCleanupHelper.Runs");
    return Subprocess(arguments, environment, true);
}

// CTest kills a test that runs past its time (SIGKILL): its scratch folder and its children stay behind
// until the next test process starts, which ends them.
TEST(TestSupportCleanup, WhatAKilledTestLeftIsEndedByTheNextTestThatStarts)
{
    TemporaryDirectory scratch;
    const std::string reportFile = scratch.file("report");
    Subprocess helper = startHelper("hold", reportFile, {{"QUILLFEN_TEST_TIME_LIMIT", "0"}});
    ASSERT_TRUE(waitUntil([&] { return testing::fileExists(reportFile); }, 60s));
    const std::string text = readFile(reportFile);
    const std::string folder = text.substr(0, text.find('\n'));
    const pid_t child = static_cast<pid_t>(std::atol(text.substr(text.find('\n') + 1).c_str()));
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    ASSERT_GT(child, 0);
    EXPECT_NE(std::filesystem::path(folder).filename().string().find(std::to_string(helper.pid())), std::string::npos)
        << "the folder's name says whose it is";
    helper.kill(SIGKILL);
    ASSERT_TRUE(helper.waitForExit(30s).has_value());
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << "a killed test cleans up nothing itself";
    ASSERT_FALSE(processGone(child));

    Subprocess next({thisProgram(), "--gtest_filter=NoSuchTest.AtAll"});
    EXPECT_EQ(next.waitForExit(60s), std::optional<int>(0));
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(waitUntil([&] { return processGone(child); }, 10s)) << "the killed test's child was ended";
    if (!processGone(child)) {
        ::kill(child, SIGKILL);
    }
}

// The sweep at a test's start takes only what a killed test of its own run and its own user left: within
// a run of `make test`, the run's folders; outside one, the unmarked folders changed since CTest (here this
// test, the sweeping process's parent) started. Another run's folder, one from before, another user's
// folder or process, and a link's target are kept.
TEST(TestSupportCleanup, TheSweepAtTheStartTakesOnlyWhatItsOwnRunLeft)
{
    Subprocess ended({"/bin/true"});
    ASSERT_TRUE(ended.waitForExit(30s).has_value());
    const std::string gone = std::to_string(ended.pid());
    const std::string run = "1767000000-4242";
    const bool root = ::geteuid() == 0;
    struct Folder {
        std::string name;
        bool otherUser = false;
        bool old = false; // changed before this test started
        bool keptInTheRun = true;
        bool keptOutsideARun = true;
    };
    const std::vector<Folder> folders = {
        {"quillfen-test-" + gone + "-run" + run + "-ours", false, false, false, true},
        {"quillfen-test-" + gone + "-run1767000000-4343-theirs"},
        {"quillfen-test-" + gone + "-unmarked", false, false, true, false},
        {"quillfen-test-" + gone + "-unmarked-before", false, true},
        {"quillfen-test-" + gone + "-run" + run + "-another-user", true},
        {"quillfen-test-" + gone + "-another-user", true},
    };
    for (const bool inTheRun : {true, false}) {
        SCOPED_TRACE(inTheRun ? "within a run" : "outside a run");
        TemporaryDirectory temporary;
        TemporaryDirectory elsewhere;
        testing::writeFile(elsewhere.file("kept"), "kept");
        std::filesystem::create_directory_symlink(
            elsewhere.path(), temporary.file("quillfen-test-" + gone + "-run" + run + "-link"));
        std::filesystem::create_directory_symlink(elsewhere.path(), temporary.file("quillfen-test-" + gone + "-link"));
        for (const Folder& folder : folders) {
            if (folder.otherUser && !root) {
                continue;
            }
            std::filesystem::create_directories(temporary.file(folder.name) + "/inner");
            if (folder.old) {
                std::filesystem::last_write_time(
                    temporary.file(folder.name), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            }
            if (folder.otherUser) {
                ASSERT_EQ(::chown(temporary.file(folder.name).c_str(), 65534, 65534), 0);
            }
        }
        const std::map<std::string, std::string> marked
            = {{"QUILLFEN_TEST_OWNERS", gone}, {"QUILLFEN_TEST_RUN", inTheRun ? run : ""}};
        Subprocess ownProcess({"/bin/sleep", "300"}, marked);
        std::unique_ptr<Subprocess> otherUsersProcess;
        if (root) {
            otherUsersProcess
                = std::make_unique<Subprocess>(std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534",
                                                   "--regid=65534", "--clear-groups", "/bin/sleep", "300"},
                    marked);
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return testing::readFile("/proc/" + std::to_string(ownProcess.pid()) + "/cmdline")
                    .starts_with("/bin/sleep");
            },
            10s));

        Subprocess next({thisProgram(), "--gtest_filter=NoSuchTest.AtAll"},
            {{"TMPDIR", temporary.path()}, {"QUILLFEN_TEST_RUN", inTheRun ? run : ""}});
        EXPECT_EQ(next.waitForExit(60s), std::optional<int>(0));
        for (const Folder& folder : folders) {
            if (folder.otherUser && !root) {
                continue;
            }
            EXPECT_EQ(std::filesystem::exists(temporary.file(folder.name)),
                inTheRun ? folder.keptInTheRun : folder.keptOutsideARun)
                << folder.name;
        }
        EXPECT_TRUE(testing::fileExists(elsewhere.file("kept"))) << "a link was followed";
        EXPECT_TRUE(waitUntil([&] { return !ownProcess.running(); }, 10s))
            << "the process a killed test of the run started was ended";
        if (otherUsersProcess) {
            EXPECT_TRUE(otherUsersProcess->running()) << "another user's process was ended";
        }
        if (root) {
            std::error_code ignored;
            for (const Folder& folder : folders) {
                std::filesystem::remove_all(temporary.file(folder.name), ignored);
            }
        }
    }
}

// The time limit counts from the start of the test's process, as CTest does, not from the first line of
// the test's own code: a process that spent 5 s before it ran any (here a shell that sleeps, then execs
// the test in the same process) ends 6 s after its start, with its scratch folder and child gone.
TEST(TestSupportCleanup, TheTimeLimitCountsFromTheStartOfTheProcess)
{
    TemporaryDirectory scratch;
    const std::string reportFile = scratch.file("report");
    const auto started = std::chrono::steady_clock::now();
    Subprocess helper = startHelper(
        "hold", reportFile, {{"QUILLFEN_TEST_TIME_LIMIT", "6"}}, {"/bin/sh", "-c", "sleep 5; exec \"$@\"", "sh"});
    const auto status = helper.waitForExit(60s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(status, std::optional<int>(124));
    EXPECT_LT(seconds, 9.5) << "the limit counted from the test's own start, 5 s late";
    ASSERT_TRUE(testing::fileExists(reportFile));
    const std::string text = readFile(reportFile);
    EXPECT_FALSE(std::filesystem::exists(text.substr(0, text.find('\n'))));
    const pid_t child = static_cast<pid_t>(std::atol(text.substr(text.find('\n') + 1).c_str()));
    EXPECT_TRUE(waitUntil([&] { return processGone(child); }, 10s));
}

// A test started without a runtime folder of the session (a plain `ctest` in a shell that has none) has
// one of its own, private, that its children inherit and that goes when it ends.
TEST(TestSupportCleanup, ATestGivenNoRuntimeFolderHasOneOfItsOwn)
{
    TemporaryDirectory scratch;
    const std::string reportFile = scratch.file("report");
    Subprocess helper = startHelper("runtime", reportFile, {{"XDG_RUNTIME_DIR", ""}});
    EXPECT_EQ(helper.waitForExit(60s), std::optional<int>(0));
    const std::string runtime = readFile(reportFile);
    ASSERT_FALSE(runtime.empty());
    EXPECT_EQ(std::filesystem::path(runtime).parent_path(), std::filesystem::temp_directory_path());
    // Within a run of the whole suite the run's marker stands after the owner.
    const char* run = std::getenv("QUILLFEN_TEST_RUN");
    const std::string marker = run != nullptr && *run != '\0' ? "run" + std::string(run) + "-" : std::string();
    EXPECT_TRUE(std::filesystem::path(runtime).filename().string().starts_with(
        "quillfen-test-" + std::to_string(helper.pid()) + "-" + marker + "runtime-"))
        << runtime;
    EXPECT_FALSE(std::filesystem::exists(runtime)) << "removed when the test ended";
}

// A test that CTest was not told starts the whole program, a compositing manager or a display (and so
// could run it beside too many others) stops at once and says what to do; one that was told goes on.
TEST(TestSupportCleanup, StartingTheProgramOrADisplayUndeclaredStopsTheTest)
{
    struct Case {
        const char* mode;
        const char* startsProgram;
        const char* startsDisplay;
        const char* said; // nullptr: the start is declared and goes on
    };
    for (const Case& each :
        {Case{"program", "0", "1", "starts the whole program but is not among the tests that say so"},
            Case{"compositor", "0", "1", "starts a compositing manager but is not among the tests that say so"},
            Case{"display", "0", "0", "starts a display but is not among the tests that say so"},
            Case{"display", "0", "1", nullptr}, Case{"compositor", "1", "1", nullptr}}) {
        SCOPED_TRACE(std::string(each.mode) + " " + each.startsProgram + each.startsDisplay);
        TemporaryDirectory scratch;
        Subprocess helper(
            {"/bin/sh", "-c", "exec \"$0\" --gtest_filter=TestSupportCleanupHelper.Runs 2>&1", thisProgram()},
            {{helperVariable, each.mode}, {reportVariable, scratch.file("report")},
                {"QUILLFEN_TEST_STARTS_PROGRAM", each.startsProgram},
                {"QUILLFEN_TEST_STARTS_DISPLAY", each.startsDisplay}},
            true);
        std::string output;
        while (const auto line = helper.readLine(30s)) {
            output += *line + "\n";
        }
        const auto status = helper.waitForExit(30s);
        ASSERT_TRUE(status.has_value());
        if (each.said != nullptr) {
            EXPECT_NE(*status, 0) << output;
            EXPECT_NE(output.find(each.said), std::string::npos) << output;
        } else {
            EXPECT_EQ(*status, 0) << output;
            EXPECT_EQ(output.find("is not among the tests that say so"), std::string::npos) << output;
        }
    }
}

} // namespace
} // namespace quillfen
