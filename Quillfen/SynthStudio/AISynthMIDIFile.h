#pragma once

#include "Quillfen/SynthStudio/AISynthScore.h"

#include <cstddef>
#include <string_view>

namespace quillfen {

// The strict Standard MIDI File importer: formats 0 and 1 with ticks-per-quarter timing, running
// status and tempo maps. Anything it cannot represent faithfully fails the whole import with one
// sentence; what it merely ignores (program changes, other controllers, pressure, pitch bend) is
// reported in the score's warnings. Works on bytes only and never touches the file system.
struct AISynthMIDIFile {
    static constexpr std::size_t maximumFileSize = 8'000'000;
    static constexpr std::size_t maximumEvents = 250'000;

    // The score of a whole file's contents: notes sorted by start with their channels and
    // velocities, tempo changes, sustain-pedal moves, the opening time signature, the title cut to
    // 200 characters. The score is checked by building its performance.
    static AISynthScoreResult<AISynthScore> score(std::string_view bytes, std::string_view title);
};

} // namespace quillfen
