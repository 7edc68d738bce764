#pragma once

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/VideoEditor/AI/VideoEditorAIRoutines.h"

#include <functional>

namespace quillfen {

// "preview_and_inspect": plays the edited timeline from "start" (0 when absent) for "seconds" (5 when
// absent, held within 0.25...12), pauses it, and answers with what `inspect` answers (the timeline's
// inspection sheet made from the same arguments). A cancelled `stop` ends the playing wait and leaves
// playback running.
QCoro::Task<AIModuleCommandResult> playbackCheckForAssistant(VideoEditorModel& editor, AIJSONValue::Object arguments,
    VideoEditorAIProgress progress, std::function<QCoro::Task<AIModuleCommandResult>()> inspect,
    CancellationToken stop = {});

} // namespace quillfen
