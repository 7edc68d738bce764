/*
 * Pins down the arithmetic of folding old chat messages into a summary: what a text costs in
 * tokens, which messages a plan takes, what the prompt says and how the reply is read. Plans are
 * triggered and limited by the same estimates the first test fixes. A message costs its text plus
 * 8, the newest eight stay out of a plan, and a plan starts at 20 messages or 10,000 tokens and
 * fills up to 12,000.
 */
#include "Quillfen/AIWorkspace/AIConversationCompaction.h"

#include <gtest/gtest.h>

using namespace quillfen;

namespace compaction_test {

AIChatMessage chatMessage(std::string text)
{
    AIChatMessage out;
    out.text = std::move(text);
    return out;
}

// A text whose estimate is exactly `tokens` (ASCII: 3.6 bytes per token, rounded up).
std::string textOfTokens(std::int64_t tokens)
{
    // The division rounds down, which keeps the estimate from tipping over: 1103 tokens give 3970
    // bytes, and 3970 / 3.6 = 1102.8 rounds up to 1103, while 3971 bytes would already count as
    // 1104.
    return std::string(static_cast<std::size_t>(tokens * 36 / 10), 'a');
}

std::vector<AIChatMessage> chatMessages(std::size_t count, const std::string& text = "hi")
{
    std::vector<AIChatMessage> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(chatMessage(text));
    }
    return out;
}

} // namespace compaction_test

using compaction_test::chatMessage;
using compaction_test::chatMessages;
using compaction_test::textOfTokens;
namespace Compaction = AIConversationCompaction;

TEST(AIConversationCompaction, TokenEstimate)
{
    // Ideographs, kana and CJK punctuation cost one token apiece; other bytes are charged at 3.6
    // to the token, so two Hangul syllables are 6 / 3.6 = 1.7, rounded up to 2.
    const std::vector<std::pair<std::string, std::int64_t>> cases{
        {"", 0},
        {"abc", 1},
        {"abcd", 2}, // 4 / 3.6 rounded up
        {"\u4e2d\u6587\u5b57", 3}, // three ideographs
        {"\u4e2d\u6587 ab", 3}, // two ideographs, a space and two letters
        {"\uD55C\uAE00", 2}, // two Hangul syllables: six bytes, no discount
        {"\U0001F600", 2}, // one four-byte emoji
        {"\u3001\u30AB\uF900", 3}, // CJK punctuation, kana, a compatibility ideograph
        {"\xE4\xB8", 1}, // a cut sequence counts as bytes
        {textOfTokens(10000), 10000},
    };
    for (const auto& [text, tokens] : cases) {
        EXPECT_EQ(estimatedTokenCount(text), tokens) << text.substr(0, 20);
    }
    EXPECT_EQ(estimatedTokenCount(std::vector<AIChatMessage>{}), 0);
    EXPECT_EQ(estimatedTokenCount(chatMessages(1, "")), 8);
    auto withAttachment = chatMessage("abc");
    withAttachment.attachments = std::vector<AIChatAttachment>{AIChatAttachment{}};
    // 9 for the first message and 8 for the empty one: the attachment adds nothing.
    EXPECT_EQ(estimatedTokenCount({withAttachment, chatMessage("")}), 17);
}

TEST(AIConversationCompaction, PlanNeedsLengthOrSizeAndKeepsTheNewestEight)
{
    // Eight messages are what a plan leaves alone, so even 400,000 tokens of text give it nothing
    // to take.
    EXPECT_FALSE(Compaction::plan(chatMessages(8, textOfTokens(50000))));
    EXPECT_FALSE(Compaction::plan({}));

    // 9 messages: the size decides; 9 × 8 tokens of overhead count.
    auto nine = chatMessages(9, textOfTokens(1103)); // 9 × (1103 + 8) = 9,999
    EXPECT_EQ(estimatedTokenCount(nine), 9999);
    EXPECT_FALSE(Compaction::plan(nine));
    // The added token sits in the newest message, which the plan keeps: the trigger weighs the
    // whole conversation, while estimatedTokens covers the planned message alone, 1103 + 8 = 1111.
    nine[8] = chatMessage(textOfTokens(1104));
    EXPECT_EQ(estimatedTokenCount(nine), 10000);
    const auto nineth = Compaction::plan(nine);
    ASSERT_TRUE(nineth);
    EXPECT_EQ(nineth->compactedMessageCount, 1);
    EXPECT_EQ(nineth->messages, std::vector<AIChatMessage>{nine[0]});
    EXPECT_EQ(nineth->compactedThroughMessageID, nine[0].id);
    EXPECT_EQ(nineth->estimatedTokens, 1111);

    // 20 messages: always, over the oldest 12.
    const auto twenty = chatMessages(20);
    const auto short20 = Compaction::plan(twenty);
    ASSERT_TRUE(short20);
    EXPECT_EQ(short20->compactedMessageCount, 12);
    EXPECT_EQ(short20->compactedThroughMessageID, twenty[11].id);
    EXPECT_EQ(short20->estimatedTokens, 12 * 9);
    EXPECT_FALSE(Compaction::plan(chatMessages(19)));
}

