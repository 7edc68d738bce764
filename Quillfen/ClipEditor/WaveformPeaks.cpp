/*
 * Opens an audio file and samples short windows of it to make a normalised outline of its
 * loudness. The format is read and checked first, then the decoder is opened with that rate and
 * channel count, and each point seeks to its own window. Scaling waits until all the points are
 * read, because it needs the loudest one.
 */
#include "Quillfen/ClipEditor/WaveformPeaks.h"

#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/AudioFileFormat.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

// The special members are defaulted here, where AudioFileDecoder is a complete type; the header
// only forward-declares it, and unique_ptr needs the full type to delete it.
OpenedAudioFile::OpenedAudioFile() = default;
OpenedAudioFile::OpenedAudioFile(OpenedAudioFile&&) noexcept = default;
OpenedAudioFile& OpenedAudioFile::operator=(OpenedAudioFile&&) noexcept = default;
OpenedAudioFile::~OpenedAudioFile() = default;

Result<OpenedAudioFile, AudioEditorError> openAudioFileForReading(const std::string& path)
{
    auto format = readAudioFileFormat(path);
    if (!format.ok())
        return Failure(AudioEditorError::platformError(format.error()));
    // More than 8 channels, or a rate outside 8000 to 384000, is reported as a corrupt file before
    // a decoder is opened.
    if (format.value().channels > 8 || format.value().sampleRate < 8000 || format.value().sampleRate > 384000)
        return Failure(AudioEditorError::withCode(audioeditorerror::fileReadCorruptFile));
    auto decoder = AudioFileDecoder::open(path, format.value().sampleRate, format.value().channels);
    if (!decoder.ok())
        return Failure(AudioEditorError::platformError(decoder.error()));
    OpenedAudioFile file;
    file.decoder = std::move(decoder).value();
    file.sampleRate = format.value().sampleRate;
    file.channels = format.value().channels;
    file.frames = format.value().frames;
    return file;
}

Result<std::vector<float>, AudioEditorError> readWaveformPeaks(const std::string& path, int count,
    const std::optional<std::vector<double>>& times, const std::function<bool()>& isCancelled)
{
    constexpr std::int64_t window = 512;
    if ((isCancelled && isCancelled()))
        return Failure(AudioEditorError::cancelled());
    auto opened = openAudioFileForReading(path);
    if (!opened.ok())
        return Failure(opened.error());
    OpenedAudioFile& file = opened.value();
    const std::int64_t length = file.frames;
    // A count below 1 gives no peaks even when times are passed.
    if (length < 1 || count < 1)
        return std::vector<float>{};
    const std::size_t n = times ? times->size() : static_cast<std::size_t>(count);
    if (n == 0)
        return std::vector<float>{};
    const auto channels = static_cast<std::size_t>(file.channels);
    std::vector<float> buffer(static_cast<std::size_t>(window) * channels);
    std::vector<float> peaks(n, 0.0F);
    for (std::size_t i = 0; i < n; ++i) {
        if ((isCancelled && isCancelled()))
            return Failure(AudioEditorError::cancelled());
        // Without times each point sits in the middle of its share of the file: with 180 points
        // over 18000 frames, point 0 is at frame 50 and point 1 at 150.
        double position = times ? (*times)[i] * file.sampleRate
                                : (static_cast<double>(i) + 0.5) / static_cast<double>(n) * static_cast<double>(length);
        // NaN has to go before the cast to an integer, which is undefined for it.
        if (std::isnan(position) || position < 0)
            position = 0;
        position = std::min(position, static_cast<double>(length - 1));
        const auto frame = static_cast<std::int64_t>(position);
        // Frame 1000 gives a window from 744, while frame 50 starts at 0.
        const std::int64_t start = std::clamp<std::int64_t>(frame - window / 2, 0, length - 1);
        file.decoder->seek(static_cast<double>(start) / file.sampleRate);
        const auto want = static_cast<std::size_t>(std::min(window, length - start));
        auto read = file.decoder->read(buffer.data(), want);
        if (!read.ok())
            return Failure(AudioEditorError::platformError(read.error()));
        float peak = 0;
        // Only the samples just read are scanned, as a short read leaves those of an earlier
        // window behind them in the buffer.
        for (std::size_t s = 0; s < read.value() * channels; ++s)
            peak = std::max(peak, std::fabs(buffer[s]));
        peaks[i] = peak;
    }
    const float loudest = *std::max_element(peaks.begin(), peaks.end());
    // The floor avoids dividing by zero for a silent file, whose peaks stay 0. With a loudest peak
    // of 0.8, a peak of 0.2 becomes sqrt(0.25) = 0.5.
    const float norm = loudest > 0.0001F ? loudest : 0.0001F;
    for (float& peak : peaks)
        peak = std::min(std::sqrt(peak / norm), 1.0F);
    return peaks;
}

} // namespace quillfen
