#pragma once

#include "Quillfen/AIWorkspace/AIChatMessage.h"

#include <QImage>
#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// Scroll identifiers of the transcript's rows besides the messages (which carry their message id).
inline constexpr const char* aiChatThinkingRowID = "ai-thinking";
inline constexpr const char* aiChatConversationBottomID = "ai-chat-conversation-bottom";
// The row after a conversation that says why the chat takes no message.
inline constexpr const char* aiChatUnavailableRowID = "ai-chat-unavailable";

// The largest image file the transcript decodes, and the largest picture (in pixels) it accepts; a
// larger one is shown as a missing attachment instead of stalling the window.
inline constexpr std::uintmax_t aiChatImageFileLimit = 24u * 1024u * 1024u;
inline constexpr std::int64_t aiChatImagePixelLimit = 4096 * 4096;

// An image attachment's picture, read from disk at most `maxHeight` pixels high (aspect kept); nothing
// when the file is missing, unreadable, not an image, or beyond the limits above.
std::optional<QImage> loadAIChatAttachmentImage(const std::filesystem::path& file, int maxHeight);

// One attachment as the transcript shows it.
struct AIChatTranscriptAttachment {
    enum class Display { image, file, missing };

    Display display = Display::missing;
    std::string displayName;
    std::optional<std::filesystem::path> file; // set for images and files only
    QImage image; // set for images only
};

// One row of the transcript, in the order shown.
struct AIChatTranscriptRow {
    enum class Kind { loading, emptyState, message, thinking };

    Kind kind = Kind::message;
    // Messages only.
    QUuid messageID;
    AIChatMessage::Role role = AIChatMessage::Role::user;
    std::string text;
    std::vector<AIChatTranscriptAttachment> attachments;
    // A user message whose turn failed.
    bool unanswered = false;
};

// The mark under a user message whose turn failed.
inline constexpr const char* aiChatUnansweredMark = "\u26A0 Not answered \u00B7 not sent again";

struct AIChatTranscriptInput {
    const std::vector<AIChatMessage>& messages;
    bool isLoadingHistory = false;
    bool isSending = false;
    std::filesystem::path workspaceRoot;
    int imageMaxHeight = 120;
};

// The transcript's rows; image files are read again at every call so that a deleted file turns into
// the missing label.
std::vector<AIChatTranscriptRow> aiChatTranscriptRows(const AIChatTranscriptInput& input);

// The three lines of the empty-state panel.
struct AIChatEmptyStateText {
    std::string symbol;
    std::string title;
    std::string subtitle;
};
AIChatEmptyStateText aiChatEmptyStateText(bool chatAvailable);

// Where the transcript scrolls to keep the newest content in view.
struct DesktopAIChatScrollTarget {
    enum class Kind { message, conversationBottom, thinking };
    Kind kind = Kind::conversationBottom;
    QUuid messageID;

    bool operator==(const DesktopAIChatScrollTarget&) const = default;
    // The scroll identifier of the target row.
    std::string scrollID() const;
};
DesktopAIChatScrollTarget desktopAIChatScrollTarget(bool isSending, const std::vector<AIChatMessage>& messages);

// What the transcript follows: a change of any field starts the scroll attempts again.
struct DesktopAIChatScrollRevision {
    QUuid conversationID;
    std::optional<QUuid> latestMessageID;
    bool isSending = false;
    bool showsVoiceStatus = false;
    bool isDetached = false;
    int viewportWidth = 0;
    int viewportHeight = 0;

    bool operator==(const DesktopAIChatScrollRevision&) const = default;
};
// A viewport length as the revision keeps it: rounded, never negative.
int desktopAIChatViewportLength(double length);

} // namespace quillfen
