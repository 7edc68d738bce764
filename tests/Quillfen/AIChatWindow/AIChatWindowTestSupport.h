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

} // namespace quillfen::testing
