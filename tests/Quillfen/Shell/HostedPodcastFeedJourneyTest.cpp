// A journey through the built program on a virtual display with a sound server of its own: a user who
// follows one show searches the podcast directory (the loopback service) in the podcast card, adds the
// show it finds and plays its newest episode. The show's feed is written the way hosting services write theirs: a Media
// RSS title (the audio file's name) before the episode's own, the audio only as Media RSS content, iTunes fields, HTML
// entities that XML does not declare, and a relative enclosure address. The user quits and starts the program again;
// the show, the episode and its place are kept and shown with their own titles.

#include "ProgramTestSupport.h"
#include "Quillfen/AppModel/AppMediaWorkspace.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Podcasts/PodcastRecords.h"
#include "ShellTestSupport.h"
#include "tests/support/SavedRecording.h"
#include "tests/support/TestSkips.h"

#include <QSize>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

namespace quillfen::hosted_podcast_feed_journey {

using namespace std::chrono_literals;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::serveUntil;
using testing::TemporaryDirectory;

constexpr const char* episodeTitle = "Tides & the people who measure them";
// "Café talk — with “quotes”" as the description's HTML gives it.
constexpr const char* episodeDescription = "Caf\xC3\xA9 talk \xE2\x80\x94 with \xE2\x80\x9Cquotes\xE2\x80\x9D";

// The feed, with the loopback service's address.
std::string hostedFeed(const std::string& base)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" xmlns:media="http://search.yahoo.com/mrss/" xmlns:atom="http://www.w3.org/2005/Atom">
<channel>
  <title>Harbour Hosted</title>
  <atom:link href=")"
        + base + R"(/hosted.xml" rel="self" type="application/rss+xml"/>
  <itunes:author>Dock Workers</itunes:author>
  <itunes:subtitle>Caf&eacute; chat from the quay</itunes:subtitle>
  <itunes:image href=")"
        + base + R"(/cover.png"/>
  <item>
    <media:title>ep1.wav</media:title>
    <title>Tides &amp; the people who measure them</title>
    <itunes:title>Tides &amp; the people who measure them</itunes:title>
    <description><![CDATA[<p>Caf&eacute; talk&nbsp;&mdash; with &ldquo;quotes&rdquo;</p><script>track()</script>]]></description>
    <guid isPermaLink="false">hosted-ep-1</guid>
    <pubDate>Tue, 2 Jan 2024 10:00 GMT</pubDate>
    <itunes:duration>0:08</itunes:duration>
    <media:content url=")"
        + base + R"(/audio/ep1.wav" type="audio/wav" medium="audio"/>
  </item>
  <item>
    <media:title>ep0.wav</media:title>
    <title>The first tide</title>
    <guid isPermaLink="false">hosted-ep-0</guid>
    <pubDate>Mon, 1 Jan 2024 10:00 GMT</pubDate>
    <enclosure url="audio/ep0.wav" type="audio/wav" length="1000"/>
  </item>
</channel>
</rss>)";
}

// The scratch home: a dashboard that shows the podcast card alone, subscribed to one show at `base`.
struct Home {
    TemporaryDirectory folder;
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string log = folder.file("program.log");
    std::string audio;

    explicit Home(const std::string& base)
    {
        std::filesystem::create_directories(config);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        const std::string episode = folder.file("episode.wav");
        testing::writeRecorderWAV(episode, 48000, 2, 48000 * 8,
            [](std::size_t frame, int) { return 0.25 * std::sin(static_cast<double>(frame) * 0.05); });
        audio = readFile(episode);
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        for (const DesktopModule module : allDesktopModules()) {
            settings.value()->setValue(std::string(showsModuleKey(module)), module == DesktopModule::podcasts);
        }
        const std::string radio = base + "/radio.xml";
        settings.value()->setValue("podcastSubscriptions",
            SettingsValue(settingsData(encodePodcastSubscriptions({{radio, "Harbour Radio", "Port", radio, {}}}))));
        settings.value()->setValue("selectedPodcastSubscription", radio);
        EXPECT_TRUE(settings.value()->synchronize());
    }

