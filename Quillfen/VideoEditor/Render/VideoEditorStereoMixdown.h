#pragma once

#include "core/Result.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace quillfen {

class SoundFiles;

enum class VideoEditorMixdownFailure {
    corruptFile, // the source has no audio that can be decoded
    unreadable, // decoding stopped part way
    writeFailed, // the stereo file could not be made or written
    cancelled,
};

struct VideoEditorMixdownError {
    VideoEditorMixdownFailure failure = VideoEditorMixdownFailure::corruptFile;
    std::string message;
};

// The file name of a new stereo copy: "Halvane-Stereo-" followed by a new identifier and ".caf".
std::string videoEditorStereoMixdownName();

// Writes the sound of the mono file `source` as a two-channel file, both channels carrying the source's
// channel, so that the composition can pan it: CAF, 32-bit float, interleaved, at `sourceSampleRate` (the
// rate of the source's audio track; 48,000 Hz when it is not above 0), in `folder` (the system's
// temporary folder by default) under a new name. Returns the new file's path, which then belongs to the
// caller. Runs on the caller's thread (off the main thread: it decodes the whole source). `cancelled` is
// tested before every block and once after the last; on cancellation and on every failure after the
// file was created the partial file is removed.
Result<std::string, VideoEditorMixdownError> videoEditorRenderStereoMixdown(const std::string& source,
    int sourceSampleRate, const std::atomic<bool>& cancelled, SoundFiles& files,
    const std::filesystem::path& folder = std::filesystem::temp_directory_path());

} // namespace quillfen
