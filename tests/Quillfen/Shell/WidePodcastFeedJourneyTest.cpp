// A journey through the built program on a virtual display: the user's show publishes a feed whose channel
// has a large scope (namespaces with long names, a long base) before thousands of small episodes, one of
// them damaged so that each is read on its own. Read behind a copy of that scope, such a feed of 1.4 MB
// kept a core busy for minutes while the card said "Loading podcast…". The card lists the episodes in
// seconds, and the program leaves at SIGTERM within 5 s, also while a larger feed is still being read.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastRecords.h"
#include "ShellTestSupport.h"
#include "tests/support/TestSkips.h"

#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

namespace quillfen::wide_podcast_feed_journey {

using namespace std::chrono_literals;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::serveUntil;
using testing::TemporaryDirectory;

std::string wideScopeFeed(int itemCount)
{
    std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"";
    for (int n = 0; n < 100; ++n) {
        feed += " xmlns:n" + std::to_string(n) + "=\"urn:x-wide:" + std::string(7000, 'w') + std::to_string(n) + "\"";
    }
    feed += "><channel xml:base=\"https://a.example/" + std::string(8000, 'b') + "/\"><title>Wide Harbour</title>";
    for (int n = 0; n < itemCount; ++n) {
        feed += "<item>" + std::string(n == 0 ? "<title>A stray <b>bold</title>" : "") + "<title>Tide "
            + std::to_string(n) + "</title><enclosure url=\"https://a.example/" + std::to_string(n) + ".mp3\"/></item>";
    }
    return feed + "</channel></rss>";
}

// The scratch home: a dashboard that shows the podcast card alone, subscribed to the feed at `feed`.
struct Home {
    TemporaryDirectory folder;
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string log = folder.file("program.log");

    explicit Home(const std::string& feed)
    {
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        for (const DesktopModule module : allDesktopModules()) {
            settings.value()->setValue(std::string(showsModuleKey(module)), module == DesktopModule::podcasts);
        }
        settings.value()->setValue("podcastSubscriptions",
            SettingsValue(settingsData(encodePodcastSubscriptions({{feed, "Wide Harbour", "Port", feed, {}}}))));
        settings.value()->setValue("selectedPodcastSubscription", feed);
        EXPECT_TRUE(settings.value()->synchronize());
    }
};

bool shows(const testing::ProgramDesktop& desktop, const std::string& role, const std::string& text)
{
    const auto shown = desktop.shownTexts(role, "*");
    return std::any_of(shown.begin(), shown.end(), [&](const auto& entry) { return entry.second == text; });
}

class WidePodcastFeedJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing::programDesktopToolsPresent({"Xvfb", "openbox", "xdotool", "pulseaudio", "import"}));
        REQUIRE_KEYRING_DAEMON();
        testing::ensureShellTestApplication();
        desktop = std::make_unique<testing::ProgramDesktop>(QSize(1400, 1000));
        ASSERT_TRUE(desktop->ready());
    }
    void TearDown() override { desktop.reset(); }

    std::unique_ptr<testing::ProgramDesktop> desktop;
};

TEST_F(WidePodcastFeedJourneyTest, TheEpisodesShowInSecondsAndTheProgramLeavesAtOnce)
{
    testing::LoopbackHttpPeer& service = desktop->provider;
    const std::string base = service.baseUrl();
    const std::string wide = wideScopeFeed(12000);
    ASSERT_GT(wide.size(), 1'400'000u);
    const std::string larger = wideScopeFeed(70000);
    std::atomic<int> servedLarger{0};
    service.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target == "/wide.xml") {
            return {200, {{"Content-Type", "application/rss+xml"}}, wide};
        }
        if (request.target == "/larger.xml") {
            ++servedLarger;
            return {200, {{"Content-Type", "application/rss+xml"}}, larger};
        }
        return {404, {}, "{}"};
    });

    {
        Home home(base + "/wide.xml");
        const auto program = testing::startProgram(home.folder, *desktop, home.log);
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(home.log);
        // The card has the feed read and its episodes to choose from while a user still waits.
        EXPECT_TRUE(serveUntil([&] { return shows(*desktop, "label", "Select an episode"); }, 30s))
            << "the feed was not read\n"
            << desktop->widgetList() << "\n"
            << readFile(home.log);
        EXPECT_TRUE(desktop->waitForWidget("button menu", "Wide Harbour \u2304", 10s)) << desktop->widgetList();
        desktop->keepPicture("wide-podcast-feed.png");
        program->kill(SIGTERM);
        EXPECT_EQ(program->waitForExit(5s), std::optional<int>(0)) << readFile(home.log);
    }

    // A larger feed of the same kind, still being read when the program is told to end.
    Home home(base + "/larger.xml");
    const auto program = testing::startProgram(home.folder, *desktop, home.log);
    ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(home.log);
    ASSERT_TRUE(serveUntil([&] { return servedLarger.load() > 0; }, 30s)) << readFile(home.log);
    serveUntil([] { return false; }, 300ms);
    program->kill(SIGTERM);
    EXPECT_EQ(program->waitForExit(5s), std::optional<int>(0)) << readFile(home.log);
}

} // namespace quillfen::wide_podcast_feed_journey