TEST(AIConversationCompaction, PlanStopsAtTheBudgetButAlwaysTakesTheOldest)
{
    auto huge = chatMessages(20);
    // Far over the budget, yet taken by itself; otherwise one oversized message at the front would
    // leave nothing to plan.
    huge[0] = chatMessage(textOfTokens(50000));
    const auto single = Compaction::plan(huge);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->compactedMessageCount, 1);
    EXPECT_EQ(single->estimatedTokens, 50008);

    auto stops = chatMessages(20);
    stops[0] = chatMessage(textOfTokens(6992)); // costs 7,000
    // 7,000 + 6,000 passes 12,000, so the plan ends there. It doesn't skip ahead to the cheap
    // messages behind, since the compacted part has to be an unbroken run from the oldest on.
    stops[1] = chatMessage(textOfTokens(5992)); // costs 6,000
    const auto first = Compaction::plan(stops);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->compactedMessageCount, 1);
    EXPECT_EQ(first->estimatedTokens, 7000);

    stops[1] = chatMessage(textOfTokens(4992)); // 7,000 + 5,000 = 12,000 fits exactly
    const auto both = Compaction::plan(stops);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->compactedMessageCount, 2);
    EXPECT_EQ(both->estimatedTokens, 12000);
}

TEST(AIConversationCompaction, RequestPromptEndsWithThePreviousSummary)
{
    const std::string none = Compaction::requestPrompt("");
    EXPECT_TRUE(none.starts_with("Update the compacted history for this conversation. Return only this JSON shape:\n"
                                 R"({"summary":"concise Markdown","memories":[{"kind":"preference","key":null,)"
                                 R"("value":"durable fact","confidence":0.9}]})"
                                 "\n\nPreserve all durable details"));
    EXPECT_TRUE(none.ends_with("nothing durable.\n\nPrevious compacted history:\n(none)"));
    EXPECT_NE(none.find("says \u201Cremember this\u201D or \u201Cwrite this down\u201D; Zentrova stores that turn "
                        "separately in User Memory.md."),
        std::string::npos);
    // Only a truly empty summary is shown as (none); blanks are passed on as they are.
    EXPECT_TRUE(Compaction::requestPrompt("   ").ends_with("Previous compacted history:\n   "));
    EXPECT_TRUE(Compaction::requestPrompt("- Ann likes tea").ends_with("history:\n- Ann likes tea"));
}

TEST(AICompactionResult, ParsesTheAnswerOrFallsBackToTheReply)
{
    // The last two memories are dropped without spoiling the reply. In the others the key becomes
    // user_name, a confidence of 1.7 is capped at 1.0 and an absent one counts as 0.75.
    const auto full = AICompactionResult::parse(
        R"(  {"summary": "  Ann plans a trip. ", "extra": 1, "memories": [
            {"kind": "profile", "key": "User Name", "value": "The user's name is Ann.", "confidence": 1.7},
            {"kind": "preference", "key": null, "value": "The user prefers tea."},
            {"kind": "decision", "value": "ok"},
            {"kind": "project", "value": "My password is hunter2"}]} )");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->summary, "Ann plans a trip.");
    ASSERT_EQ(full->memories.size(), 2u);
    EXPECT_EQ(full->memories[0],
        (AIMemoryCandidate{AIMemoryKind::profile, "user_name", "The user's name is Ann.", 1.0, std::nullopt}));
    EXPECT_EQ(full->memories[1].confidence, 0.75);
    EXPECT_EQ(full->memories[1].key, std::nullopt);

    const auto fenced = AICompactionResult::parse("Here it is:\n```json\n{\"summary\": \"S\"}\n```");
    ASSERT_TRUE(fenced);
    EXPECT_EQ(fenced->summary, "S");
    EXPECT_TRUE(fenced->memories.empty());

    // Each reply is paired with the summary expected from it. JSON of the wrong shape, such as a
    // memory of unknown kind, turns the whole trimmed reply into the summary, whereas a blank
    // summary in well-formed JSON gives no result at all.
    const std::vector<std::pair<std::string, std::optional<std::string>>> fallbacks{
        {"  Just prose.\n", "Just prose."},
        {R"({"summary": "S", "memories": [{"kind": "mood", "value": "Happy today."}]})",
            R"({"summary": "S", "memories": [{"kind": "mood", "value": "Happy today."}]})"},
        {R"({"summary": "S", "memories": [{"value": "No kind."}]})",
            R"({"summary": "S", "memories": [{"value": "No kind."}]})"},
        {R"({"summary": 3})", R"({"summary": 3})"},
        {"} backwards {", "} backwards {"},
        {"[" + std::string(1000, '[') + "]", "[" + std::string(1000, '[') + "]"},
        {R"({"summary": " \n "})", std::nullopt},
        {"prose {\"summary\": \"\"} prose", std::nullopt},
        {" \n\t", std::nullopt},
    };
    for (const auto& [reply, summary] : fallbacks) {
        const auto result = AICompactionResult::parse(reply);
        EXPECT_EQ(result.has_value(), summary.has_value()) << reply.substr(0, 60);
        // Guards the dereferences, since a failed EXPECT above does not stop the loop.
        if (result && summary) {
            EXPECT_EQ(result->summary, *summary);
            EXPECT_TRUE(result->memories.empty());
        }
    }
}
