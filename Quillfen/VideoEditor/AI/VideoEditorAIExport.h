#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"

#include <filesystem>

namespace quillfen {

// "export": writes the edited timeline to a fresh file in the AI workspace's "Exports" folder and
// answers when the file is written or the export has failed, reporting progress in tenths. Cancelling
// `stop` (the user stopped the chat turn) cancels the export and ends the command.
QCoro::Task<AIModuleCommandResult> exportVideoForAssistant(VideoEditorModel& editor,
    std::filesystem::path workspaceRoot, AIJSONValue::Object arguments, VideoEditorAIProgress progress,
    CancellationToken stop = {});

// "cancel_export": asks the running export to stop and answers once it has, or after 15 s; a cancelled
// `stop` ends the wait.
QCoro::Task<AIModuleCommandResult> cancelVideoExportForAssistant(
    VideoEditorModel& editor, VideoEditorAIProgress progress, CancellationToken stop = {});

} // namespace quillfen
