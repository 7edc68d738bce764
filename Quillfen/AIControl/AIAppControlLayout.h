#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIControl/AIAppControlModel.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Result.h"

#include <optional>
#include <string>

namespace quillfen {

// The presentation commands every dashboard module accepts: show, hide, open/expand/expanded,
// compact, full_desktop/fullscreen and move {side, before?}. Answers the module's status line; nothing
// when the command key is none of them (nothing is changed then); a refusal for bad "move" arguments
// (a refused move changes nothing).
Result<std::optional<std::string>, AIAppControlError> performLayoutCommand(AIAppControlModel& model,
    const std::string& commandKey, DesktopModule module, const AIJSONValue::Object& arguments);

// "dera dovodov" for the module on the full desktop, else "expanded" or "compact".
std::string aiModulePresentation(const AIAppControlModel& model, DesktopModule module);

// "Local weather: visible, right, compact."
std::string layoutStatusLine(const AIAppControlModel& model, DesktopModule module);

// The fixed answers of the modules without commands of their own (system metrics, tides, image
// editor, documents); nothing for any other module.
std::optional<std::string> readOnlyModuleReply(DesktopModule module, const std::string& commandKey);

} // namespace quillfen
