#pragma once

#include "Quillfen/ClipEditor/AudioEditorError.h"
#include "core/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class AudioFileDecoder;

// An audio file opened for reading at its own rate and channel count, with its length in frames.
struct OpenedAudioFile {
    std::unique_ptr<AudioFileDecoder> decoder;
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;

    OpenedAudioFile();
    OpenedAudioFile(OpenedAudioFile&&) noexcept;
    OpenedAudioFile& operator=(OpenedAudioFile&&) noexcept;
    ~OpenedAudioFile();
};

// Opens a local file (a path) through the media layer; the system's description when it cannot.
Result<OpenedAudioFile, AudioEditorError> openAudioFileForReading(const std::string& path);

// The overview peaks of a file, each in 0...1: `count` points spread evenly over the file, or one point
// per time in `times` (seconds). Each point is the largest sample over every channel of 512 frames that
// start 256 frames before it, normalised by the loudest point and square-root compressed; only those
// windows are read, so the cost depends on the number of points, not on the file's length. A file
// without frames gives no peaks. Stops with the cancellation error once `isCancelled` answers true (asked
// before the file is opened and before every point).
Result<std::vector<float>, AudioEditorError> readWaveformPeaks(const std::string& path, int count,
    const std::optional<std::vector<double>>& times = std::nullopt, const std::function<bool()>& isCancelled = {});

} // namespace quillfen
