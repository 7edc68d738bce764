#pragma once

#include "Quillfen/ClipEditor/WaveformPeaks.h"
#include "Quillfen/Foundation/Cancellation.h"

#include <QCoroTask>

namespace quillfen {

// `readWaveformPeaks` on a worker thread: the result comes back on the calling (main) thread. Cancelling
// `token` stops the read at its next point, and a result that arrives after the cancellation is dropped
// for the cancellation error.
QCoro::Task<Result<std::vector<float>, AudioEditorError>> loadWaveformPeaks(
    std::string path, int count, std::optional<std::vector<double>> times, CancellationToken token);

} // namespace quillfen
