/*
 * Checks when a request to look at the video leads to a question and what the answer leaves
 * behind. A stored flag is enough to grant a request without asking; otherwise the scripted
 * prompter answers, and just the "always" choice is written to the settings. The last test covers
 * the wording of the question, where the reason is cut by characters.
 */
#include "Quillfen/VideoEditor/Inspection/AIVideoInspectionPermissionBroker.h"

#include "Quillfen/Foundation/SettingsStore.h"
#include "tests/support/FakeAIVideoInspectionPrompter.h"

#include <gtest/gtest.h>

namespace quillfen {
namespace {

using ScriptedInspectionPrompter = testing::FakeAIVideoInspectionPrompter;

constexpr const char* alwaysKey = "aiVideoInspectionAlwaysAllowed";

TEST(AIVideoInspectionPermission, AsksUntilAlwaysAllowedAndRemembersIt)
{
    auto defaults = SettingsStore::inMemory();
    auto prompter = std::make_shared<ScriptedInspectionPrompter>();
    prompter->choices
        = {AIVideoInspectionChoice::allowOnce, AIVideoInspectionChoice::deny, AIVideoInspectionChoice::alwaysAllow};
    // The broker gets a plain pointer to the settings, so they are declared first and outlive it.
    AIVideoInspectionPermissionBroker broker(defaults.get(), alwaysKey, prompter);

    EXPECT_TRUE(broker.requestPermission("Check the cut.").ok());
    // Allowing once grants this request but stores nothing, which is why the next one asks again.
    EXPECT_FALSE(defaults->boolValue(alwaysKey));
    const auto refused = broker.requestPermission("Again.");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), AIFileAccessError::denied);
    EXPECT_EQ(description(refused.error()), "Media-file access was not allowed.");
    EXPECT_TRUE(broker.requestPermission("Always.").ok());
    EXPECT_TRUE(defaults->boolValue(alwaysKey));
    // Remembered: no further question.
    EXPECT_TRUE(broker.requestPermission("Later.").ok());
    // Four requests but three questions: "Later." never reached the prompter.
    EXPECT_EQ(prompter->reasons, (std::vector<std::string>{"Check the cut.", "Again.", "Always."}));

    // Removing the key asks again.
    defaults->removeValue(alwaysKey);
    // The three scripted choices are used up, so this request is refused, yet the question was
    // still put.
    EXPECT_FALSE(broker.requestPermission("After reset.").ok());
    EXPECT_EQ(prompter->reasons.size(), 4u);
}

TEST(AIVideoInspectionPermission, StoredFlagOrNoPrompter)
{
    auto defaults = SettingsStore::inMemory();
    AIVideoInspectionPermissionBroker unprompted(defaults.get(), alwaysKey);
    // With nobody to ask and no flag stored, the request is refused.
    EXPECT_FALSE(unprompted.requestPermission("Look.").ok());
    defaults->setValue(alwaysKey, SettingsValue(true));
    EXPECT_TRUE(unprompted.requestPermission("Look.").ok());
}

TEST(AIVideoInspectionPermission, InformativeTextCarriesTheFirst500CharactersOfTheReason)
{
    const std::string paragraph = "\n\nZentrova will create one compressed contact sheet from the current edited "
                                  "timeline and send that derived image to the selected AI provider. The source "
                                  "video is not uploaded.";
    EXPECT_EQ(aiVideoInspectionInformativeText(std::string(800, 'r')), std::string(500, 'r') + paragraph);
    EXPECT_EQ(aiVideoInspectionInformativeText("Short."), "Short." + paragraph);
    // Characters, not bytes.
    std::string accented;
    // Each character takes two bytes in UTF-8, so 500 characters are 1000 bytes. A cut after 500
    // bytes would keep just 250 of them.
    for (int i = 0; i < 600; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(aiVideoInspectionInformativeText(accented), accented.substr(0, 1000) + paragraph);
    EXPECT_EQ(aiVideoInspectionQuestionText(), "Allow Zentrova AI to view video frames?");
}

} // namespace
} // namespace quillfen
