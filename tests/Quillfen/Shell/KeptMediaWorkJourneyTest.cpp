// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own (an unlocked keyring with the user's provider key, the accessibility bus) and a
// sound server with a null sink, in a scratch home that holds one recording. The user asks the assistant
// in the chat card, typing as a user does, to arrange the recording in the clip editor at a gain of 0.35,
// to load it on both DJ decks at their own places and to play an episode of a podcast (a feed and its
// audio from the loopback service), paused at 4.5 s; the loopback provider answers with the assistant's
// commands. The user quits from the main window, starts the program again and asks what the timeline,
// the decks and the podcast hold; the program's answer and the record it keeps are compared with what
// was made. The journey runs in the C locale and again in a locale that writes decimals with a comma.

#include "ProgramTestSupport.h"
#include "Quillfen/AIChat/AIAPIKeyStore.h"
#include "Quillfen/AppModel/AppMediaWorkspace.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"
#include "core/Iso8601.h"
#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "tests/support/SavedRecording.h"
#include "tests/support/TestSkips.h"

#include <QSize>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <locale.h>

namespace quillfen {
namespace keptmediaworkjourney {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::serveUntil;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-kept-media-5d1a";
constexpr const char* makeLine = "Arrange my take, load it on both decks and play the harbour episode";
constexpr const char* askLine = "What do my timeline, my decks and my podcast hold?";
constexpr double clipGain = 0.35;
constexpr double firstDeckPlace = 1.25;
constexpr double secondDeckPlace = 0.75;
constexpr double episodePlace = 4.5;

// A tone of `seconds` as a 16-bit WAV file.
void writeTone(const std::string& path, double seconds)
{
    testing::writeRecorderWAV(path, 48000, 2, static_cast<std::size_t>(48000 * seconds),
        [](std::size_t frame, int) { return 0.25 * std::sin(static_cast<double>(frame) * 0.05); });
}

// The scratch home: the user's settings (the assistant through their own OpenAI key), one recording of
// the system audio, as the recorder leaves one, and the podcast episode's audio the loopback service
// serves.
struct Home {
    TemporaryDirectory folder;
    std::string config = folder.file("config") + "/com.quillfen.Halvane";
    std::string data = folder.file("data") + "/com.quillfen.Halvane";
    std::string log = folder.file("program.log");
    std::string episodeAudio;

