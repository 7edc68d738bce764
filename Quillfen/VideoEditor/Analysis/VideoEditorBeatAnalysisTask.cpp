/*
 * Runs the beat analysis on the video editor's work pool and awaits it in a coroutine, with the
 * cancellation token checked before, during and after the work.
 */
#include "Quillfen/VideoEditor/Analysis/VideoEditorBeatAnalysisTask.h"
#include "Quillfen/VideoEditor/Render/VideoEditorWorkPool.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

namespace quillfen {

QCoro::Task<Result<VideoEditorBeatAnalysis, AudioEditorError>> analyzeBeatsInBackground(std::string path,
    std::optional<VideoEditorTimeMap> timeMap, double trimStart, double trimEnd, double timelineStart,
    CancellationToken token)
{
    using Analysis = Result<VideoEditorBeatAnalysis, AudioEditorError>;
    // A request already cancelled never takes a place in the pool.
    if (token.isCancelled())
        co_return Failure(AudioEditorError::cancelled());
    QFuture<std::shared_ptr<Analysis>> future = QtConcurrent::run(&videoEditorWorkPool(),
        [path = std::move(path), timeMap = std::move(timeMap), trimStart, trimEnd, timelineStart, token] {
            // The token is captured by value, so the worker polls its own copy while the coroutine
            // is suspended.
            return std::make_shared<Analysis>(analyzeBeats(
                path, timeMap, trimStart, trimEnd, timelineStart, [token] { return token.isCancelled(); }));
        });
    const std::shared_ptr<Analysis> analysis = co_await future;
    // Cancellation can come after the analysis has made its last poll, so a finished result is not
    // proof that it is still wanted.
    if (token.isCancelled())
        co_return Failure(AudioEditorError::cancelled());
    co_return *analysis;
}

} // namespace quillfen
