#pragma once

#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AIMemoryCandidate.h"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// A rough count of the model tokens a text takes: about 3.6 bytes of UTF-8 per token, and one token
// for each CJK character (whose three bytes are not counted again). Never fails; 0 for no text.
std::int64_t estimatedTokenCount(std::string_view text);
// The messages' texts estimated, plus 8 tokens per message; attachments add nothing.
std::int64_t estimatedTokenCount(const std::vector<AIChatMessage>& messages);

// Folding the oldest part of a long conversation into a summary (the pure pieces; the chat session
// sends the request and applies the answer).
namespace AIConversationCompaction {

inline constexpr std::int64_t tokensPerMessage = 8;
inline constexpr std::size_t messageCountAlwaysCompacted = 20;
inline constexpr std::size_t smallestMessageCountCompactedBySize = 9;
inline constexpr std::int64_t tokensThatAllowCompaction = 10000;
inline constexpr std::size_t newestMessagesKept = 8;
inline constexpr std::int64_t planTokenBudget = 12000;

// The messages to fold: the oldest live messages, as many as fit the budget (at least one).
struct Plan {
    std::vector<AIChatMessage> messages;
    std::int64_t compactedMessageCount = 0;
    std::optional<QUuid> compactedThroughMessageID;
    std::int64_t estimatedTokens = 0;

    bool operator==(const Plan&) const = default;
};

// The plan for a conversation's live messages, or nothing when it is not long enough to fold:
// fewer than 9 messages, or fewer than 20 that estimate below 10,000 tokens. The newest 8 messages
// are never folded.
std::optional<Plan> plan(const std::vector<AIChatMessage>& messages);

// The maintenance request that asks the model for the merged summary and durable memories as JSON,
// ending with the previous summary ("(none)" when there is none).
std::string requestPrompt(std::string_view previousSummary);

} // namespace AIConversationCompaction

// The model's answer to a maintenance request.
struct AICompactionResult {
    std::string summary; // never empty
    std::vector<AIMemoryCandidate> memories; // cleaned

    static constexpr double defaultConfidence = 0.75;

    bool operator==(const AICompactionResult&) const = default;

    // Reads the answer: the JSON object asked for (also inside surrounding prose or a code fence),
    // else the reply's own text as the summary. Nothing for an empty reply or an empty summary.
    static std::optional<AICompactionResult> parse(std::string_view reply);
};

} // namespace quillfen
