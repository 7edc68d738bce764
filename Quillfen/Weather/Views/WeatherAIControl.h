#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

namespace quillfen {

class AppModel;

// The assistant's weather commands ("status", "configure" with "days" and "location",
// "use_current_location"); the answer is the weather line, a refusal the location feedback.
QCoro::Task<AIModuleCommandResult> runWeatherCommand(
    AppModel& model, std::string command, AIJSONValue::Object arguments);

// Registers the weather commands and the texts of the weather and radar scopes.
void registerWeatherAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
