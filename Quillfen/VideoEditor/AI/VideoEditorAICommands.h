#pragma once

#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// One of the assistant's video editor commands that answer without waiting (every command but the beat
// analysis and the beat alignment), applied to `editor`: its reply or refusal, or nothing when the
// command is not one of them. Arguments are read and applied in order; a refusal keeps what the
// arguments before it applied.
std::optional<VideoEditorAIResult<std::string>> performVideoEditorEdit(VideoEditorModel& editor,
    const std::string& command, const AIJSONValue::Object& arguments, const VideoEditorAIProgress& progress,
    const std::vector<std::string>& fontChoices);

} // namespace quillfen
