// The shared skips of the tests: a missing peer skips on a developer's machine and fails under CI,
// what the machine lacks skips everywhere. Each case runs the probe below in a child of this program.

#include "tests/support/TestSkips.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace quillfen {
namespace {

using namespace std::chrono_literals;

constexpr const char* probeVariable = "QUILLFEN_SKIP_PROBE";

TEST(TestSkipsProbe, LeavesOff)
{
    const char* probe = std::getenv(probeVariable);
    if (probe == nullptr) {
        GTEST_SKIP() << "runs as the child of TestSkips.MissingPeersFailOnlyUnderCI";
    }
    if (std::string(probe) == "peer") {
        SKIP_WITHOUT_PEER() << "the probe's peer is missing";
    }
    SKIP_MACHINE_LACKS() << "the probe's kernel module is missing";
}

TEST(TestSkips, MissingPeersFailOnlyUnderCI)
{
    struct Case {
        const char* probe;
        const char* ci;
        bool fails;
        const char* says;
    };
    for (const Case& c : {Case{"peer", "", false, "under CI this fails"}, Case{"peer", "false", false, "[  SKIPPED ]"},
             Case{"peer", "true", true, "a missing install step"}, Case{"peer", "1", true, "[  FAILED  ]"},
             Case{"machine", "", false, "this machine lacks"}, Case{"machine", "true", false, "under CI too"}}) {
        SCOPED_TRACE(std::string(c.probe) + ", CI=" + c.ci);
        testing::Subprocess child({"/proc/self/exe", "--gtest_filter=TestSkipsProbe.LeavesOff"},
            {{probeVariable, c.probe}, {"CI", c.ci}}, true);
        std::string output;
        while (const auto line = child.readLine(30s)) {
            output += *line + "\n";
        }
        const auto status = child.waitForExit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status != 0, c.fails) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_NE(
            output.find(c.probe == std::string("peer") ? "probe's peer" : "probe's kernel module"), std::string::npos)
            << output;
    }
}

// A program run for a whole suite says that every test it ran was skipped only when none passed or
// failed, so that CTest takes such a run for skipped and no other (tests/support/run/SkippedRunMark.cpp).
TEST(TestSkips, ARunSaysEveryTestWasSkippedOnlyWhenNoneRan)
{
    struct Case {
        const char* filter;
        const char* ci;
        bool marked;
    };
    for (const auto& c : {Case{"TestSkipsProbe.LeavesOff", "", true},
             Case{"TestSkipsProbe.LeavesOff:TestSkipsPassingNeighbour.Passes", "", false},
             Case{"TestSkipsProbe.LeavesOff:TestSkipsPassingNeighbour.Passes", "true", false},
             Case{"TestSkipsProbe.LeavesOff", "true", false}}) {
        SCOPED_TRACE(std::string(c.filter) + ", CI=" + c.ci);
        testing::Subprocess child({"/proc/self/exe", std::string("--gtest_filter=") + c.filter},
            {{probeVariable, "peer"}, {"CI", c.ci}}, true);
        std::string output;
        while (const auto line = child.readLine(30s)) {
            output += *line + "\n";
        }
        ASSERT_TRUE(child.waitForExit(30s).has_value());
        EXPECT_EQ(output.find("Every test of this run was skipped.") != std::string::npos, c.marked) << output;
    }
}

TEST(TestSkipsPassingNeighbour, Passes)
{
    const char* probe = std::getenv(probeVariable);
    EXPECT_TRUE(probe == nullptr || std::string(probe) == "peer");
}

} // namespace
} // namespace quillfen
