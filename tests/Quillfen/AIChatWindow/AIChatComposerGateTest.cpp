/*
 * Checks the rules behind the composer without any widget or session: whether a draft may be sent,
 * how its characters are counted, and what the counter, capability icon and footer level show.
 * Plain values go in and the results are compared. The gate is tested from a table in which each
 * entry starts from a sendable state and changes little, so a failure points to the input that
 * caused it.
 */
#include "Quillfen/AIChatWindow/AIChatComposer.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillfen;

namespace composer_gate_test {

// The name is printed on failure, since all the cases share one expectation in a loop.
struct GateCase {
    const char* name;
    AIChatComposerInputs inputs;
    bool canSend;
};

// An open gate apart from the draft, so that the draft alone decides unless a flag is changed
// afterwards.
AIChatComposerInputs ready(std::string draft)
{
    AIChatComposerInputs inputs;
    inputs.hostedServiceAvailable = true;
    inputs.draft = std::move(draft);
    return inputs;
}

// Takes the inputs by value and returns the changed copy, so calls can be nested to change several
// flags, as the case with a saved provider key does.
AIChatComposerInputs with(AIChatComposerInputs inputs, bool AIChatComposerInputs::*flag, bool value)
{
    inputs.*flag = value;
    return inputs;
}

TEST(ComposerGate, DecidesFromEveryInput)
{
    const std::string flag = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"; // one flag: two code points, one character
    std::string flags;
    // 8,000 flags are 16,000 code points and 64,000 bytes, so they pass the limit only if the
    // count is in visible characters.
    for (int i = 0; i < 8000; ++i) {
        flags += flag;
    }
    // Surrounding spaces count towards the length although they do not make a draft sendable:
    // 7,999 letters and a space are 8,000 and pass, 8,000 letters and a space are 8,001 and fail.
    const GateCase cases[] = {
        {"empty", ready(""), false},
        {"spaces and newlines", ready("  \n\t \n"), false},
        {"long blank draft", ready(std::string(7500, ' ')), false},
        {"a word", ready("hello"), true},
        {"8,000 characters", ready(std::string(8000, 'a')), true},
        {"8,001 characters", ready(std::string(8001, 'a')), false},
        {"8,000 with a trailing space", ready(std::string(7999, 'a') + " "), true},
        {"trailing space makes 8,001", ready(std::string(8000, 'a') + " "), false},
        {"8,000 flags", ready(flags), true},
        {"8,001 flags", ready(flags + flag), false},
        {"hosted service off", with(ready("hello"), &AIChatComposerInputs::hostedServiceAvailable, false), false},
        {"hosted service off, the provider's key saved",
            with(with(ready("hello"), &AIChatComposerInputs::hostedServiceAvailable, false),
                &AIChatComposerInputs::providerKeyAvailable, true),
            true},
        {"history loading", with(ready("hello"), &AIChatComposerInputs::isLoadingHistory, true), false},
        {"a turn running", with(ready("hello"), &AIChatComposerInputs::isSending, true), false},
        {"a voice turn running", with(ready("hello"), &AIChatComposerInputs::voiceActive, true), false},
        {"dictation active", with(ready("hello"), &AIChatComposerInputs::dictationActive, true), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canSendComposerDraft(c.inputs), c.canSend) << c.name;
    }
}

TEST(ComposerGate, CountsUserPerceivedCharacters)
{
    // What counts is the grapheme cluster: the flag's two code points, the letter with its
    // combining accent, and CR LF are each one character.
    EXPECT_EQ(userPerceivedCharacterCount(""), 0u);
    EXPECT_EQ(userPerceivedCharacterCount("abc"), 3u);
    EXPECT_EQ(userPerceivedCharacterCount("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"), 1u); // a flag
    EXPECT_EQ(userPerceivedCharacterCount("e\xCC\x81"), 1u); // e and a combining accent
    EXPECT_EQ(userPerceivedCharacterCount("\r\n"), 1u);
}

TEST(ComposerFooter, CounterAppearsFrom7000AndTurnsRedAboveTheLimit)
{
    // An empty result means that no counter is shown.
    EXPECT_FALSE(composerCounter(std::string(6999, 'a')));
    const auto atThreshold = composerCounter(std::string(7000, 'a'));
    ASSERT_TRUE(atThreshold);
    EXPECT_EQ(atThreshold->text, "7000 / 8,000 characters");
    EXPECT_FALSE(atThreshold->isOverLimit);
    // Line breaks alone still bring up the counter, although the gate refuses such a draft.
    const auto blank = composerCounter(std::string(7421, '\n'));
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->text, "7421 / 8,000 characters");
    // The limit itself is allowed; only the 8,001st character turns the flag on.
    EXPECT_FALSE(composerCounter(std::string(8000, 'a'))->isOverLimit);
    const auto over = composerCounter(std::string(8001, 'a'));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->text, "8001 / 8,000 characters");
    EXPECT_TRUE(over->isOverLimit);
}

TEST(ComposerFooter, CapabilityAndLevelFollowTheServiceAndProvider)
{
    // With the hosted service on, the provider passed along has no say: the same provider gives
    // another icon and text once the first argument is false.
    const auto hosted = composerCapability(true, AIProvider::anthropic);
    EXPECT_EQ(hosted.icon, "text.bubble");
    EXPECT_EQ(hosted.description,
        "Zentrova AI can chat, control Zentrova modules, and use supported local workspace text tools. Voice mode "
        "is available separately. Image generation, shell access, web browsing, and arbitrary filesystem access "
        "are unavailable.");
    const auto anthropic = composerCapability(false, AIProvider::anthropic);
    EXPECT_EQ(anthropic.icon, "doc.text");
    EXPECT_EQ(anthropic.description,
        "Can control Zentrova modules and manage supported local workspace files. Image generation, shell access, "
        "web browsing, and arbitrary filesystem access are unavailable.");
    const auto openAI = composerCapability(false, AIProvider::openAI);
    EXPECT_EQ(openAI.icon, "photo.badge.plus");
    EXPECT_EQ(openAI.description,
        "Can control Zentrova modules, generate images with gpt-image-2, and manage supported local workspace "
        "files. No shell, web browsing, arbitrary filesystem access, or existing-image editing.");
    const auto xAI = composerCapability(false, AIProvider::xAI);
    EXPECT_EQ(xAI.icon, "photo.badge.plus");
    EXPECT_NE(xAI.description.find("generate images with grok-imagine-image-2.0, and"), std::string::npos);

    // The hosted service is shown as low whatever level was chosen, here max; with a direct
    // provider the chosen level passes through.
    EXPECT_EQ(composerFooterReasoningLevel(true, AIReasoningLevel::max), AIReasoningLevel::low);
    EXPECT_EQ(composerFooterReasoningLevel(false, AIReasoningLevel::xhigh), AIReasoningLevel::xhigh);
    EXPECT_EQ(displayName(AIReasoningLevel::xhigh), "Extra High");
}

} // namespace composer_gate_test
