// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own. The profile holds a to-do list that does not read whole (one of its two items
// is damaged) and, where the program sets such a list aside, a link to a folder outside the profile. The
// user asks the assistant for a to-do, quits and starts the program again. The stored list is never
// saved over, nothing reaches the folder outside, and at each start the to-do card says that changes
// to the list are not being saved; the item that did read is shown each time. When the obstacle goes,
// what was added while the list was held is kept across a quit.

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
namespace damagedtodolistjourney {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-damaged-todos-71c2";
constexpr const char* chatLine = "Add a todo to pack the bags";
constexpr const char* notice
    = "Changes to this list are not being saved: the stored list could not be read whole or set aside.";
const std::string damaged = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"Buy tea","isCompleted":false},)"
                            R"({"id":"not an id","text":"Damaged","isCompleted":false}])";

using DamagedToDoListJourneyTest = testing::ProgramDesktopJourney;

TEST_F(DamagedToDoListJourneyTest, AListThatCannotBeSetAsideIsNeverSavedOverAndTheCardSaysSo)
{
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    const std::string outside = home.file("Elsewhere");
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, data + "/Unreadable");
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey, [](SettingsStore& store) {
        store.setValue(std::string(showsModuleKey(DesktopModule::todoList)), true);
        store.setValue("todoItems", settingsData(damaged));
    }));
    std::vector<std::string> results;
    const json add = {
        {"action", "control_app"}, {"module", "todo"}, {"command", "add"}, {"arguments", {{"text", "Pack the bags"}}}};
    testing::answerWithCommandChain(desktop->provider, chatLine, {add.dump()}, results);
    const auto storedList = [&] {
        auto store = SettingsStore::open(SettingsStore::standardDomain, config);
        if (!store)
            return std::string("(the settings did not open)");
        const auto value = store.value()->storedValue("todoItems");
        return value && value->asData() ? settingsDataString(*value->asData()) : std::string("(none)");
    };
    const auto shows = [&](const std::string& wanted) {
        for (const auto& [place, text] : desktop->shownTexts("*", "*")) {
            if (text.find(wanted) != std::string::npos)
                return true;
        }
        return false;
    };

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::string log = home.file("program-" + std::to_string(start) + ".log");
        const auto started = testing::startProgram(home, *desktop, log);
        Subprocess& program = *started;
        ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << "the main window did not show\n" << readFile(log);
        const auto shownBy = std::chrono::steady_clock::now() + 30s;
        while (!shows("Buy tea") && std::chrono::steady_clock::now() < shownBy)
            std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(shows("Buy tea")) << "the item that read is shown\n" << desktop->widgetList();
        EXPECT_TRUE(shows(notice)) << desktop->widgetList();
        if (start == 1) {
            const bool answered = testing::askTheAssistant(*desktop, chatLine, 180s) && results.size() == 1;
            ASSERT_TRUE(answered) << ::testing::PrintToString(results) << "\n" << desktop->widgetList();
            EXPECT_TRUE(shows("Pack the bags")) << "the new to-do is kept while the program runs";
            desktop->keepPicture("damaged-todo-list-not-saved.png");
        }
        program.kill(SIGTERM);
        EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(log);
        EXPECT_EQ(storedList(), damaged) << "the stored list is as it was";
        EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing left the profile";
        EXPECT_TRUE(std::filesystem::is_symlink(data + "/Unreadable"));
    }
}

// The obstacle goes while the program runs: the user asks for three to-dos while the list cannot be set
// aside, then the link in the list's way is removed and the program is ended at once, with no further
// change. At the next start the three to-dos are there with the item that read, the card no longer says
// that changes are not saved, and the stored list as it was is kept aside, byte for byte.
TEST_F(DamagedToDoListJourneyTest, ToDosAddedWhileTheListWasHeldAreKeptAcrossAQuitOnceTheObstacleGoes)
{
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    const std::string outside = home.file("Elsewhere");
    std::filesystem::create_directories(outside);
    const std::string unreadable = data + "/Unreadable";
    std::filesystem::create_directory_symlink(outside, unreadable);
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey, [](SettingsStore& store) {
        store.setValue(std::string(showsModuleKey(DesktopModule::todoList)), true);
        store.setValue("todoItems", settingsData(damaged));
    }));
    const std::vector<std::string> added = {"Pack the bags", "Water the plants", "Call the plumber"};
    std::vector<std::string> calls;
    for (const std::string& text : added) {
        calls.push_back(
            json{{"action", "control_app"}, {"module", "todo"}, {"command", "add"}, {"arguments", {{"text", text}}}}
                .dump());
    }
    std::vector<std::string> results;
    testing::answerWithCommandChain(desktop->provider, chatLine, calls, results);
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

    {
        const std::string log = home.file("program-1.log");
        const auto started = testing::startProgram(home, *desktop, log);
        Subprocess& program = *started;
        ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << "the main window did not show\n" << readFile(log);
        ASSERT_TRUE(showsWithin(notice, 30s)) << desktop->widgetList();
        const bool answered = testing::askTheAssistant(*desktop, chatLine, 180s) && results.size() == added.size();
        ASSERT_TRUE(answered) << ::testing::PrintToString(results) << "\n" << desktop->widgetList();
        for (const std::string& text : added) {
            EXPECT_TRUE(showsWithin(text, 10s)) << text;
        }
        std::filesystem::remove(unreadable); // the obstacle goes; nothing else changes
        program.kill(SIGTERM);
        EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(log);
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing left the profile";
    std::vector<std::string> kept;
    if (std::filesystem::is_directory(unreadable)) {
        for (const auto& entry : std::filesystem::directory_iterator(unreadable)) {
            kept.push_back(readFile(entry.path().string()));
        }
    }
    EXPECT_EQ(kept, std::vector<std::string>{damaged}) << "the stored list as it was is kept aside";

    const std::string log = home.file("program-2.log");
    const auto started = testing::startProgram(home, *desktop, log);
    Subprocess& program = *started;
    ASSERT_TRUE(testing::waitForMainWindow(program, *desktop)) << "the main window did not show\n" << readFile(log);
    EXPECT_TRUE(showsWithin("Buy tea", 30s)) << desktop->widgetList();
    for (const std::string& text : added) {
        EXPECT_TRUE(shows(text)) << text << " is kept\n" << desktop->widgetList();
    }
    EXPECT_FALSE(shows(notice)) << "the list is saved again";
    desktop->keepPicture("held-todo-list-kept-across-a-quit.png");
    program.kill(SIGTERM);
    EXPECT_EQ(program.waitForExit(90s), std::optional<int>(0)) << readFile(log);
}

} // namespace damagedtodolistjourney
} // namespace quillfen
