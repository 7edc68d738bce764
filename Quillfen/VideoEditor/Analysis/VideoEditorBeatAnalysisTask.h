#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/Model/VideoEditorBeatAnalysis.h"

#include <QCoroTask>

namespace quillfen {

// `analyzeBeats` on a worker thread, for the assistant's commands: the result comes back on the calling
// (main) thread. Cancelling `token` stops the analysis at its next block, and a result that arrives after
// the cancellation is dropped for the cancellation error.
QCoro::Task<Result<VideoEditorBeatAnalysis, AudioEditorError>> analyzeBeatsInBackground(std::string path,
    std::optional<VideoEditorTimeMap> timeMap, double trimStart, double trimEnd, double timelineStart,
    CancellationToken token);

} // namespace quillfen
