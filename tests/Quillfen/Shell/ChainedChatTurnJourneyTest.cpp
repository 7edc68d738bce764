// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own (an unlocked keyring with the user's provider key, the accessibility bus) and a
// sound server with a null sink. The user types one message into the chat card; the loopback provider
// answers it with a chain of the assistant's commands, each sent once the last one's result came back:
// a module shown (a new card in a column), the recorder's system audio turned on (the recorder's card
// grows), the moon opened in Dera Dovodov and left again, then the clip editor's, the DJ deck's and the
// video editor's state asked. Every call changes the dashboard the chat card lives in, and every one is
// answered by its module.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestKeyring.h"

#include <QRect>
#include <QSize>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillfen {
namespace chainedchatturnjourney {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-chained-turn-7c2e";

// One of the assistant's commands and what its module's answer says.
struct ChainedCall {
    json call;
    std::string answered;
};

const std::vector<ChainedCall>& chainedCalls()
{
    static const std::vector<ChainedCall> calls{
        {{{"action", "control_app"}, {"module", "calculator"}, {"command", "show"}}, "visible"},
        {{{"action", "control_app"}, {"module", "audioRecorder"}, {"command", "configure"},
             {"arguments", {{"system_audio", true}}}},
            "system audio on"},
        {{{"action", "control_app"}, {"module", "moon"}, {"command", "full_desktop"}}, "dera dovodov"},
        {{{"action", "control_app"}, {"module", "moon"}, {"command", "compact"}}, "compact"},
        {{{"action", "control_app"}, {"module", "audioClipEditor"}, {"command", "status"}}, "Audio Clip Editor: "},
        {{{"action", "control_app"}, {"module", "djDeck"}, {"command", "status"}}, "DJ track "},
        {{{"action", "control_app"}, {"module", "videoEditor"}, {"command", "status"}}, "Video Editor '"},
    };
    return calls;
}

constexpr const char* chatLine = "Show the calculator, record system audio, visit the moon and check the editors";

using ChainedChatTurnJourneyTest = testing::ProgramDesktopJourney;

TEST_F(ChainedChatTurnJourneyTest, EveryCallOfATurnThatChangesTheDashboardIsAnsweredByItsModule)
{
    TemporaryDirectory home;
    const std::string config = home.file("config") + "/com.quillfen.Halvane";
    const std::string data = home.file("data") + "/com.quillfen.Halvane";
    for (const std::string& folder : {config, data}) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    // The user's settings (the assistant through their own OpenAI key, the recorder's card on the
    // dashboard, the calculator's not) and the key in the keyring, as the program finds them.
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey, [](SettingsStore& store) {
        store.setValue(std::string(showsModuleKey(DesktopModule::audioRecorder)), true);
        store.setValue(std::string(showsModuleKey(DesktopModule::calculator)), false);
    }));
    std::vector<std::string> results;
    std::vector<std::string> calls;
    for (const auto& chained : chainedCalls()) {
        calls.push_back(chained.call.dump());
    }
    testing::answerWithCommandChain(desktop->provider, chatLine, calls, results);

    const std::string log = home.file("program.log");
    const auto started = testing::startProgram(home, *desktop, log);
    Subprocess& program = *started;
    ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << "the main window did not show\n" << readFile(log);

    const bool answered = testing::askTheAssistant(*desktop, chatLine, 180s) && results.size() == chainedCalls().size();
    desktop->keepPicture("chained-chat-turn.png");
    ASSERT_TRUE(answered) << "the turn did not end; the commands' results:\n"
                          << ::testing::PrintToString(results) << "\n"
                          << desktop->widgetList();
    ASSERT_EQ(results.size(), chainedCalls().size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(chainedCalls()[i].call.dump());
        EXPECT_EQ(results[i].find("Tool failed"), std::string::npos) << results[i];
        EXPECT_EQ(results[i].find("no longer available"), std::string::npos) << results[i];
        EXPECT_NE(results[i].find(chainedCalls()[i].answered), std::string::npos) << results[i];
    }
    // The calculator's card is on the dashboard and Dera Dovodov has been left: the chat card shows again.
    EXPECT_FALSE(desktop->widgets("*", "Search desktop modules").empty()) << desktop->widgetList();

    program.kill(SIGTERM);
    EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(log);
}

} // namespace chainedchatturnjourney
} // namespace quillfen
