// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own. While the program runs, its settings file cannot be written (a folder stands
// in its place, refusing every save as a full disk does). The user asks the assistant for a to-do, and
// the program is ended while the settings still cannot be saved. At the next start, with the settings
// file back as it was before (without the new to-do), the to-do is there and is saved with the others;
// nothing is left waiting in the run-time folder.

#include "ProgramTestSupport.h"
#include "Quillfen/Dashboard/DesktopModuleSettings.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quillfen {
namespace unsavedtodolistjourney {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-unsaved-todos-3a90";
constexpr const char* chatLine = "Add a todo to pack the bags";
const std::string stored = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isCompleted":false,"text":"Buy tea"}])";

using UnsavedToDoListJourneyTest = testing::ProgramDesktopJourney;

TEST_F(UnsavedToDoListJourneyTest, AToDoAddedWhileTheSettingsCannotBeSavedIsBackAtTheNextStart)
{
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey, [](SettingsStore& store) {
        store.setValue(std::string(showsModuleKey(DesktopModule::todoList)), true);
        store.setValue("todoItems", settingsData(stored));
    }));
    std::vector<std::string> results;
    const json add = {
        {"action", "control_app"}, {"module", "todo"}, {"command", "add"}, {"arguments", {{"text", "Pack the bags"}}}};
    testing::answerWithCommandChain(desktop->provider, chatLine, {add.dump()}, results);
    const auto shows = [&](const std::string& wanted) {
        for (const auto& [place, text] : desktop->shownTexts("*", "*")) {
            if (text.find(wanted) != std::string::npos)
                return true;
        }
        return false;
    };
    const auto showsWithin = [&](const std::string& wanted, std::chrono::seconds limit) {
        const auto by = std::chrono::steady_clock::now() + limit;
        while (!shows(wanted) && std::chrono::steady_clock::now() < by)
            std::this_thread::sleep_for(300ms);
        return shows(wanted);
    };
    const std::string settingsFile = SettingsStore::filePath(config, SettingsStore::standardDomain);
    const std::string before = home.file("settings-before.json");
    const std::string firstLog = home.file("program-1.log");
    {
        const auto started = testing::startProgram(home, *desktop, firstLog);
        Subprocess& program = *started;
        ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << "the main window did not show\n"
                                                                   << readFile(firstLog);
        ASSERT_TRUE(showsWithin("Buy tea", 30s)) << desktop->widgetList();
        // The obstacle: the settings file as it was goes aside, and a folder takes its place.
        std::filesystem::rename(settingsFile, before);
        std::filesystem::create_directories(settingsFile + "/in-the-way");
        const bool answered = testing::askTheAssistant(*desktop, chatLine, 180s) && results.size() == 1;
        ASSERT_TRUE(answered) << ::testing::PrintToString(results) << "\n" << desktop->widgetList();
        EXPECT_TRUE(showsWithin("Pack the bags", 10s)) << desktop->widgetList();
        const bool refused = testing::serveUntil(
            [&] { return readFile(firstLog).find("Could not save settings file") != std::string::npos; }, 20s);
        EXPECT_TRUE(refused) << "the save was not refused\n" << readFile(firstLog);
        desktop->keepPicture("unsaved-todo-list-before-the-end.png");
        program.kill(SIGTERM);
        EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(firstLog);
    }
    EXPECT_NE(readFile(firstLog).find("the to-do list is kept in"), std::string::npos) << readFile(firstLog);

    // The obstacle goes; the settings file is the one from before the to-do.
    std::filesystem::remove_all(settingsFile);
    std::filesystem::rename(before, settingsFile);
    const std::string secondLog = home.file("program-2.log");
    {
        const auto started = testing::startProgram(home, *desktop, secondLog);
        Subprocess& program = *started;
        ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << "the main window did not show\n"
                                                                   << readFile(secondLog);
        EXPECT_TRUE(showsWithin("Pack the bags", 30s)) << "the to-do is back\n" << desktop->widgetList();
        EXPECT_TRUE(shows("Buy tea")) << desktop->widgetList();
        desktop->keepPicture("unsaved-todo-list-back-at-the-next-start.png");
        program.kill(SIGTERM);
        EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(secondLog);
    }
    auto settings = SettingsStore::open(SettingsStore::standardDomain, config);
    ASSERT_TRUE(settings);
    const auto list = settings.value()->storedValue("todoItems");
    ASSERT_TRUE(list && list->asData());
    const std::string saved = settingsDataString(*list->asData());
    EXPECT_NE(saved.find("Pack the bags"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Buy tea"), std::string::npos) << saved;
    for (const auto& entry : std::filesystem::directory_iterator(home.file("com.quillfen.Halvane"))) {
        EXPECT_EQ(entry.path().filename().string().rfind("unsaved-todo-items", 0), std::string::npos)
            << entry.path() << " is left";
    }
}

} // namespace unsavedtodolistjourney
} // namespace quillfen