    std::unique_ptr<SettingsStore> settings() const
    {
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        return settings.ok() ? std::move(settings.value()) : nullptr;
    }
};

// The shown texts of `role` widgets, for a failure's message and the checks.
bool shows(const testing::ProgramDesktop& desktop, const std::string& role, const std::string& text)
{
    for (const auto& [place, shown] : desktop.shownTexts(role, "*")) {
        if (shown == text) {
            return true;
        }
    }
    return false;
}

class HostedPodcastFeedJourneyTest : public ::testing::Test {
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

TEST_F(HostedPodcastFeedJourneyTest, AShowFromTheDirectoryPlaysWithItsOwnTitlesAndIsKept)
{
    testing::LoopbackHttpPeer& service = desktop->provider;
    const std::string base = service.baseUrl();
    Home home(base);
    service.setHandler([&](const testing::RecordedHttpRequest& request) -> testing::PeerResponse {
        if (request.target.rfind("/search?", 0) == 0) {
            return {200, {{"Content-Type", "application/json"}},
                R"({"resultCount":1,"results":[{"collectionId":91,"collectionName":"Harbour Hosted",)"
                R"("artistName":"Dock Workers","feedUrl":")"
                    + base + R"(/hosted.xml"}]})"};
        }
        if (request.target == "/radio.xml") {
            return {200, {{"Content-Type", "application/rss+xml"}},
                "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Harbour Radio</title><item>"
                "<guid>radio-1</guid><title>Moorings</title><enclosure url=\""
                    + base + "/audio/ep0.wav\" type=\"audio/wav\"/></item></channel></rss>"};
        }
        if (request.target == "/hosted.xml") {
            return {200, {{"Content-Type", "application/rss+xml"}}, hostedFeed(base)};
        }
        if (request.target == "/audio/ep1.wav" || request.target == "/audio/ep0.wav") {
            return {200, {{"Content-Type", "audio/wav"}}, home.audio};
        }
        return {404, {}, "{}"};
    });
    const std::map<std::string, std::string> services{{"HALVANE_PODCAST_DIRECTORY_URL", base}};
    {
        const auto program = testing::startProgram(home.folder, *desktop, home.log, services);
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << "the main window did not show\n"
                                                                    << readFile(home.log);
        const auto search = desktop->waitForWidget("push button", "Search podcasts", 30s);
        ASSERT_TRUE(search) << desktop->widgetList();
        desktop->click(*search);
        // The search panel and the episode list are pop-ups, which the accessibility tree does not list:
        // the user goes on with the keyboard, as the panel gives its field the focus.
        serveUntil([] { return false; }, 1500ms);
        desktop->type("harbour");
        const auto searched = [&] {
            const auto requests = service.requests();
            return std::any_of(requests.begin(), requests.end(), [](const testing::RecordedHttpRequest& request) {
                return request.target.rfind("/search?term=harbour", 0) == 0;
            });
        };
        ASSERT_TRUE(serveUntil(searched, 30s)) << "the directory was not asked\n" << readFile(home.log);
        serveUntil([] { return false; }, 1500ms);
        // Past the field's clear button to the first result's "ADD".
        desktop->key("Tab");
        desktop->key("Tab");
        desktop->key("space");
        ASSERT_TRUE(desktop->waitForWidget("button menu", "Harbour Hosted \u2304", 30s))
            << "the show was not added\n"
            << desktop->widgetList() << "\n"
            << readFile(home.log);
        ASSERT_TRUE(serveUntil([&] { return shows(*desktop, "label", "Select an episode"); }, 30s))
            << "the feed was not read\n"
            << desktop->widgetList() << "\n"
            << readFile(home.log);
        const auto picker = desktop->waitForWidget("push button", "Select podcast episode", 10s);
        ASSERT_TRUE(picker) << desktop->widgetList();
        desktop->click(*picker);
        serveUntil([] { return false; }, 1000ms);
        // The newest episode is the list's first row.
        desktop->key("Return");

        // It plays: the card names it, describes it and counts its seconds while the service sends the audio.
        ASSERT_TRUE(desktop->waitForWidget("push button", "Pause", 30s)) << desktop->widgetList();
        EXPECT_TRUE(serveUntil([&] { return shows(*desktop, "label", episodeTitle); }, 10s)) << desktop->widgetList();
        EXPECT_TRUE(shows(*desktop, "label", episodeDescription)) << desktop->widgetList();
        EXPECT_TRUE(serveUntil(
            [&] {
                const auto elapsed = desktop->shownTexts("label", "*");
                return std::any_of(elapsed.begin(), elapsed.end(), [](const auto& entry) {
                    return entry.second == "0:02" || entry.second == "0:03" || entry.second == "0:04";
                });
            },
            30s))
            << "the position does not advance\n"
            << desktop->widgetList();
        const auto requests = service.requests();
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
            [](const testing::RecordedHttpRequest& request) { return request.target == "/audio/ep1.wav"; }));
        const auto pause = desktop->waitForWidget("push button", "Pause", 5s);
        ASSERT_TRUE(pause);
        desktop->click(*pause);
        ASSERT_TRUE(desktop->waitForWidget("push button", "Play", 10s)) << desktop->widgetList();
        desktop->keepPicture("hosted-podcast-feed.png");
        const auto quit = desktop->widgets("push button", "Quit");
        ASSERT_EQ(quit.size(), 1u) << desktop->widgetList();
        desktop->click(quit.front());
        EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(home.log);
    }

    // What was kept: the show as the directory named it, the episode by its own title and id.
    {
        const auto settings = home.settings();
        ASSERT_TRUE(settings);
        const auto stored = settings->readData("podcastSubscriptions");
        ASSERT_TRUE(stored.found());
        const auto subscriptions = decodePodcastSubscriptions(settingsDataString(*stored.value));
        ASSERT_EQ(subscriptions.elements.size(), 2u);
        EXPECT_EQ(subscriptions.elements[0].title, "Harbour Hosted");
        EXPECT_EQ(subscriptions.elements[0].feedURL, base + "/hosted.xml");
        auto kept = AppMediaWorkspace::load(*settings);
        ASSERT_TRUE(kept.ok()) << kept.error();
        ASSERT_TRUE(kept.value() && kept.value()->podcasts.currentEpisode);
        EXPECT_EQ(kept.value()->podcasts.currentEpisode->id, "hosted-ep-1");
        EXPECT_EQ(kept.value()->podcasts.currentEpisode->title, episodeTitle);
        EXPECT_EQ(kept.value()->podcasts.currentEpisode->audioURL, base + "/audio/ep1.wav");
        EXPECT_GT(kept.value()->podcasts.currentTime, 1.0);
    }

    // The next start shows the show and its episode again, by their own titles.
    std::filesystem::remove(home.log);
    const auto program = testing::startProgram(home.folder, *desktop, home.log, services);
    ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(home.log);
    EXPECT_TRUE(serveUntil([&] { return shows(*desktop, "label", episodeTitle); }, 30s)) << desktop->widgetList();
    EXPECT_TRUE(desktop->waitForWidget("button menu", "Harbour Hosted \u2304", 10s)) << desktop->widgetList();
    desktop->keepPicture("hosted-podcast-feed-again.png");
    // The user looks at the episode's title (the pointer leaves where the last run's Quit was).
    for (const auto& [place, text] : desktop->shownTexts("label", "*")) {
        if (text == episodeTitle) {
            desktop->click(place);
            break;
        }
    }
    const auto quit = desktop->widgets("push button", "Quit");
    ASSERT_EQ(quit.size(), 1u) << desktop->widgetList();
    desktop->click(quit.front());
    EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(home.log);
}

} // namespace quillfen::hosted_podcast_feed_journey
