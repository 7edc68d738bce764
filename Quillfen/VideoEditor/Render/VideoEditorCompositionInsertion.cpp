/*
 * Walks a time map inside a coroutine, handing its segments in order to insertTimeMappedSegment.
 * The map is taken by value so it survives the suspensions, while the destination stays a
 * reference.
 */
#include "Quillfen/VideoEditor/Render/VideoEditorCompositionInsertion.h"

#include <QCoroTimer>

#include <chrono>

namespace quillfen {

namespace {

constexpr std::size_t segmentsBetweenYields = 64;

} // namespace

QCoro::Task<Result<void, VideoEditorCompositionError>> insertTimeMappedSegments(VideoEditorTimeMap timeMap,
    VideoEditorSourceTrack source, VideoEditorCompositionTrack& destination, VideoEditorMediaTime at,
    CancellationToken cancellation, VideoEditorYield yield)
{
    for (std::size_t i = 0; i < timeMap.segments.size(); ++i) {
        // Segment 0 is excluded, so a map of up to 64 segments runs without yielding.
        if (i != 0 && i % segmentsBetweenYields == 0) {
            if (yield)
                co_await yield();
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        // Tested after the yield, so a cancellation made during that turn stops the next
        // insertion.
        if (cancellation.isCancelled())
            co_return Failure(VideoEditorCompositionError::cancelled);
        if (auto inserted = insertTimeMappedSegment(timeMap.segments[i], source, destination, at); !inserted)
            co_return inserted;
    }
    co_return Result<void, VideoEditorCompositionError>{};
}

} // namespace quillfen