    Home()
    {
        for (const std::string& path : {config, data}) {
            std::filesystem::create_directories(path);
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        const std::string take = folder.file("take.wav");
        writeTone(take, 3);
        testing::writeSavedRecording(
            data + "/Recordings", {{AudioRecorderSource::systemAudio, take}}, *parseIso8601("2026-11-02T09:00:00Z"));
        const std::string episode = folder.file("episode.wav");
        writeTone(episode, 8);
        episodeAudio = readFile(episode);
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        const ScopedEnvironment dataHome("XDG_DATA_HOME", folder.file("data"));
        const ScopedEnvironment homeFolder("HOME", folder.path());
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        SettingsStore& store = *settings.value();
        store.setValue("aiProvider", std::string(rawValue(AIProvider::openAI)));
        EXPECT_TRUE(store.synchronize());
        AIAPIKeyStore keys{.keychain = std::make_shared<SecretServiceKeychainItems>(
                               SecretServiceKeychainOptions{std::chrono::seconds(10), std::chrono::seconds(0)})};
        EXPECT_TRUE(keys.saveKey(AIProvider::openAI, providerKey).ok());
    }

    // The media work the program keeps in its settings, as its own reader finds it.
    std::optional<AppMediaWorkspace> keptWork() const
    {
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", folder.file("config"));
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        EXPECT_TRUE(settings.ok());
        if (!settings.ok()) {
            return std::nullopt;
        }
        auto kept = AppMediaWorkspace::load(*settings.value());
        EXPECT_TRUE(kept.ok()) << kept.error();
        return kept.ok() ? kept.value() : std::nullopt;
    }
};

// The provider: `makeLine` gets the chain of commands that make the work (the clip's gain to the id the
// clip editor's data names), `askLine` one read of the three modules' data; each command's result gets
// the next command, the last a closing sentence. `results` collects what the program sent back.
void answerAsTheAssistant(testing::LoopbackHttpPeer& provider, const Home& home, std::vector<std::string>& results)
{
    // Whether the turn asks (the second run's) rather than makes.
    auto asking = std::make_shared<bool>(false);
    provider.setHandler([&results, &home, &provider, asking](const testing::RecordedHttpRequest& request) {
        if (request.target == "/harbour.xml") {
            return testing::PeerResponse{200, {{"Content-Type", "application/rss+xml"}},
                "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Harbour Radio</title>"
                "<item><guid>harbour-1</guid><title>Tides</title><enclosure url=\""
                    + provider.baseUrl() + "/tides.wav\" type=\"audio/wav\" length=\"1000\"/></item></channel></rss>"};
        }
        if (request.target == "/tides.wav") {
            return testing::PeerResponse{200, {{"Content-Type", "audio/wav"}}, home.episodeAudio};
        }
        if (request.target.find("chat/completions") == std::string::npos) {
            return testing::PeerResponse{404, {}, "{}"};
        }
        const std::string last = testing::lastChatMessage(request.body);
        const auto control = [](const char* module, const char* command, json arguments = json::object()) {
            return json{{"action", "control_app"}, {"module", module}, {"command", command}, {"arguments", arguments}};
        };
        // The clip's id, from the clip editor's data the second command read.
        const auto clipID = [&results] {
            std::smatch found;
            const bool named
                = results.size() > 1 && std::regex_search(results[1], found, std::regex("- id ([-0-9A-Fa-f]+);"));
            return named ? found[1].str() : std::string("none");
        };
        const std::vector<std::function<json()>> making{
            [&] { return control("audioClipEditor", "import_latest_recording"); },
            [&] {
                return json{{"action", "read_app_data"}, {"scope", "audio_clip_editor"}};
            },
            [&] {
                return control("audioClipEditor", "gain", {{"id", clipID()}, {"value", clipGain}});
            },
            [&] {
                return control("djDeck", "import_latest_recording", {{"track", 1}});
            },
            [&] {
                return control("djDeck", "import_latest_recording", {{"track", 2}});
            },
            [&] {
                return control("djDeck", "seek", {{"track", 1}, {"seconds", firstDeckPlace}});
            },
            [&] {
                return control("djDeck", "seek", {{"track", 2}, {"seconds", secondDeckPlace}});
            },
            [&] {
                return control("podcasts", "add_feed", {{"url", provider.baseUrl() + "/harbour.xml"}});
            },
            [&] {
                return control("podcasts", "play_episode", {{"id", "harbour-1"}});
            },
            [&] { return control("podcasts", "pause"); },
            [&] {
                return control("podcasts", "seek", {{"seconds", episodePlace}});
            },
        };
        std::string text = "Done.";
        if (last.find(makeLine) != std::string::npos || last.find(askLine) != std::string::npos) {
            *asking = last.find(askLine) != std::string::npos;
            results.clear();
            text = (*asking ? json{{"halvane_tool",
                        {{"action", "read_app_data"}, {"scopes", {"audio_clip_editor", "dj_deck", "podcasts"}}}}}
                            : json{{"halvane_tool", making[0]()}})
                       .dump();
        } else if (last.find("tool result") != std::string::npos || last.find("Tool failed") != std::string::npos) {
            results.push_back(last);
            if (!*asking && results.size() < making.size()) {
                text = json{{"halvane_tool", making[results.size()]()}}.dump();
            }
        }
        return testing::chatReply(text);
    });
}

// The user quits from the main window.
void quitFromTheMainWindow(const testing::ProgramDesktop& desktop)
{
    const std::vector<QRect> quit = desktop.widgets("push button", "Quit");
    ASSERT_EQ(quit.size(), 1u) << desktop.widgetList();
    desktop.click(quit.front());
}

// The kept record holds what was made: the one clip at its gain, both decks at their places with the
// recording, the episode at its place, all paused.
void expectKept(const AppMediaWorkspace& kept, const std::string& recording)
{
    ASSERT_EQ(kept.audioEditor.clips.size(), 1u);
    EXPECT_NEAR(kept.audioEditor.clips.front().gain, clipGain, 1e-6) << "the clip's gain lost its fraction";
    EXPECT_NE(kept.audioEditor.clips.front().sourceURL.find(recording), std::string::npos)
        << kept.audioEditor.clips.front().sourceURL;
    ASSERT_TRUE(kept.firstDeck.has_value() && kept.secondDeck.has_value());
    for (const auto& [deck, place] :
        {std::pair{*kept.firstDeck, firstDeckPlace}, {*kept.secondDeck, secondDeckPlace}}) {
        EXPECT_NE(deck.sourceURL.find(recording), std::string::npos) << deck.sourceURL;
        EXPECT_NEAR(deck.currentTime, place, 0.05);
        EXPECT_FALSE(deck.wasPlaying);
    }
    ASSERT_TRUE(kept.podcasts.currentEpisode.has_value());
    EXPECT_EQ(kept.podcasts.currentEpisode->id, "harbour-1");
    EXPECT_NEAR(kept.podcasts.currentTime, episodePlace, 0.05);
}

class KeptMediaWorkJourneyTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testing::programDesktopToolsPresent({"Xvfb", "openbox", "xdotool", "pulseaudio", "import"}));
        if (const locale_t chosen = ::newlocale(LC_ALL_MASK, GetParam(), static_cast<locale_t>(nullptr))) {
            ::freelocale(chosen);
        } else {
            SKIP_WITHOUT_PEER() << GetParam() << " is not generated (tools/install-deps makes it)";
        }
        REQUIRE_KEYRING_DAEMON();
        testing::ensureShellTestApplication();
        desktop = std::make_unique<testing::ProgramDesktop>(QSize(1600, 1400));
        ASSERT_TRUE(desktop->ready());
    }
    void TearDown() override { desktop.reset(); }

