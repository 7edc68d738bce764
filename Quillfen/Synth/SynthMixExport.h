#pragma once

#include "Quillfen/SynthStudio/SynthStudioSession.h"
#include "core/Result.h"

#include <functional>
#include <string>

namespace quillfen {

class SoundFiles;

// Why a mix could not be exported.
struct SynthMixExportError {
    enum class Kind {
        noRecordedLoop, // a loop mix with no loop to mix
        wavSizeLimit, // a song too long for a WAV file
        cancelled,
        file, // the file system or the audio file writer
    };
    Kind kind = Kind::file;
    std::string message;

    static constexpr const char* noRecordedLoopMessage = "The file couldn’t be opened because there is no such file.";
    static constexpr const char* wavSizeLimitMessage = "This mix exceeds the WAV size limit. Export as CAF instead.";
    static constexpr const char* cancelledMessage = "The operation was cancelled.";
    bool operator==(const SynthMixExportError&) const = default;
};

// The studio's mix as one stereo file of 32-bit floats at 48,000 Hz: CAF when the destination's
// extension is "caf" in any letter case, WAV otherwise. Built as a hidden file beside the destination
// and moved into place at the end; the live studio and the audio output are never touched.
struct SynthMixExport {
    static constexpr std::size_t blockFrames = 4096;
    static constexpr int edgeFadeFrames = 96;
    static constexpr std::int64_t songTailFrames = 384000;
    static constexpr std::int64_t imprintFrames = 384000;
    static constexpr std::int64_t wavFrameLimit = 536869887;

    // The loop mix when no track holds a note (exactly one loop cycle of the recorded loops through
    // their effects), else the song render.
    static Result<void, SynthMixExportError> exportMix(
        const SynthStudioSnapshot& snapshot, const std::string& path, SoundFiles& soundFiles);
    // The whole session played through a private renderer for the song's length plus eight seconds.
    // `cancelled` is asked once a block.
    static Result<void, SynthMixExportError> renderSong(const SynthStudioSnapshot& snapshot, const std::string& path,
        SoundFiles& soundFiles, const std::function<bool()>& cancelled = {});
    // The song's length in beats: the loop length, or in song mode the end of the longest track if later.
    static double songBeats(const SynthStudioDocument& document);
    // The song's frame count before the tail: the song length in beats at the document's tempo.
    static std::int64_t songFrames(const SynthStudioDocument& document);
    // The imprint of one track: of its loop when it has one, else of eight seconds of the track played
    // alone from its first note. Fails ("corrupt") for a track without loop or notes and for silence.
    static Result<SynthImprint, SynthStudioFileError> renderImprintSource(
        const SynthStudioSnapshot& snapshot, int track);
};

} // namespace quillfen
