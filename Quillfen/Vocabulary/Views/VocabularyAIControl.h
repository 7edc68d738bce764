#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <string>

namespace quillfen {

class AppModel;

// The assistant's vocabulary commands (configure {difficulty}, reset, status, load, next,
// play_audio {target}); the reply names the difficulty and the card on screen at the moment of the
// call. Runs on the main thread; starts work in the study model and returns at once.
AIModuleCommandResult runVocabularyStudyCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments);

// Registers the vocabulary commands and the vocabulary scope text with the router's registry.
void registerVocabularyAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