    // The locale, and the dashboard's services at the loopback peer (which knows none of them).
    std::map<std::string, std::string> programEnvironment() const
    {
        std::map<std::string, std::string> environment{{"LANG", GetParam()}, {"LC_ALL", GetParam()}};
        for (const char* service : {"HALVANE_OPEN_METEO_URL", "HALVANE_OPEN_METEO_GEOCODING_URL", "HALVANE_JMA_URL",
                 "HALVANE_JMA_DATA_URL", "HALVANE_NOAA_TIDES_URL", "HALVANE_USGS_URL"}) {
            environment[service] = desktop->provider.baseUrl();
        }
        return environment;
    }

    // Starts the program in `home` and has the assistant make the work (`makeLine`); null when the main
    // window did not show or the turn did not end (the test has failed then).
    std::unique_ptr<Subprocess> startAndMakeTheWork(const Home& home, const std::vector<std::string>& results)
    {
        auto program = testing::startProgram(home.folder, *desktop, home.log, programEnvironment());
        if (!testing::waitForMainWindow(*program, *desktop)) {
            ADD_FAILURE() << "the main window did not show\n" << readFile(home.log);
            return nullptr;
        }
        if (!testing::askTheAssistant(*desktop, makeLine, 180s)) {
            ADD_FAILURE() << "the turn did not end; the commands' results:\n"
                          << ::testing::PrintToString(results) << "\n"
                          << desktop->widgetList();
            return nullptr;
        }
        return program;
    }

    // Starts the program in `home` again, asks what the modules hold (`askLine`) and quits from the main
    // window, keeping a picture; what the program read back for the assistant, empty when nothing came.
    std::string startAskAndQuit(const Home& home, std::vector<std::string>& results, const std::string& picture)
    {
        std::filesystem::remove(home.log);
        const auto program = testing::startProgram(home.folder, *desktop, home.log, programEnvironment());
        if (!testing::waitForMainWindow(*program, *desktop)) {
            ADD_FAILURE() << "the main window did not show again\n" << readFile(home.log);
            return {};
        }
        // The conversation is kept too: its earlier "Done." shows already; the answer is the one read.
        results.clear();
        testing::askTheAssistant(*desktop, askLine, 180s);
        if (!serveUntil([&] { return results.size() == 1; }, 180s)) {
            ADD_FAILURE() << ::testing::PrintToString(results) << "\n" << desktop->widgetList();
            return {};
        }
        const std::string shown = results.front();
        serveUntil([&] { return desktop->widgets("label", "Done.").size() >= 2; }, 60s);
        desktop->keepPicture(picture);
        quitFromTheMainWindow(*desktop);
        EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(home.log);
        return shown;
    }

