#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/Model/VideoEditorComposition.h"

#include <QCoroTask>

#include <functional>

namespace quillfen {

// Gives the other tasks of the main thread a turn.
using VideoEditorYield = std::function<QCoro::Task<>()>;

// Inserts a clip's source into a composition track segment by segment of its time map, the clip
// starting at `at` on the composition's timeline (see insertTimeMappedSegment). Before every 64th
// segment it yields (`yield`, else one turn of the event loop); before each segment it stops with
// `cancelled` when `cancellation` is cancelled. The first failing insertion ends it with its error;
// what was inserted before stays. A map without segments inserts nothing. Main thread; `destination`
// must outlive the task.
QCoro::Task<Result<void, VideoEditorCompositionError>> insertTimeMappedSegments(VideoEditorTimeMap timeMap,
    VideoEditorSourceTrack source, VideoEditorCompositionTrack& destination, VideoEditorMediaTime at,
    CancellationToken cancellation = {}, VideoEditorYield yield = {});

} // namespace quillfen
