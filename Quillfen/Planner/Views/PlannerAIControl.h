#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"

#include <string>
#include <string_view>

namespace quillfen {

class AppModel;

// The assistant's to-do commands ("status", "add", "clear_completed", "update", "set_reminder",
// "clear_reminder", "complete", "reopen", "delete") and calendar commands ("status", "configure", "sync",
// "set", "append", "set_reminder", "clear_reminder", "delete"), run on the model.
QCoro::Task<AIModuleCommandResult> runTodoCommand(AppModel& model, std::string command, AIJSONValue::Object arguments);
QCoro::Task<AIModuleCommandResult> runCalendarCommand(
    AppModel& model, std::string command, AIJSONValue::Object arguments);

// The assistant's notepad commands ("status", "set", "append", "clear") on the desktop note: a change is
// answered with "Notepad updated (<characters of the note> characters).", "status" with what the note
// holds ("The notepad is empty." or "The notepad holds <n> characters."); a refused command leaves
// the note as it was.
Result<std::string, AIAppControlError> runNotepadCommand(
    AppModel& model, std::string_view command, const AIJSONValue::Object& arguments);

// Registers the three command sets and the calendar, note and to-do scope texts.
void registerPlannerAIControl(AIAppControlRegistry& registry, AppModel& model);

} // namespace quillfen