    std::unique_ptr<testing::ProgramDesktop> desktop;
};

TEST_P(KeptMediaWorkJourneyTest, AQuitKeepsTheArrangementTheDecksAndThePodcastsPlace)
{
    const std::string picture = std::string(GetParam()) == "C" ? "kept-media-work" : "kept-media-work-decimal-comma";
    Home home;
    std::vector<std::string> results;
    answerAsTheAssistant(desktop->provider, home, results);
    const auto resultsText = [&results] { return ::testing::PrintToString(results); };
    {
        const auto program = startAndMakeTheWork(home, results);
        ASSERT_NE(program, nullptr);
        for (const std::string& result : results) {
            EXPECT_EQ(result.find("Tool failed"), std::string::npos) << result;
        }
        desktop->keepPicture(picture + ".png");
        quitFromTheMainWindow(*desktop);
        EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(home.log);
    }
    const std::string recording = "system-audio-part-001.wav";
    const auto kept = home.keptWork();
    ASSERT_TRUE(kept.has_value()) << "nothing was kept at the quit; the commands' results:\n" << resultsText();
    expectKept(*kept, recording);

    // The next start: the program shows what was made, paused, and keeps it again at the next quit.
    const std::string shown = startAskAndQuit(home, results, picture + "-again.png");
    EXPECT_NE(shown.find("; gain 0.35;"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("gain 0,35"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Tides"), std::string::npos) << "the podcast's episode is not shown\n" << shown;
    const auto again = home.keptWork();
    ASSERT_TRUE(again.has_value());
    expectKept(*again, recording);
}

// A program that is killed keeps what was made up to a moment before: the clip editor's timeline and the
// decks are written soon after each change, not only on the way out. Once is enough, in one locale.
class KeptMediaWorkAfterAKillJourneyTest : public KeptMediaWorkJourneyTest { };

TEST_P(KeptMediaWorkAfterAKillJourneyTest, AKilledProgramKeepsTheClipEditsAndTheDecks)
{
    Home home;
    std::vector<std::string> results;
    answerAsTheAssistant(desktop->provider, home, results);
    const std::string recording = "system-audio-part-001.wav";
    // What the clip editor and the decks hold as the kept record has it: the clip at its gain, the
    // recording on both decks.
    const auto clipAndDecksKept = [&home, &recording] {
        const auto kept = home.keptWork();
        return kept && kept->audioEditor.clips.size() == 1
            && std::abs(kept->audioEditor.clips.front().gain - clipGain) < 1e-6 && kept->firstDeck && kept->secondDeck
            && kept->firstDeck->sourceURL.find(recording) != std::string::npos
            && kept->secondDeck->sourceURL.find(recording) != std::string::npos;
    };
    {
        const auto program = startAndMakeTheWork(home, results);
        ASSERT_NE(program, nullptr);
        // Written a moment after the edits, while the program runs.
        EXPECT_TRUE(serveUntil(clipAndDecksKept, 20s)) << "nothing was kept while the program ran\n"
                                                       << ::testing::PrintToString(results);
        desktop->keepPicture("kept-media-work-before-the-kill.png");
        program->kill(SIGKILL);
        EXPECT_TRUE(program->waitForExit(30s).has_value());
    }
    ASSERT_TRUE(clipAndDecksKept()) << "the kill lost the work";

    // The next start shows the edit.
    const std::string shown = startAskAndQuit(home, results, "kept-media-work-after-the-kill.png");
    EXPECT_NE(shown.find("; gain 0.35;"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(OneLocale, KeptMediaWorkAfterAKillJourneyTest, ::testing::Values("C"),
    [](const ::testing::TestParamInfo<const char*>&) { return std::string("CLocale"); });

INSTANTIATE_TEST_SUITE_P(Locales, KeptMediaWorkJourneyTest, ::testing::Values("C", "de_DE.UTF-8"),
    [](const ::testing::TestParamInfo<const char*>& locale) {
        return std::string(locale.param) == "C" ? std::string("CLocale") : std::string("DecimalCommaLocale");
    });

} // namespace keptmediaworkjourney
} // namespace quillfen
