#pragma once

#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// One stored conversation of the assistant: its transcript and the summary of the messages that
// were folded out of it. Stored as Conversations/<ID>.json with ISO 8601 dates.
struct AIConversationRecord {
    QUuid id = QUuid::createUuid();
    std::string title;
    Date createdAt;
    Date updatedAt;
    std::vector<AIChatMessage> messages;
    std::string compactedSummary;
    std::optional<QUuid> compactedThroughMessageID;
    std::optional<int> summaryVersion;

    bool operator==(const AIConversationRecord&) const = default;

    // Keys sorted, dates as ISO 8601 text in UTC without fraction; absent optionals left out.
    nlohmann::json toJson() const;
    // Requires "id", "title", "createdAt", "updatedAt", "messages" and "compactedSummary"; unknown keys
    // are ignored.
    static Result<AIConversationRecord, JSONDecodingError> fromJson(const nlohmann::json& json);

    // The file's text: pretty-printed with sorted keys.
    std::string encodedText() const;
    static Result<AIConversationRecord, JSONDecodingError> decode(std::string_view text);
};

// A conversation as the history list shows it, and as the summaries index caches it.
struct AIConversationSummary {
    QUuid id;
    std::string title;
    Date createdAt;
    Date updatedAt;

    bool operator==(const AIConversationSummary&) const = default;

    static AIConversationSummary of(const AIConversationRecord& record);

    // The index's coding: dates as numbers of seconds since 2001-01-01 UTC.
    nlohmann::json toJson() const;
    static Result<AIConversationSummary, JSONDecodingError> fromJson(const nlohmann::json& json);

    // Reads only the four summary members of a conversation file's text (ISO 8601 dates); the rest of
    // the object is skipped without being built.
    static Result<AIConversationSummary, JSONDecodingError> decodeFromConversationText(std::string_view text);
};

} // namespace quillfen
