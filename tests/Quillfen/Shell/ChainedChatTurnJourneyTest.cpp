// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own (an unlocked keyring with the user's provider key, the accessibility bus) and a
// sound server with a null sink. The user types one message into the chat card; the loopback provider
// answers it with a chain of the assistant's commands, each sent once the last one's result came back:
// a module shown (a new card in a column), the recorder's system audio turned on (the recorder's card
// grows), the moon opened in Dera Dovodov and left again, then the clip editor's, the DJ deck's and the
// video editor's state asked. Every call changes the dashboard the chat card lives in, and every one is
// answered by its module.

#include "ProgramTestSupport.h"
#include "Quillfen/AIChat/AIAPIKeyStore.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"
#include "platform/Keychain/SecretServiceKeychainItems.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestKeyring.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRect>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace quillfen {
namespace chainedchatturnjourney {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::fileExists;
using testing::findProgram;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-chained-turn-7c2e";
const std::string artifacts = QUILLFEN_BINARY_DIR + "/test-artifacts";

// Runs this process's event loop (the loopback provider answers on it) until `condition` holds or
// `timeout` passes; the last answer.
bool serveWhileWaitingFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() >= timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

std::string outputOfCommand(
    const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
{
    Subprocess process(arguments, environment, true);
    std::string output;
    while (const auto line = process.readLine(15s)) {
        output += *line + "\n";
    }
    process.waitForExit(15s);
    return output;
}

// The desktop the program runs in: the display with its window manager, the session bus with the keyring
// and the accessibility bus (through which the test finds the program's widgets), the sound server and the
// user's assistant provider.
struct ChatDesktop {
    testing::TestKeyring keyring; // its bus is the session bus
    testing::PrivateSoundServer sound{findProgram("pulseaudio"), {false, true}};
    testing::VirtualDisplay display{testing::VirtualDisplaySetup{"1600x1400x24", {}, true}};
    std::unique_ptr<Subprocess> accessibility;
    testing::LoopbackHttpPeer provider;

    ChatDesktop()
    {
        accessibility = std::make_unique<Subprocess>(
            std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
            std::map<std::string, std::string>{
                {"DBUS_SESSION_BUS_ADDRESS", sessionBus()}, {"DISPLAY", display.name()}});
    }
    ~ChatDesktop()
    {
        accessibility->kill(SIGTERM);
        accessibility->waitForExit(5s);
    }

    bool ready() { return keyring.ready() && sound.ready() && display.ready() && provider.listening(); }
    static std::string sessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS"); }
    std::map<std::string, std::string> environment() const
    {
        return {
            {"DBUS_SESSION_BUS_ADDRESS", sessionBus()}, {"PULSE_SERVER", sound.address()}, {"DISPLAY", display.name()}};
    }

    // The places on the screen of the program's showing widgets of `role` named `name` ("*": any).
    std::vector<QRect> widgets(const std::string& role, const std::string& name) const
    {
        std::vector<QRect> found;
        std::istringstream lines(outputOfCommand(
            {"/usr/bin/python3", QUILLFEN_SOURCE_DIR + "/tests/support/accessible_widgets.py", "Zentrova", role, name},
            environment()));
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        while (lines >> x >> y >> width >> height) {
            if (width > 0 && height > 0) {
                found.emplace_back(x, y, width, height);
            }
        }
        return found;
    }
    std::string widgetList() const
    {
        return outputOfCommand({"/bin/sh", "-c", "exec /usr/bin/python3 \"$0\" Zentrova - '*' 2>&1",
                                   QUILLFEN_SOURCE_DIR + "/tests/support/accessible_widgets.py"},
            environment());
    }
    void click(const QRect& place) const
    {
        const QPoint centre = place.center();
        Subprocess click({findProgram("xdotool"), "mousemove", "--sync", std::to_string(centre.x()),
                             std::to_string(centre.y()), "sleep", "0.2", "click", "1"},
            environment());
        EXPECT_EQ(click.waitForExit(10s), 0);
    }
    void type(const std::string& text) const
    {
        Subprocess typing({findProgram("xdotool"), "type", "--delay", "40", text}, environment());
        EXPECT_EQ(typing.waitForExit(60s), 0);
    }
    void key(const std::string& keys) const
    {
        Subprocess press({findProgram("xdotool"), "key", keys}, environment());
        EXPECT_EQ(press.waitForExit(10s), 0);
    }
    void keepPicture(const std::string& name) const
    {
        std::filesystem::create_directories(artifacts);
        EXPECT_TRUE(testing::captureWindow(display, findProgram("import"), "root", artifacts + "/" + name));
    }
};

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

// The provider: the user's message gets the first command, each command's result the next one, the last
// result a closing sentence. `results` collects what the program sent back for each command.
void answerWithTheChain(testing::LoopbackHttpPeer& provider, std::vector<std::string>& results)
{
    provider.setHandler([&results](const testing::RecordedHttpRequest& request) {
        if (request.target.find("chat/completions") == std::string::npos) {
            return testing::PeerResponse{404, {}, "{}"};
        }
        const auto body = json::parse(request.body, nullptr, false);
        std::string last;
        if (body.is_object() && body.contains("messages") && !body["messages"].empty()) {
            const auto& content = body["messages"].back()["content"];
            last = content.is_string() ? content.get<std::string>() : content.dump();
        }
        const auto& calls = chainedCalls();
        std::string text = "Done.";
        if (last.find(chatLine) != std::string::npos) {
            results.clear();
            text = json{{"halvane_tool", calls[0].call}}.dump();
        } else if (last.find("tool result") != std::string::npos || last.find("Tool failed") != std::string::npos) {
            results.push_back(last);
            if (results.size() < calls.size()) {
                text = json{{"halvane_tool", calls[results.size()].call}}.dump();
            }
        }
        return testing::PeerResponse{200, {},
            json{{"choices", {{{"message", {{"role", "assistant"}, {"content", text}}}, {"finish_reason", "stop"}}}},
                {"usage", {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", 15}}}}
                .dump()};
    });
}

class ChainedChatTurnJourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fileExists(testing::quillfenProgram)) << "build the quillfen target first";
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "pulseaudio", "import"}) {
            ASSERT_FALSE(findProgram(tool).empty()) << tool << " is missing; tools/install-deps installs it";
        }
        ASSERT_TRUE(fileExists("/usr/libexec/at-spi-bus-launcher")) << "at-spi2-core is missing";
        REQUIRE_KEYRING_DAEMON();
        testing::ensureShellTestApplication();
        desktop = std::make_unique<ChatDesktop>();
        ASSERT_TRUE(desktop->ready());
    }
    void TearDown() override { desktop.reset(); }

