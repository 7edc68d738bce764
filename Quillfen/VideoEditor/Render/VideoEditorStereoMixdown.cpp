// Two-channel copies of mono sources.

#include "Quillfen/VideoEditor/Render/VideoEditorStereoMixdown.h"

#include "core/Uuid.h"
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/SoundFiles.h"

#include <system_error>
#include <vector>

namespace quillfen {

namespace {

// Decodes a source as one channel and writes every sample twice into a new two-channel CAF file,
// block by block. Success returns the path, and the caller then owns the file; any failure or
// cancellation deletes it. The function blocks until it is done, so it belongs on a worker thread.
constexpr int defaultSampleRate = 48000;
// Also sets how often cancellation is noticed: about every 0.17 s of sound at 48000 Hz.
constexpr std::size_t blockFrames = 8192;

} // namespace

std::string videoEditorStereoMixdownName()
{
    // The random part lets several copies share a folder without overwriting each other.
    return "Halvane-Stereo-" + Uuid::random().toString() + ".caf";
}

Result<std::string, VideoEditorMixdownError> videoEditorRenderStereoMixdown(const std::string& source,
    int sourceSampleRate, const std::atomic<bool>& cancelled, SoundFiles& files, const std::filesystem::path& folder)
{
    const int sampleRate = sourceSampleRate > 0 ? sourceSampleRate : defaultSampleRate;
    auto decoder = AudioFileDecoder::open(source, sampleRate, 1);
    if (!decoder)
        return Failure(VideoEditorMixdownError{VideoEditorMixdownFailure::corruptFile, decoder.error()});
    const std::string path = (folder / videoEditorStereoMixdownName()).string();
    auto writer = files.create(path, SoundFileContainer::caf, sampleRate, 2);
    if (!writer) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return Failure(VideoEditorMixdownError{VideoEditorMixdownFailure::writeFailed, writer.error()});
    }
    const auto fail = [&](VideoEditorMixdownFailure failure, std::string message) {
        // The writer is released first so that the file is no longer open when it is deleted; some
        // systems refuse to remove an open file.
        writer.value().reset();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return Failure(VideoEditorMixdownError{failure, std::move(message)});
    };

    std::vector<float> mono(blockFrames);
    std::vector<float> stereo(blockFrames * 2);
    while (true) {
        if (cancelled.load())
            return fail(VideoEditorMixdownFailure::cancelled, "The stereo copy was cancelled.");
        auto read = decoder.value()->read(mono.data(), blockFrames);
        if (!read)
            return fail(VideoEditorMixdownFailure::unreadable, read.error());
        const std::size_t frames = read.value();
        if (frames == 0)
            break;
        for (std::size_t i = 0; i < frames; ++i) {
            // Interleaves the pair: mono sample 3 goes to places 6 and 7. The write below counts
            // frames, not samples.
            stereo[2 * i] = mono[i];
            stereo[2 * i + 1] = mono[i];
        }
        if (auto written = writer.value()->write(stereo.data(), frames); !written)
            return fail(VideoEditorMixdownFailure::writeFailed, written.error());
    }
    // Catches a cancellation that arrived during the last block.
    if (cancelled.load())
        return fail(VideoEditorMixdownFailure::cancelled, "The stereo copy was cancelled.");
    // Closed explicitly because finishing the file can fail too, and the destructor could not
    // report that.
    if (auto closed = writer.value()->close(); !closed)
        return fail(VideoEditorMixdownFailure::writeFailed, closed.error());
    return path;
}

} // namespace quillfen
