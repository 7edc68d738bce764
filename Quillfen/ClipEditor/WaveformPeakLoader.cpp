/*
 * Moves the blocking peak read to Qt's global thread pool and checks the token before the read,
 * between its points and after it.
 */
#include "Quillfen/ClipEditor/WaveformPeakLoader.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

namespace quillfen {

QCoro::Task<Result<std::vector<float>, AudioEditorError>> loadWaveformPeaks(
    std::string path, int count, std::optional<std::vector<double>> times, CancellationToken token)
{
    using Peaks = Result<std::vector<float>, AudioEditorError>;
    if (token.isCancelled())
        co_return Failure(AudioEditorError::cancelled());
    QFuture<std::shared_ptr<Peaks>> future = QtConcurrent::run(
        QThreadPool::globalInstance(), [path = std::move(path), count, times = std::move(times), token] {
            // The lambda owns its path, times and token, so the worker depends on nothing in the
            // caller.
            return std::make_shared<Peaks>(
                readWaveformPeaks(path, count, times, [token] { return token.isCancelled(); }));
        });
    const std::shared_ptr<Peaks> peaks = co_await future;
    // The read may have finished just before a cancellation, so its success alone does not count.
    if (token.isCancelled())
        co_return Failure(AudioEditorError::cancelled());
    co_return *peaks;
}

} // namespace quillfen
