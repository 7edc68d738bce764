#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <string>

namespace quillfen {

class AppModel;

// The assistant's keep-awake commands (status; configure {closed_lid, allow_display_sleep,
// stop_at_high_temperature, temperature_cutoff_celsius}; start {minutes}; extend {minutes}; end),
// reached under the modules "temperature" and "session". The reply tells whether a session runs.
AIModuleCommandResult runSessionCommand(
    AppModel& model, const std::string& commandKey, const AIJSONValue::Object& arguments);

} // namespace quillfen
