#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Result.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The canonical upper-case hyphenated text of a UUID, and its strict reading (36 characters,
// hexadecimal digits of either case).
std::string uuidText(const QUuid& uuid);
std::optional<QUuid> uuidFromText(const std::string& text);

// A file attached to a chat message, relative to the assistant workspace folder.
struct AIChatAttachment {
    enum class Kind { image, file };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::file;
    std::string relativePath;
    std::string displayName;
    std::string mimeType;
    std::optional<bool> modelInput;

    bool operator==(const AIChatAttachment&) const = default;

    nlohmann::ordered_json toJson() const;
    static Result<AIChatAttachment, JSONDecodingError> fromJson(const nlohmann::json& json);

    // The attachment's file when its path lies strictly inside `root` (symbolic links resolved);
    // nothing for every other path.
    std::optional<std::filesystem::path> resolvedFileURL(const std::filesystem::path& root) const;
};

// One element of a conversation's transcript.
struct AIChatMessage {
    enum class Role { user, assistant };

    QUuid id = QUuid::createUuid();
    Role role = Role::user;
    std::string text;
    std::optional<std::vector<AIChatAttachment>> attachments;
    // A user message whose turn failed: shown as not answered and left out of the later turns' requests
    // (stored as "unanswered": true, absent otherwise).
    bool unanswered = false;

    bool operator==(const AIChatMessage&) const = default;

    nlohmann::ordered_json toJson() const;
    static Result<AIChatMessage, JSONDecodingError> fromJson(const nlohmann::json& json);
};

// The messages a request carries from `transcript`: all but each unanswered user message and the lines
// its failed turn left after it (up to the next user message).
std::vector<AIChatMessage> answeredMessages(const std::vector<AIChatMessage>& transcript);

} // namespace quillfen
