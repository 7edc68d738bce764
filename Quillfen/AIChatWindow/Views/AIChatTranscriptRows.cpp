#include "Quillfen/AIChatWindow/Views/AIChatTranscriptRows.h"

#include <QImageReader>
#include <QString>

#include <cmath>
#include <system_error>

namespace quillfen {

std::optional<QImage> loadAIChatAttachmentImage(const std::filesystem::path& file, int maxHeight)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error || bytes == 0 || bytes > aiChatImageFileLimit) {
        return std::nullopt;
    }
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()
        || static_cast<std::int64_t>(size.width()) * size.height() > aiChatImagePixelLimit) {
        return std::nullopt;
    }
    if (maxHeight > 0 && size.height() > maxHeight) {
        reader.setScaledSize(size.scaled(size.width(), maxHeight, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

namespace {

AIChatTranscriptAttachment transcriptAttachment(
    const AIChatAttachment& attachment, const std::filesystem::path& root, int imageMaxHeight)
{
    AIChatTranscriptAttachment shown;
    shown.displayName = attachment.displayName;
    const std::optional<std::filesystem::path> file = attachment.resolvedFileURL(root);
    if (!file) {
        return shown;
    }
    if (attachment.kind == AIChatAttachment::Kind::image) {
        if (auto image = loadAIChatAttachmentImage(*file, imageMaxHeight)) {
            shown.display = AIChatTranscriptAttachment::Display::image;
            shown.file = file;
            shown.image = std::move(*image);
        }
        return shown;
    }
    std::error_code error;
    if (std::filesystem::exists(*file, error)) {
        shown.display = AIChatTranscriptAttachment::Display::file;
        shown.file = file;
    }
    return shown;
}

} // namespace

std::vector<AIChatTranscriptRow> aiChatTranscriptRows(const AIChatTranscriptInput& input)
{
    std::vector<AIChatTranscriptRow> rows;
    const auto only = [](AIChatTranscriptRow::Kind kind) {
        AIChatTranscriptRow row;
        row.kind = kind;
        return row;
    };
    if (input.isLoadingHistory) {
        rows.push_back(only(AIChatTranscriptRow::Kind::loading));
    } else if (input.messages.empty()) {
        rows.push_back(only(AIChatTranscriptRow::Kind::emptyState));
    }
    for (const AIChatMessage& message : input.messages) {
        AIChatTranscriptRow row = only(AIChatTranscriptRow::Kind::message);
        row.messageID = message.id;
        row.role = message.role;
        row.text = message.text;
        row.unanswered = message.role == AIChatMessage::Role::user && message.unanswered;
        if (message.attachments) {
            for (const AIChatAttachment& attachment : *message.attachments) {
                row.attachments.push_back(transcriptAttachment(attachment, input.workspaceRoot, input.imageMaxHeight));
            }
        }
        rows.push_back(std::move(row));
    }
    if (input.isSending) {
        rows.push_back(only(AIChatTranscriptRow::Kind::thinking));
    }
    return rows;
}

AIChatEmptyStateText aiChatEmptyStateText(bool chatAvailable)
{
    if (chatAvailable) {
        return {"bubble.left.and.bubble.right", "Start a conversation",
            "Conversations and projects stay in Zentrova\u2019s local AI Workspace."};
    }
    return {"key", "AI connection unavailable",
        "Add your API key in Settings \u2192 Desktop \u2192 Services \u2192 AI Chat."};
}

std::string DesktopAIChatScrollTarget::scrollID() const
{
    switch (kind) {
    case Kind::message:
        return messageID.toString(QUuid::WithoutBraces).toStdString();
    case Kind::thinking:
        return aiChatThinkingRowID;
    case Kind::conversationBottom:
        break;
    }
    return aiChatConversationBottomID;
}

DesktopAIChatScrollTarget desktopAIChatScrollTarget(bool isSending, const std::vector<AIChatMessage>& messages)
{
    if (isSending) {
        return {DesktopAIChatScrollTarget::Kind::thinking, {}};
    }
    if (!messages.empty()) {
        return {DesktopAIChatScrollTarget::Kind::message, messages.back().id};
    }
    return {DesktopAIChatScrollTarget::Kind::conversationBottom, {}};
}

int desktopAIChatViewportLength(double length)
{
    if (!(length > 0)) {
        return 0;
    }
    return static_cast<int>(std::lround(length));
}

} // namespace quillfen
