// The assistant's vocabulary commands and the vocabulary scope, through the model's router.
#include "VocabularyCardTestSupport.h"

#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Vocabulary/Views/VocabularyAIControl.h"
#include "tests/support/AppToolCalls.h"
#include "tests/support/QtWidgetTestApplication.h"

#include <gtest/gtest.h>

namespace quillfen::vocabularyaicontroltest {

using vocabularytesting::catalogueCard;
using vocabularytesting::FakeRecordings;
using vocabularytesting::VocabularyAppModel;

// The base builds the model before this constructor's body runs, so there is a registry to add the
// commands to.
struct Registered : VocabularyAppModel {
    Registered() { registerVocabularyAIControl(model->aiControl().registry(), *model); }

    // Takes the whole path of an assistant's call, through the router to the command and back as
    // text, so failures come back as "error: ..." strings and not as exceptions.
    std::string run(std::string command, AIJSONValue::Object arguments = {})
    {
        return testing::performAppToolCall(
            model->aiControl().router(), controlAppCall("vocabularyStudy", std::move(command), std::move(arguments)));
    }
};

TEST(VocabularyAIControlTest, CommandsDriveTheStudyModelAndReportTheCardOfTheMoment)
{
    testing::ensureWidgetApplication("vocabulary_tests");
    Registered f;
    // Pages of one card, each held for 2 s: a card always arrives after the reply.
    f.catalogue.pages = [](VocabularyDifficulty, std::int64_t offset) -> VocabularyResult<VocabularyCatalogPage> {
        return vocabularytesting::catalogPage(offset, 1, 40);
    };
    f.catalogue.delay = std::chrono::seconds(2);
    EXPECT_EQ(f.run("status"), "Vocabulary Study: intermediate; no card loaded.");
    EXPECT_EQ(f.run("load"), "Vocabulary Study: intermediate; no card loaded.") << "the card comes later";
    f.settle();
    ASSERT_EQ(f.study().card.peek(), catalogueCard(1));
    // The reply is written before the next page arrives, so it still names the old card; word2
    // shows only in the status asked for after settling.
    EXPECT_EQ(f.run("next"), "Vocabulary Study: intermediate; word1.");
    f.settle();
    EXPECT_EQ(f.run("status"), "Vocabulary Study: intermediate; word2.");

    // Target names are matched by exact case, so this one is refused, while the spaces around "
    // englishSentence " further down are trimmed.
    EXPECT_EQ(f.run("play_audio", {{"target", AIJSONValue::string("englishterm")}}),
        "error: Invalid app action: unknown vocabulary audio target");
    EXPECT_EQ(f.run("play_audio"), "error: The app action requires 'target'.");
    f.run("play_audio", {{"target", AIJSONValue::string(" englishSentence ")}});
    f.settle();
    // Clip 2 shows that the audio follows the card on display and not the first one loaded.
    EXPECT_EQ(f.player->played.back(), FakeRecordings::clipOf(2, VocabularySpeechTarget::englishSentence));

    // Difficulty names are exact as well: the capital A is enough for a refusal, and the level
    // stays intermediate.
    EXPECT_EQ(f.run("configure", {{"difficulty", AIJSONValue::string("Advanced")}}),
        "error: Invalid app action: difficulty must be beginner, intermediate, advanced, or expert");
    EXPECT_EQ(f.run("configure"), "error: The app action requires 'difficulty'.");
    // A change of level drops the card, since word2 belonged to the old level, and is stored in
    // the defaults at once.
    EXPECT_EQ(f.run("configure", {{"difficulty", AIJSONValue::string("advanced")}}),
        "Vocabulary Study: advanced; no card loaded.");
    EXPECT_EQ(f.model->defaults().readString("vocabularyDifficulty").value, "advanced");

    f.run("load");
    f.settle();
    // Makes sure there is a card, so that the "no card loaded" after reset is reset's own doing.
    ASSERT_TRUE(f.study().card.peek());
    EXPECT_EQ(f.run("reset"), "Vocabulary Study: advanced; no card loaded.");
    EXPECT_EQ(f.run("shuffle"), "error: Invalid app action: unsupported vocabulary command 'shuffle'");
}

TEST(VocabularyAIControlTest, TheScopeTextIsRegistered)
{
    testing::ensureWidgetApplication("vocabulary_tests");
    Registered f;
    const AIAppDataScopeText* text = f.model->aiControl().registry().scopeText(AIAppDataScope::vocabulary);
    ASSERT_TRUE(text);
    const AIAppDataCaptureContext context{f.clock->now(), QTimeZone::utc(), QTimeZone::utc()};
    // The registered text is a function that reads the model whenever it is called: the same
    // pointer and context give a text without a card here and one with card 1 after the load.
    EXPECT_EQ((*text)(context), vocabularyScopeText(VocabularyDifficulty::intermediate, std::nullopt));
    f.study().showNextWord(VocabularyDifficulty::intermediate);
    f.settle();
    EXPECT_EQ((*text)(context), vocabularyScopeText(VocabularyDifficulty::intermediate, catalogueCard(1)));
}

} // namespace quillfen::vocabularyaicontroltest
