// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own, where a notification server holds the name and never answers
// (tests/peers/silent_notification_server.py) while twenty reminders are due from before the start. The
// main window comes up without waiting for the server, nothing of the list is lost, and once a server
// that answers takes the name (python-dbusmock's notification daemon) every reminder is shown there once.

#include "ProgramTestSupport.h"
#include "ShellTestSupport.h"
#include "core/Date.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDateTime>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quillfen {
namespace silentnotificationserverjourney {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::readFile;
using testing::Subprocess;
using testing::TemporaryDirectory;

constexpr int dueReminders = 20;

// The lines of a call log that hold `text`.
std::vector<std::string> linesHolding(const std::string& log, const std::string& text)
{
    std::vector<std::string> found;
    if (!testing::fileExists(log)) {
        return found;
    }
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

std::size_t pendingInList(const std::string& list)
{
    const json document = json::parse(readFile(list), nullptr, false);
    return document.is_object() && document.contains("pending") ? document["pending"].size() : 0;
}

using SilentNotificationServerJourneyTest = testing::ProgramDesktopJourney;

TEST_F(SilentNotificationServerJourneyTest, TheWindowWaitsForNoServerAndEveryDueReminderIsShownOnceOneAnswers)
{
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    const std::string list = data + "/Reminders/pending-reminders.json";
    std::filesystem::create_directories(data + "/Reminders");
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    json pending = json::array();
    for (int index = 0; index < dueReminders; ++index) {
        pending.push_back({{"identifier", "halvane.todo." + std::to_string(index)}, {"title", "TO DO reminder"},
            {"body", "Errand " + std::to_string(index) + "."},
            {"date", Date::fromUnix(now - 600 + index).sinceReference}});
    }
    testing::writeFile(list, json{{"pending", pending}, {"shown", json::object()}}.dump());

    const std::string silentLog = home.file("silent.log");
    auto silent = std::make_unique<Subprocess>(
        std::vector<std::string>{
            "/usr/bin/python3", std::string(QUILLFEN_PEERS_DIR) + "/silent_notification_server.py", silentLog},
        desktop->environment(), true);
    ASSERT_EQ(silent->readLine(30s), std::optional<std::string>("ready"));

    auto program = testing::startProgram(home, *desktop, home.file("program.log"));
    ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(home.file("program.log"));
    // The window is up while the server holds the program's question unanswered: no reminder was sent
    // to it, and none was dropped from the list.
    EXPECT_TRUE(testing::waitUntil([&] { return !linesHolding(silentLog, "GetCapabilities").empty(); }, 60s));
    EXPECT_TRUE(linesHolding(silentLog, "Notify").empty()) << readFile(silentLog);
    EXPECT_EQ(pendingInList(list), static_cast<std::size_t>(dueReminders));
    desktop->keepPicture("silent-notification-server-window.png");

    // The silent server goes, and one that answers takes the name.
    silent->kill(SIGTERM);
    silent->waitForExit(10s);
    const std::string log = home.file("notifications.log");
    Subprocess server(
        {"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-l", log}, desktop->environment());
    ASSERT_TRUE(testing::waitUntil(
        [&] { return linesHolding(log, " Notify ").size() >= static_cast<std::size_t>(dueReminders); }, 120s))
        << readFile(home.file("program.log"));
    EXPECT_TRUE(testing::waitUntil([&] { return pendingInList(list) == 0; }, 30s));
    const auto shown = linesHolding(log, " Notify ");
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(dueReminders));
    for (int index = 0; index < dueReminders; ++index) {
        EXPECT_EQ(linesHolding(log, "\"Errand " + std::to_string(index) + ".\"").size(), 1u) << index;
    }

    program->kill(SIGTERM);
    EXPECT_EQ(program->waitForExit(30s), std::optional<int>(0));
}

} // namespace silentnotificationserverjourney
} // namespace quillfen
