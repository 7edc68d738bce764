#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <string>

namespace quillfen {

class AppModel;

// The assistant's chat panel commands (status, configure {detached}): the chat in its own panel or in
// the dashboard. The reply says which.
AIModuleCommandResult runAIChatCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments);

// Registers the chat panel commands with the router's registry.
void registerAIChatWindowAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
