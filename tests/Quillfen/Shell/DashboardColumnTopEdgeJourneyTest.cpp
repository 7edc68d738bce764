// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// window manager and a session bus of its own, in each of the journeys' worlds (the C locale on bare X,
// German under a compositing manager). A user's first start places the dashboard's columns in the
// screen's top corners, their top edges 40 points below the screen's; the user quits with the main
// window's Quit, and the next start, and one after the program was killed (SIGKILL), show each column
// with the same top edge, never moved up to the screen's edge.

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace quillfen {
namespace dashboardcolumntopedgejourney {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::readFile;
using testing::serveUntil;
using testing::TemporaryDirectory;

// Where a column of a top corner starts: 40 points below the screen's top edge (a window manager without
// panels leaves the whole screen to it).
constexpr int columnTop = 40;

// The places on the screen of the dashboard's columns ("Left", "Right"), as the X server's window tree
// lists the program's windows of that title.
std::map<std::string, QRect> columnPlaces(const testing::ProgramDesktop& desktop)
{
    const std::string prefix = "Zentrova Desktop Dashboard ";
    std::map<std::string, QRect> places;
    for (const auto& [title, place] : testing::programWindows(desktop)) {
        if (title.rfind(prefix, 0) == 0 && place.width() > 1 && place.height() > 1)
            places[title.substr(prefix.size())] = place;
    }
    return places;
}

std::string described(const std::map<std::string, QRect>& places)
{
    std::string text;
    for (const auto& [side, place] : places) {
        text += side + " at " + std::to_string(place.left()) + "," + std::to_string(place.top()) + " ("
            + std::to_string(place.width()) + " x " + std::to_string(place.height()) + ") ";
    }
    return text;
}

// Once the dashboard shows (its module search, in the left column), both columns' places when each
// column's top edge is 40 points down; what they last were otherwise.
std::map<std::string, QRect> columnsOnceShown(const testing::ProgramDesktop& desktop)
{
    EXPECT_TRUE(desktop.waitForWidget("*", "Search desktop modules", 60s)) << "the dashboard did not show\n"
                                                                           << desktop.widgetList();
    std::map<std::string, QRect> places;
    serveUntil(
        [&] {
            places = columnPlaces(desktop);
            return places.size() == 2 && places.begin()->second.top() == columnTop
                && places.rbegin()->second.top() == columnTop;
        },
        30s);
    return places;
}

using DashboardColumnTopEdgeJourneyTest = testing::ProgramDesktopWorldJourney;

TEST_P(DashboardColumnTopEdgeJourneyTest, TheColumnsKeepTheirTopEdgeAfterAQuitAndAKill)
{
    const std::string world = GetParam().name;
    TemporaryDirectory home;
    testing::makeProfileFolders(home);
    const std::string log = home.file("program.log");

    std::map<std::string, QRect> first;
    {
        auto program = testing::startProgram(home, *desktop, log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << "the main window did not show\n"
                                                                    << readFile(log);
        first = columnsOnceShown(*desktop);
        desktop->keepPicture("dashboard-column-top-edge-" + world + ".png");
        ASSERT_EQ(first.size(), 2u) << "the dashboard shows no two columns: " << described(first);
        for (const auto& [side, place] : first)
            EXPECT_EQ(place.top(), columnTop) << side << " column: " << described(first);
        const auto quit = desktop->widgets("push button", "Quit");
        ASSERT_EQ(quit.size(), 1u) << desktop->widgetList();
        desktop->click(quit.front());
        EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(log);
    }
    for (const char* run : {"again", "after-the-kill"}) {
        SCOPED_TRACE(run);
        auto program = testing::startProgram(home, *desktop, log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(log);
        const auto places = columnsOnceShown(*desktop);
        desktop->keepPicture("dashboard-column-top-edge-" + world + "-" + run + ".png");
        ASSERT_EQ(places.size(), 2u) << described(places);
        for (const auto& [side, place] : places) {
            EXPECT_EQ(place.top(), columnTop)
                << side << " column moved: " << described(places) << "; at first " << described(first);
            EXPECT_EQ(place.left(), first[side].left()) << side << " column moved: " << described(places);
        }
        program->kill(SIGKILL);
        EXPECT_TRUE(program->waitForExit(30s).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, DashboardColumnTopEdgeJourneyTest, ::testing::ValuesIn(testing::journeyWorlds), testing::journeyWorldName);

} // namespace dashboardcolumntopedgejourney
} // namespace quillfen
