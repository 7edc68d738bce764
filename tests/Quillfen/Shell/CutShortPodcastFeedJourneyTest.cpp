// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// sound server of its own, in each of the journeys' worlds (the C locale on bare X, German under a
// compositing manager). The user follows one show of 30 episodes, whose feed the loopback service serves;
// its card lists them, and the user quits. From then on the service cuts the feed off half-way: at the
// next start the show's reload fails, the card says why under the show, and its episodes stay: the user
// picks the newest from the card's list and it plays. The user quits, and a start after that shows the
// same; the episodes are kept each time.

#include "ProgramTestSupport.h"
#include "Quillfen/AppModel/AppMediaWorkspace.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastRecords.h"
#include "ShellTestSupport.h"
#include "tests/support/SavedRecording.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <sstream>
#include <string>

namespace quillfen {
namespace cutshortpodcastfeedjourney {

using namespace std::chrono_literals;
using testing::findProgram;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::serveUntil;
using testing::TemporaryDirectory;

constexpr int episodeCount = 30;
constexpr const char* newestTitle = "Low water 30";

// The show's feed with the loopback service's address: 30 episodes, the newest first.
std::string showFeed(const std::string& base)
{
    std::string items;
    for (int number = episodeCount; number >= 1; --number) {
        const std::string n = std::to_string(number);
        items += "<item><guid>low-water-" + n + "</guid><title>Low water " + n + "</title><pubDate>" + n
            + " Oct 2026 06:00:00 GMT</pubDate><enclosure url=\"" + base + "/audio/" + n
            + ".wav\" type=\"audio/wav\" length=\"1000\"/></item>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Low Water</title>\n"
        + items + "</channel></rss>\n";
}

// The scratch home: a dashboard that shows the podcast card alone, subscribed to the show at `feed`.
struct Home {
    TemporaryDirectory folder;
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string log = folder.file("program.log");
    std::string audio;

    explicit Home(const std::string& feed)
    {
        testing::makeProfileFolders(folder);
        const std::string episode = folder.file("episode.wav");
        testing::writeRecorderWAV(episode, 48000, 2, 48000 * 8,
            [](std::size_t frame, int) { return 0.25 * std::sin(static_cast<double>(frame) * 0.05); });
        audio = readFile(episode);
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        for (const DesktopModule module : allDesktopModules())
            settings.value()->setValue(std::string(showsModuleKey(module)), module == DesktopModule::podcasts);
        settings.value()->setValue("podcastSubscriptions",
            SettingsValue(settingsData(encodePodcastSubscriptions({{feed, "Low Water", "Tide Office", feed, {}}}))));
        settings.value()->setValue("selectedPodcastSubscription", feed);
        EXPECT_TRUE(settings.value()->synchronize());
    }

    // The episodes the program keeps for its next start.
    std::size_t keptEpisodes() const
    {
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        if (!settings.ok())
            return 0;
        auto kept = AppMediaWorkspace::load(*settings.value());
        EXPECT_TRUE(kept.ok()) << kept.error();
        return kept.ok() && kept.value() ? kept.value()->podcasts.episodes.size() : 0;
    }
};

// Whether a label shows `text` (with `prefix`: a text that begins with it).
bool showsLabel(const testing::ProgramDesktop& desktop, const std::string& text, bool prefix = false)
{
    for (const auto& [place, shown] : desktop.shownTexts("label", "*")) {
        if (prefix ? shown.rfind(text, 0) == 0 : shown == text)
            return true;
    }
    return false;
}

// The failure under the show: its message after the warning sign.
constexpr const char* failureMark = "\u26A0 ";

void quit(const testing::ProgramDesktop& desktop, testing::Subprocess& program, const Home& home)
{
    const auto quit = desktop.widgets("push button", "Quit");
    ASSERT_EQ(quit.size(), 1u) << desktop.widgetList();
    desktop.click(quit.front());
    EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(home.log);
}

using CutShortPodcastFeedJourneyTest = testing::ProgramDesktopWorldJourney;

TEST_P(CutShortPodcastFeedJourneyTest, AShowWhoseFeedIsCutShortKeepsItsEpisodesAndSaysWhyAcrossRestarts)
{
    const std::string world = GetParam().name;
    testing::LoopbackHttpPeer& service = desktop->provider;
    const std::string feed = service.baseUrl() + "/low-water.xml";
    Home home(feed);
    const std::string whole = showFeed(service.baseUrl());
    std::atomic<bool> cutShort = false;
    std::atomic<int> feedReads = 0;
    service.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target == "/low-water.xml") {
            ++feedReads;
            testing::PeerResponse response{200, {{"Content-Type", "application/rss+xml"}}, whole};
            if (cutShort)
                response.cutAfterBodyBytes = whole.size() / 2;
            return response;
        }
        if (request.target.rfind("/audio/", 0) == 0)
            return {200, {{"Content-Type", "audio/wav"}}, home.audio};
        return {404, {}, "{}"};
    });

    {
        auto program = testing::startProgram(home.folder, *desktop, home.log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << "the main window did not show\n"
                                                                    << readFile(home.log);
        ASSERT_TRUE(serveUntil([&] { return feedReads > 0 && showsLabel(*desktop, "Select an episode"); }, 60s))
            << "the show's feed was not read\n"
            << desktop->widgetList();
        EXPECT_FALSE(showsLabel(*desktop, failureMark, true)) << desktop->widgetList();
        quit(*desktop, *program, home);
    }
    ASSERT_EQ(home.keptEpisodes(), std::size_t(episodeCount)) << "the show's episodes were not kept";

    cutShort = true;
    for (const char* run : {"cut-short", "cut-short-again"}) {
        SCOPED_TRACE(run);
        const int readsBefore = feedReads;
        auto program = testing::startProgram(home.folder, *desktop, home.log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(home.log);
        EXPECT_TRUE(serveUntil([&] { return feedReads > readsBefore && showsLabel(*desktop, failureMark, true); }, 60s))
            << "the failed reload is not shown under the show\n"
            << desktop->widgetList();
        if (std::string(run) == "cut-short") {
            // The user picks the newest episode from the card's list, which still holds the show's episodes.
            const auto picker = desktop->waitForWidget("push button", "Select podcast episode", 10s);
            ASSERT_TRUE(picker) << desktop->widgetList();
            const std::size_t windows = testing::programWindows(*desktop).size();
            desktop->click(*picker);
            EXPECT_TRUE(serveUntil([&] { return testing::programWindows(*desktop).size() > windows; }, 10s))
                << "the episode list did not open";
            desktop->key("Return");
            EXPECT_TRUE(desktop->waitForWidget("push button", "Pause", 30s)) << "the newest episode did not play\n"
                                                                             << desktop->widgetList();
        }
        EXPECT_TRUE(serveUntil([&] { return showsLabel(*desktop, newestTitle); }, 30s))
            << "the newest episode is not shown\n"
            << desktop->widgetList();
        EXPECT_TRUE(showsLabel(*desktop, failureMark, true)) << "the failure went\n" << desktop->widgetList();
        desktop->keepPicture("cut-short-podcast-feed-" + world + "-" + run + ".png");
        quit(*desktop, *program, home);
        EXPECT_EQ(home.keptEpisodes(), std::size_t(episodeCount)) << "the failed reload lost episodes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, CutShortPodcastFeedJourneyTest, ::testing::ValuesIn(testing::journeyWorlds), testing::journeyWorldName);

} // namespace cutshortpodcastfeedjourney
} // namespace quillfen