    std::unique_ptr<ChatDesktop> desktop;
};

TEST_F(ChainedChatTurnJourneyTest, EveryCallOfATurnThatChangesTheDashboardIsAnsweredByItsModule)
{
    TemporaryDirectory home;
    const std::string config = home.file("config") + "/com.quillfen.Halvane";
    const std::string data = home.file("data") + "/com.quillfen.Halvane";
    for (const std::string& folder : {config, data}) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    {
        // The user's settings (the assistant through their own OpenAI key, the recorder's card on the
        // dashboard, the calculator's not) and the key in the keyring, as the program finds them.
        const ScopedEnvironment configHome("XDG_CONFIG_HOME", home.file("config"));
        const ScopedEnvironment dataHome("XDG_DATA_HOME", home.file("data"));
        const ScopedEnvironment homeFolder("HOME", home.path());
        auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
        ASSERT_TRUE(settings.ok());
        SettingsStore& store = *settings.value();
        store.setValue("aiProvider", std::string(rawValue(AIProvider::openAI)));
        store.setValue(std::string(showsModuleKey(DesktopModule::audioRecorder)), true);
        store.setValue(std::string(showsModuleKey(DesktopModule::calculator)), false);
        ASSERT_TRUE(store.synchronize());
        AIAPIKeyStore keys{.keychain = std::make_shared<SecretServiceKeychainItems>(
                               SecretServiceKeychainOptions{std::chrono::seconds(10), std::chrono::seconds(0)})};
        ASSERT_TRUE(keys.saveKey(AIProvider::openAI, providerKey).ok());
    }
    std::vector<std::string> results;
    answerWithTheChain(desktop->provider, results);

    auto environment = testing::isolatedProgramEnvironment(home);
    for (const auto& [name, value] : desktop->environment()) {
        environment[name] = value;
    }
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    environment["HALVANE_OPENAI_URL"] = desktop->provider.baseUrl();
    const std::string log = home.file("program.log");
    Subprocess program(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" 2>>\"$1\"", testing::quillfenProgram, log}, environment);
    ASSERT_TRUE(serveWhileWaitingFor(
                    [&] { return !program.running() || !desktop->widgets("push button", "Quit").empty(); }, 120s)
        && program.running())
        << "the main window did not show\n"
        << readFile(log);

    // The chat card's message field is the dashboard's last text field.
    std::vector<QRect> fields;
    serveWhileWaitingFor(
        [&] {
            fields = desktop->widgets("text", "*");
            return !fields.empty();
        },
        30s);
    ASSERT_FALSE(fields.empty()) << desktop->widgetList();
    desktop->click(fields.back());
    desktop->type(chatLine);
    desktop->key("Return");
    const bool answered = serveWhileWaitingFor(
        [&] { return results.size() == chainedCalls().size() && !desktop->widgets("label", "Done.").empty(); }, 180s);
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
