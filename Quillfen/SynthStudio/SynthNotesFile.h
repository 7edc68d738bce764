#pragma once

#include "Quillfen/Synth/SynthMicTexture.h"
#include "Quillfen/SynthStudio/SynthNoteStorage.h"
#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillfen {

// A studio file that could not be read or written: not what it should be ("corrupt", no further
// information), or the file system's own error.
using SynthStudioFileError = SynthMicTextureError;

// The notes file of a track: "HVN2", the note count (signed 64-bit), then 28 bytes a note (beat and
// duration as binary64, id, seed, pitch, velocity, channel, a zero byte), all little-endian. Written
// in blocks of 1,024 notes; the store must not change while it is written.
Result<void, SynthStudioFileError> writeSynthNotes(const SynthNoteStorage& storage, const std::string& path);
// Reads a notes file holding exactly `expectedCount` valid notes in storage order, renumbering them 1
// to n; anything else is refused whole.
Result<std::shared_ptr<SynthNoteStorage>, SynthStudioFileError> readSynthNotes(
    const std::string& path, std::int64_t expectedCount);

} // namespace quillfen
