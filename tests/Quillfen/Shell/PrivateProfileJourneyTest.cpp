// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own (an unlocked keyring with the user's provider key, the accessibility bus) and a
// sound server with a null sink. The profile the program finds holds a planted link: the assistant's
// "History.md" leads to a document of the user's outside the profile. The user asks the assistant in the
// chat card for a project with a notes file, a line on the notepad, a to-do and the recorder set to record the system
// audio; the loopback provider answers with those commands, one after the other. Once the user has quit, the user's
// document is as it was and the link still leads to it, the chat said why the history was not written, and every file
// and folder the program keeps under its settings and data folders is the user's alone.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/TestKeyring.h"

#include <QSize>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quillfen {
namespace privateprofilejourney {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-private-profile-3f9a";
constexpr const char* chatLine = "Start a Trip project with notes, note the train, add a todo and record system audio";
constexpr const char* document = "# Ana's notes\n\nThe key is under the mat.\n";

const std::vector<json>& commands()
{
    static const std::vector<json> calls{
        {{"action", "create_project"}, {"project", "Trip"}},
        {{"action", "write_file"}, {"project", "Trip"}, {"path", "notes.md"}, {"content", "# Trip\n\nTrain at 9.\n"}},
        {{"action", "control_app"}, {"module", "notepad"}, {"command", "set"}, {"arguments", {{"text", "Train at 9"}}}},
        {{"action", "control_app"}, {"module", "todo"}, {"command", "add"}, {"arguments", {{"text", "Pack"}}}},
        {{"action", "control_app"}, {"module", "audioRecorder"}, {"command", "configure"},
            {"arguments", {{"system_audio", true}}}},
    };
    return calls;
}

// Every file and folder under `folder` that others could read or enter (with its mode), the folder
// itself included.
std::vector<std::string> notPrivate(const std::string& folder)
{
    std::vector<std::string> open;
    const auto check = [&open](const std::filesystem::path& path) {
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
            return;
        }
        const mode_t mode = info.st_mode & 07777;
        const mode_t wanted = S_ISDIR(info.st_mode) ? 0700 : 0600;
        if ((mode & 077) != 0) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
            open.push_back(path.string() + " " + octal + " (wanted " + (wanted == 0700 ? "0700" : "0600") + ")");
        }
    };
    check(folder);
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        check(it->path());
    }
    return open;
}

using PrivateProfileJourneyTest = testing::ProgramDesktopJourney;

TEST_F(PrivateProfileJourneyTest, ALinkedHistoryIsNeverWrittenThroughAndEverythingKeptIsPrivate)
{
    TemporaryDirectory home;
    const std::string config = home.file("config") + "/com.quillfen.Halvane";
    const std::string data = home.file("data") + "/com.quillfen.Halvane";
    for (const std::string& folder : {config, data}) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    // The user's own document, outside the profile, and a link to it where the history is exported.
    const std::string notes = home.file("Documents/notes.md");
    std::filesystem::create_directories(home.file("Documents"));
    testing::writeFile(notes, document);
    std::filesystem::permissions(notes, std::filesystem::perms(0644));
    std::filesystem::create_directories(data + "/AI Workspace");
    std::filesystem::permissions(data + "/AI Workspace", std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(notes, data + "/AI Workspace/History.md");
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey,
        [](SettingsStore& store) { store.setValue(std::string(showsModuleKey(DesktopModule::audioRecorder)), true); }));
    std::vector<std::string> results;
    std::vector<std::string> calls;
    for (const json& call : commands()) {
        calls.push_back(call.dump());
    }
    testing::answerWithCommandChain(desktop->provider, chatLine, calls, results);

    const std::string log = home.file("program.log");
    const auto started = testing::startProgram(home, *desktop, log);
    Subprocess& program = *started;
    ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << "the main window did not show\n" << readFile(log);

    const bool answered = testing::askTheAssistant(*desktop, chatLine, 180s) && results.size() == commands().size();
    desktop->keepPicture("private-profile-linked-history.png");
    ASSERT_TRUE(answered) << "the turn did not end; the commands' results:\n"
                          << ::testing::PrintToString(results) << "\n"
                          << desktop->widgetList();
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(commands()[i].dump());
        EXPECT_EQ(results[i].find("Tool failed"), std::string::npos) << results[i];
    }
    // The chat says why the history was not written (once the turn's history is written, after its end).
    const bool told = testing::serveUntil(
        [&] {
            for (const auto& [place, text] : desktop->shownTexts("*", "*")) {
                if (text.find("History.md” is a link") != std::string::npos)
                    return true;
            }
            return false;
        },
        30s);
    EXPECT_TRUE(told) << desktop->widgetList();

    program.kill(SIGTERM);
    EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(log);

    EXPECT_EQ(readFile(notes), document) << "the user's document is as it was";
    EXPECT_EQ(
        (std::filesystem::status(notes).permissions() & std::filesystem::perms::all), std::filesystem::perms(0644));
    EXPECT_TRUE(testing::linksTo(data + "/AI Workspace/History.md", notes));
    EXPECT_EQ(readFile(data + "/AI Workspace/Projects/Trip/notes.md"), "# Trip\n\nTrain at 9.\n");
    EXPECT_EQ(notPrivate(config), std::vector<std::string>{});
    EXPECT_EQ(notPrivate(data), std::vector<std::string>{});
}

} // namespace privateprofilejourney
} // namespace quillfen
