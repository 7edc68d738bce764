#pragma once

#include "tests/Quillfen/AIChat/AIChatSessionTestSupport.h"

#include <QImage>

#include <filesystem>
#include <string>

class QWidget;

namespace quillfen::testing {

// The widget tests' QApplication (offscreen unless a display is given), made before anything else.
void ensureAIChatWindowApplication();

class AIChatWindowApplication {
protected:
    AIChatWindowApplication() { ensureAIChatWindowApplication(); }
};

// A chat session over a fresh workspace whose initial load has ended, with the files it reveals.
class AIChatWindowFixture : private AIChatWindowApplication, public SessionFixture {
protected:
    std::unique_ptr<AIChatSessionModel> loadedSession()
    {
        AIChatSessionServices services;
        services.revealInFileManager
            = [this](const std::vector<std::filesystem::path>& paths, const std::function<void()>&) {
                  revealed.insert(revealed.end(), paths.begin(), paths.end());
              };
        auto session = makeSession(true, std::move(services));
        settle();
        return session;
    }

    // Writes a picture of the given size into the workspace; returns its workspace-relative path.
    std::string writeImage(const std::string& relativePath, int width, int height) const;
    std::filesystem::path workspaceFile(const std::string& relativePath) const
    {
        return std::filesystem::path(root.path()) / relativePath;
    }

    std::vector<std::filesystem::path> revealed;
};

AIChatAttachment attachment(AIChatAttachment::Kind kind, std::string relativePath, std::string displayName);
AIChatMessage messageWith(AIChatMessage::Role role, std::string text, std::vector<AIChatAttachment> attachments);

// Runs the pending events a few times over (posted events that post further ones).
void flushEvents();

// `earlier` short answers, then a long message of the user's and an answer with a line of code wider than
// any bubble.
inline std::vector<AIChatMessage> longLinesConversation(int earlier)
{
    std::vector<AIChatMessage> messages;
    for (int index = 0; index < earlier; ++index) {
        messages.push_back(message(AIChatMessage::Role::assistant, "Earlier answer " + std::to_string(index)));
    }
    messages.push_back(message(AIChatMessage::Role::user,
        "Could you look over the packing list for the lake weekend and tell me what I forgot to bring along?"));
    messages.push_back(message(AIChatMessage::Role::assistant,
        "Run this:\nconst std::string address = \"https://example.com/lake/weekend/packing-list/v2?include=all\";"));
    return messages;
}

} // namespace quillfen::testing
