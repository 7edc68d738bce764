// A journey through the built program (the test build, under the sanitizers) on a virtual display with a
// session bus of its own (an unlocked keyring with the user's provider key, the accessibility bus), in
// each of the journeys' worlds (the C locale on bare X, German under a compositing manager). The user
// types a message into the chat card; the loopback provider refuses it, and the card marks the message
// as not answered. The program is killed (SIGKILL) once the conversation is written; the next start shows
// the message with its mark, and the user's next message is sent without it and answered. After the
// main window's Quit the conversation still holds the mark.

#include "ProgramTestSupport.h"
#include "Quillfen/AIChatWindow/Views/AIChatTranscriptRows.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace quillfen {
namespace failedchatturnjourney {

using namespace std::chrono_literals;
using testing::readFile;
using testing::serveUntil;
using testing::TemporaryDirectory;

constexpr const char* providerKey = "sk-failed-turn-2d8c";
constexpr const char* failedLine = "When is high tide at the north pier on Sunday";
constexpr const char* nextLine = "Remind me to check the moorings";

// Whether a file below `folder` holds the failed message marked as not answered (the conversation as the
// program writes it).
bool keptAsUnanswered(const std::string& folder)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file() || it->file_size() > 4 * 1024 * 1024)
            continue;
        const std::string text = readFile(it->path().string());
        const auto message = text.find(failedLine);
        if (message == std::string::npos)
            continue;
        const auto mark = text.find("\"unanswered\"", message);
        const auto nextMessage = text.find("\"role\"", message);
        if (mark != std::string::npos && (nextMessage == std::string::npos || mark < nextMessage))
            return true;
    }
    return false;
}

bool showsTheMark(const testing::ProgramDesktop& desktop)
{
    return serveUntil([&] { return !desktop.widgets("label", aiChatUnansweredMark).empty(); }, 30s);
}

using FailedChatTurnJourneyTest = testing::ProgramDesktopWorldJourney;

TEST_P(FailedChatTurnJourneyTest, AFailedTurnKeepsItsMarkAcrossAKillAndIsNotSentAgain)
{
    const std::string world = GetParam().name;
    TemporaryDirectory home;
    const auto [config, data] = testing::makeProfileFolders(home);
    ASSERT_TRUE(testing::keepAssistantUser(home, config, providerKey));
    // The first message is refused as a provider refuses a request; every later one is answered.
    std::vector<std::string> bodies;
    desktop->provider.setHandler([&](const testing::RecordedHttpRequest& request) {
        if (request.target.find("chat/completions") == std::string::npos)
            return testing::PeerResponse{404, {}, "{}"};
        bodies.push_back(request.body);
        if (testing::lastChatMessage(request.body).find(failedLine) != std::string::npos) {
            return testing::PeerResponse{400, {{"Content-Type", "application/json"}},
                R"({"error":{"message":"The model is not available to this key.","type":"invalid_request_error"}})"};
        }
        return testing::chatReply("Done.");
    });
    const std::string log = home.file("program.log");
    {
        auto program = testing::startProgram(home, *desktop, log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << "the main window did not show\n"
                                                                    << readFile(log);
        EXPECT_FALSE(testing::askTheAssistant(*desktop, failedLine, 10s)) << "the refused turn was answered";
        ASSERT_TRUE(showsTheMark(*desktop)) << "the failed message is not marked\n" << desktop->widgetList();
        desktop->keepPicture("failed-chat-turn-" + world + ".png");
        ASSERT_TRUE(serveUntil([&] { return keptAsUnanswered(data); }, 30s))
            << "the conversation was not written with the mark";
        program->kill(SIGKILL);
        EXPECT_TRUE(program->waitForExit(30s).has_value());
    }
    {
        auto program = testing::startProgram(home, *desktop, log, worldEnvironment());
        ASSERT_TRUE(testing::waitForMainWindow(*program, *desktop)) << readFile(log);
        EXPECT_TRUE(showsTheMark(*desktop)) << "the mark was lost at the start\n" << desktop->widgetList();
        const auto texts = desktop->shownTexts("text", "*");
        EXPECT_TRUE(
            std::any_of(texts.begin(), texts.end(), [](const auto& shown) { return shown.second == failedLine; }))
            << "the failed message does not show\n"
            << desktop->widgetList();
        const std::size_t asked = bodies.size();
        EXPECT_TRUE(testing::askTheAssistant(*desktop, nextLine, 90s)) << "the next message was not answered\n"
                                                                       << desktop->widgetList();
        desktop->keepPicture("failed-chat-turn-" + world + "-again.png");
        ASSERT_GT(bodies.size(), asked) << "the next message was not sent";
        for (std::size_t i = asked; i < bodies.size(); ++i) {
            EXPECT_EQ(bodies[i].find(failedLine), std::string::npos) << "the failed message was sent again:\n"
                                                                     << bodies[i];
        }
        EXPECT_NE(bodies[asked].find(nextLine), std::string::npos) << bodies[asked];
        EXPECT_TRUE(showsTheMark(*desktop)) << "the mark went with the next turn";
        const auto quit = desktop->widgets("push button", "Quit");
        ASSERT_EQ(quit.size(), 1u) << desktop->widgetList();
        desktop->click(quit.front());
        EXPECT_EQ(program->waitForExit(90s), std::optional<int>(0)) << readFile(log);
    }
    EXPECT_TRUE(keptAsUnanswered(data)) << "the quit lost the mark";
}

INSTANTIATE_TEST_SUITE_P(
    Worlds, FailedChatTurnJourneyTest, ::testing::ValuesIn(testing::journeyWorlds), testing::journeyWorldName);

} // namespace failedchatturnjourney
} // namespace quillfen
