/*
 * Decides which older messages of a conversation to fold into a summary, builds the prompt for it
 * and reads the model's reply. Sizes are estimated from the UTF-8 bytes without a tokenizer, and
 * the same estimate serves both to decide whether to compact and to limit one plan. The JSON shape
 * in the prompt and the decoding helpers belong together: a change to one needs the same change in
 * the other. A reply that does not fit the shape is still used, as plain summary text.
 */
#include "Quillfen/AIWorkspace/AIConversationCompaction.h"

#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace quillfen {

namespace {

// Applies to the bytes left once the counted CJK scalars are taken out.
constexpr double bytesPerToken = 3.6;
// Equals the full UTF-8 length of such a scalar, so it counts as one token and adds nothing to the
// byte share.
constexpr std::int64_t bytesDiscountedPerCJKScalar = 3;

// Both ranges lie where UTF-8 uses three bytes, which is why the scan below looks at no other
// length. Hangul syllables (from 0xAC00) fall outside and are counted by their bytes.
bool isCJK(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// The number of CJK scalars; every one of them is a three-byte sequence in UTF-8.
std::int64_t cjkScalarCount(std::string_view text)
{
    std::int64_t count = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Written as i + 2 < size because size() - 2 would wrap around for texts shorter than two
    // bytes.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if ((byte(i) & 0xF0) != 0xE0 || (byte(i + 1) & 0xC0) != 0x80 || (byte(i + 2) & 0xC0) != 0x80) {
            continue;
        }
        // The bytes E4 B8 AD give 0x4000 | 0x0E00 | 0x2D, which is 0x4E2D and counts as CJK.
        const char32_t c
            = (char32_t(byte(i) & 0x0F) << 12) | (char32_t(byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
        if (isCJK(c)) {
            ++count;
        }
        // Together with the loop's own step this moves past the whole sequence; bytes that do not
        // match advance by one.
        i += 2;
    }
    return count;
}

// One proposed memory of the answer; nothing when it is not what the answer format allows.
std::optional<AIMemoryCandidate> proposedMemory(const nlohmann::json& element)
{
    if (!element.is_object()) {
        return std::nullopt;
    }
    const auto kind = element.find("kind");
    const auto value = element.find("value");
    if (kind == element.end() || !kind->is_string() || value == element.end() || !value->is_string()) {
        return std::nullopt;
    }
    AIMemoryCandidate candidate;
    // An unknown kind makes the whole element invalid, and with it the answer in decodeAnswer.
    const auto parsedKind = aiMemoryKindFromRawValue(kind->get_ref<const std::string&>());
    if (!parsedKind) {
        return std::nullopt;
    }
    candidate.kind = *parsedKind;
    candidate.value = value->get<std::string>();
    if (const auto key = element.find("key"); key != element.end() && !key->is_null()) {
        if (!key->is_string()) {
            return std::nullopt;
        }
        candidate.key = key->get<std::string>();
    }
    // Set first, so a missing or null confidence keeps the default.
    candidate.confidence = AICompactionResult::defaultConfidence;
    if (const auto confidence = element.find("confidence"); confidence != element.end() && !confidence->is_null()) {
        if (!confidence->is_number()) {
            return std::nullopt;
        }
        candidate.confidence = confidence->get<double>();
    }
    return candidate;
}

// The answer object, or nothing when the JSON is not the requested shape.
std::optional<std::pair<std::string, std::vector<AIMemoryCandidate>>> decodeAnswer(const nlohmann::json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto summary = json.find("summary");
    if (summary == json.end() || !summary->is_string()) {
        return std::nullopt;
    }
    std::vector<AIMemoryCandidate> memories;
    // Missing or null memories mean an empty list, but a single malformed element rejects the
    // answer, and parse goes on to its next candidate.
    if (const auto list = json.find("memories"); list != json.end() && !list->is_null()) {
        if (!list->is_array()) {
            return std::nullopt;
        }
        for (const auto& element : *list) {
            auto memory = proposedMemory(element);
            if (!memory) {
                return std::nullopt;
            }
            memories.push_back(std::move(*memory));
        }
    }
    return std::make_pair(summary->get<std::string>(), std::move(memories));
}

} // namespace

// Two CJK characters and four ASCII letters are 10 bytes: cjk is 2, rest is 4, and 4 / 3.6 rounds
// up to 2, giving 4 tokens.
std::int64_t estimatedTokenCount(std::string_view text)
{
    const auto bytes = static_cast<std::int64_t>(text.size());
    if (bytes == 0) {
        return 0;
    }
    const std::int64_t cjk = cjkScalarCount(text);
    const std::int64_t rest = std::max<std::int64_t>(0, bytes - bytesDiscountedPerCJKScalar * cjk);
    return cjk + static_cast<std::int64_t>(std::ceil(static_cast<double>(rest) / bytesPerToken));
}

// The fixed cost per message means that even an empty message adds to the total.
std::int64_t estimatedTokenCount(const std::vector<AIChatMessage>& messages)
{
    std::int64_t total = 0;
    for (const auto& message : messages) {
        total += estimatedTokenCount(message.text) + AIConversationCompaction::tokensPerMessage;
    }
    return total;
}

namespace AIConversationCompaction {

std::optional<Plan> plan(const std::vector<AIChatMessage>& messages)
{
    const std::size_t count = messages.size();
    // From this count on the size no longer matters. Below it, a conversation needs both a minimum
    // count and enough estimated tokens.
    if (count < messageCountAlwaysCompacted) {
        if (count < smallestMessageCountCompactedBySize || estimatedTokenCount(messages) < tokensThatAllowCompaction) {
            return std::nullopt;
        }
    }
    Plan plan;
    // Takes messages from the oldest on and leaves the newest ones alone. The count must be larger
    // than newestMessagesKept here: the subtraction is unsigned, and back() below needs at least
    // one message.
    for (std::size_t i = 0; i < count - newestMessagesKept; ++i) {
        const std::int64_t cost = estimatedTokenCount(messages[i].text) + tokensPerMessage;
        // The first message is taken even if it alone exceeds the budget, so a plan is never
        // empty. Stopping at the first one that does not fit, instead of skipping it, keeps the
        // plan an unbroken run up to compactedThroughMessageID.
        if (!plan.messages.empty() && plan.estimatedTokens + cost > planTokenBudget) {
            break;
        }
        plan.messages.push_back(messages[i]);
        plan.estimatedTokens += cost;
    }
    plan.compactedMessageCount = static_cast<std::int64_t>(plan.messages.size());
    plan.compactedThroughMessageID = plan.messages.back().id;
    return plan;
}

std::string requestPrompt(std::string_view previousSummary)
{
    // The member names and types shown here are those decodeAnswer and proposedMemory look for.
    std::string prompt
        = "Update the compacted history for this conversation. Return only this JSON shape:\n"
          R"({"summary":"concise Markdown","memories":[{"kind":"preference","key":null,"value":"durable fact","confidence":0.9}]})"
          "\n\n"
          "Preserve all durable details learned about the user, including their name if mentioned, preferences, "
          "recurring people or organizations, goals, ongoing projects, decisions, working style, and relevant personal "
          "context. Preserve open tasks and important project or file references. Merge those details with the "
          "previous compacted history below instead of replacing or forgetting them.\n\n"
          "Never store passwords, API keys, authentication tokens, payment details, or other secrets. Omit transient "
          "small talk and duplicated information.\n\n"
          "Memory kinds are profile, preference, project, decision, or commitment. Include only durable facts that "
          "will help in a different conversation. Do not add a structured memory from a user turn that explicitly "
          "says \u201Cremember this\u201D or \u201Cwrite this down\u201D; Zentrova stores that turn separately in User "
          "Memory.md. Use a stable key only for a single replaceable fact such as user_name; otherwise use null. "
          "Return an empty memories array when there is nothing durable.\n\n"
          "Previous compacted history:\n";
    prompt += previousSummary.empty() ? std::string_view("(none)") : previousSummary;
    return prompt;
}

} // namespace AIConversationCompaction

// Uses the first candidate that both parses and has the requested shape. front() is read after the
// loop, so this relies on jsonReplyCandidates giving at least one entry.
std::optional<AICompactionResult> AICompactionResult::parse(std::string_view reply)
{
    const auto candidates = jsonReplyCandidates(reply);
    for (const auto& candidate : candidates) {
        const auto json = parseJSONText(candidate);
        if (!json) {
            continue;
        }
        auto answer = decodeAnswer(json.value());
        if (!answer) {
            continue;
        }
        AICompactionResult result;
        result.summary = trimmingWhitespaceAndNewlines(answer->first);
        // A well-formed answer with a blank summary ends the search: neither later candidates nor
        // the raw text are used.
        if (result.summary.empty()) {
            return std::nullopt;
        }
        for (const auto& memory : answer->second) {
            // A memory for which sanitized() gives nothing is left out; the summary and the other
            // memories stay.
            if (auto cleaned = memory.sanitized()) {
                result.memories.push_back(std::move(*cleaned));
            }
        }
        return result;
    }
    // The first candidate is the trimmed reply.
    if (candidates.front().empty()) {
        return std::nullopt;
    }
    // No candidate had the requested shape, so the whole trimmed reply becomes the summary,
    // without memories.
    return AICompactionResult{candidates.front(), {}};
}

} // namespace quillfen
