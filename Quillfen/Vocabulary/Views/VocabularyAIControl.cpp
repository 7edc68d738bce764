/*
 * Lets the assistant drive the vocabulary cards by turning command keys into calls on the study
 * model and the application model. Each command checks its arguments first, then acts, and a
 * successful one answers with a status line read after the action. The vocabulary scope text is
 * built from the same two values, the difficulty and the current card.
 */
#include "Quillfen/Vocabulary/Views/VocabularyAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AppModel/AppModel.h"

namespace quillfen {

namespace {

// Without a card the reply is still a full sentence, for example "Vocabulary Study: beginner; no
// card loaded."
std::string vocabularyStatusLine(AppModel& model)
{
    const auto& card = model.vocabularyStudy().card.peek();
    return "Vocabulary Study: " + std::string(rawValue(model.vocabularyDifficulty.peek())) + "; "
        + (card ? card->englishWord : std::string("no card loaded")) + ".";
}

} // namespace

// Argument errors return before either model is touched, so a refused command leaves the
// difficulty, the card and the sound as they were.
AIModuleCommandResult runVocabularyStudyCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments)
{
    VocabularyStudyModel& study = model.vocabularyStudy();
    if (commandKey == "configure") {
        auto text = requiredStringArgument("difficulty", arguments);
        if (!text) {
            return Failure(text.error());
        }
        const auto difficulty = vocabularyDifficultyFromRawValue(text.value());
        if (!difficulty) {
            return Failure(
                AIAppControlError::invalid("difficulty must be beginner, intermediate, advanced, or expert"));
        }
        // The model's handler persists it and resets the card, also when it is unchanged.
        model.vocabularyDifficulty = *difficulty;
    } else if (commandKey == "reset") {
        study.reset();
    } else if (commandKey == "status") {
        // Nothing to change.
    } else if (commandKey == "load") {
        study.loadDailyCard(model.now.peek(), model.vocabularyDifficulty.peek());
    } else if (commandKey == "next") {
        study.showNextWord(model.vocabularyDifficulty.peek());
    } else if (commandKey == "play_audio") {
        auto text = requiredStringArgument("target", arguments);
        if (!text) {
            return Failure(text.error());
        }
        const auto target = vocabularySpeechTargetFromRawValue(text.value());
        if (!target) {
            return Failure(AIAppControlError::invalid("unknown vocabulary audio target"));
        }
        study.speak(*target);
    } else {
        return Failure(AIAppControlError::invalid("unsupported vocabulary command '" + commandKey + "'"));
    }
    // Read after the branch has run, so "configure" already reports the new difficulty.
    return vocabularyStatusLine(model);
}

// Both handlers hold the model by reference, so it must live as long as the registry can call
// them.
void registerVocabularyAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerModuleCommands(DesktopModule::vocabularyStudy, [&model](const AIModuleCommand& command) {
        return readyAIModuleCommandResult(runVocabularyStudyCommand(model, command.commandKey, command.arguments));
    });
    registry.registerScopeText(AIAppDataScope::vocabulary, [&model](const AIAppDataCaptureContext&) {
        return vocabularyScopeText(model.vocabularyDifficulty.peek(), model.vocabularyStudy().card.peek());
    });
}

} // namespace quillfen
