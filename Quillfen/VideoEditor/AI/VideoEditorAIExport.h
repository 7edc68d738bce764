#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"

#include <filesystem>

namespace quillfen {

// "export": writes the edited timeline to a fresh file in the AI workspace's "Exports" folder and
// answers when the file is written or the export has failed, reporting progress in tenths.
QCoro::Task<AIModuleCommandResult> exportVideoForAssistant(VideoEditorModel& editor,
    std::filesystem::path workspaceRoot, AIJSONValue::Object arguments, VideoEditorAIProgress progress);

// "cancel_export": asks the running export to stop and answers once it has, or after 15 s.
QCoro::Task<AIModuleCommandResult> cancelVideoExportForAssistant(
    VideoEditorModel& editor, VideoEditorAIProgress progress);

} // namespace quillfen
