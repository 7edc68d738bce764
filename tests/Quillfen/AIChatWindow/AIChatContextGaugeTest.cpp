/*
 * Checks how token usage becomes the context gauge's label, tone and help text, and which usage is
 * shown in the first place. A snapshot the provider reported is used if it belongs to the chosen
 * provider and model; otherwise the usage is estimated from the messages and the summary. The
 * fixture fixes the default locale, because the help text groups digits by it while the compact
 * counts must not depend on it.
 */
#include "Quillfen/AIChatWindow/AIChatContextGauge.h"
#include "Quillfen/AIChat/AIContextWindows.h"
#include "Quillfen/AIWorkspace/AIConversationCompaction.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quillfen;

namespace context_gauge_test {

// A window of std::nullopt stands for a model whose context limit is not known.
AIContextUsageSnapshot usage(long long used, std::optional<long long> window, bool estimated = false)
{
    return AIContextUsageSnapshot{AIProvider::openAI, "gpt-5.6", used, window, estimated};
}

AIChatMessage userMessage(std::string text)
{
    AIChatMessage message;
    message.role = AIChatMessage::Role::user;
    message.text = std::move(text);
    return message;
}

class ContextGaugeTest : public ::testing::Test {
protected:
    // Token counts are grouped as in the user's locale; these tests write them the English way.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale is shared by the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(ContextGaugeTest, CompactCountsUseAFullStopWhateverTheLocale)
{
    // Replaces the fixture's English locale: German writes a decimal comma, so a count formatted
    // by the locale would give "1,5K".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The unit is chosen before rounding, which is why 999,999 reads "1000.0K" and not "1.0M".
    const std::pair<long long, const char*> cases[] = {{0, "0"}, {999, "999"}, {1000, "1.0K"}, {1500, "1.5K"},
        {999999, "1000.0K"}, {1000000, "1.0M"}, {2345678, "2.3M"}};
    for (const auto& [tokens, text] : cases) {
        EXPECT_EQ(compactTokenCount(tokens), text) << tokens;
    }
}

TEST_F(ContextGaugeTest, LabelAndToneFollowTheRemainingShare)
{
    struct Case {
        long long used;
        std::optional<long long> window;
        const char* label;
        AIContextGaugeTone tone;
    };
    // The marks belong to the stronger tone: 800 of 1,000 leaves exactly 20% and is already
    // orange, 950 leaves 5% and is red. Usage beyond the window stays at 0%, and a window of 0 is
    // treated like an unknown one, with a token count instead of a share.
    const Case cases[] = {
        {0, 1000, "100% left", AIContextGaugeTone::muted},
        {790, 1000, "21% left", AIContextGaugeTone::muted},
        {800, 1000, "20% left", AIContextGaugeTone::orange},
        {940, 1000, "6% left", AIContextGaugeTone::orange},
        {950, 1000, "5% left", AIContextGaugeTone::red},
        {1000, 1000, "0% left", AIContextGaugeTone::red},
        {5000, 1000, "0% left", AIContextGaugeTone::red},
        {1500, std::nullopt, "~1.5K tokens", AIContextGaugeTone::muted},
        {999, 0, "~999 tokens", AIContextGaugeTone::muted},
    };
    for (const auto& c : cases) {
        const AIContextGauge gauge = contextGauge(usage(c.used, c.window));
        EXPECT_EQ(gauge.label, c.label) << c.used;
        EXPECT_EQ(gauge.tone, c.tone) << c.used;
    }
}

TEST_F(ContextGaugeTest, HelpExplainsTheFigureAndItsSource)
{
    // 1,037,655 of 1,050,000 is about 98.8%, so the share is rounded down and not to the nearest
    // percent.
    EXPECT_EQ(contextGauge(usage(12345, 1050000)).help,
        "gpt-5.6 context\n12,345 of 1,050,000 tokens used; 1,037,655 remain (98%).\nSource: Provider-reported usage "
        "from the latest response. Older messages are automatically compacted as the conversation grows.\nThis is "
        "conversation capacity, not your provider billing or credit balance.");
    // Usage above the window leaves 0 tokens, never a negative number.
    EXPECT_EQ(contextGauge(usage(2000, 1000, true)).help,
        "gpt-5.6 context\n2,000 of 1,000 tokens used; 0 remain (0%).\nSource: Zentrova estimate. Older messages are "
        "automatically compacted as the conversation grows.\nThis is conversation capacity, not your provider "
        "billing or credit balance.");
    // Without a known limit there is no share to give, and the sentence about automatic compaction
    // is left out too.
    EXPECT_EQ(contextGauge(usage(4321, std::nullopt, true)).help,
        "gpt-5.6 context\nApproximately 4,321 tokens used. Zentrova does not know this custom model\u2019s context "
        "limit.\nSource: Zentrova estimate.\nThis is conversation capacity, not your provider billing or credit "
        "balance.");
}

TEST_F(ContextGaugeTest, ShowsTheReportedUsageOnlyForTheChosenProviderAndModel)
{
    const AIContextUsageSnapshot reported{AIProvider::openAI, "GPT-5.6-Sorrel", 777, 1000, false};
    const std::vector<AIChatMessage> messages{userMessage("How warm is the laptop right now?")};
    // The estimate covers the messages and the summary of the earlier conversation, added
    // together.
    const long long estimated = estimatedTokenCount(messages) + estimatedTokenCount("Earlier: the user asked.");
    // Keeps the comparison below from passing with zero on both sides.
    ASSERT_GT(estimated, 0);

    // Upper and lower case do not matter when the model names are compared, and the reported
    // snapshot comes back unchanged.
    EXPECT_EQ(displayedContextUsage(reported, AIProvider::openAI, "gpt-5.6-sorrel", messages, "x"), reported);

    // Two near misses: the same model name at another provider, and a name that is only the
    // beginning of the reported one. Both must fall back to the estimate.
    for (const auto& [provider, model] : {std::pair{AIProvider::anthropic, std::string("GPT-5.6-Sorrel")},
             std::pair{AIProvider::openAI, std::string("gpt-5.6")}}) {
        const auto shown = displayedContextUsage(reported, provider, model, messages, "Earlier: the user asked.");
        EXPECT_TRUE(shown.isEstimated);
        EXPECT_EQ(shown.provider, provider);
        EXPECT_EQ(shown.model, model);
        EXPECT_EQ(shown.usedTokens, estimated);
        EXPECT_EQ(shown.contextWindowTokens, contextWindowTokens(provider, model));
    }

    // An empty conversation uses 0 tokens. With a known window that is "100% left"; the custom
    // model has none, so the gauge can only show "~0 tokens".
    const auto empty = displayedContextUsage(std::nullopt, AIProvider::xAI, "grok-4.5", {}, "");
    EXPECT_EQ(empty.usedTokens, 0);
    EXPECT_EQ(empty.contextWindowTokens, 500000);
    EXPECT_EQ(contextGauge(empty).label, "100% left");
    EXPECT_EQ(
        contextGauge(displayedContextUsage(std::nullopt, AIProvider::openAI, "my-model", {}, "")).label, "~0 tokens");
}

} // namespace context_gauge_test
