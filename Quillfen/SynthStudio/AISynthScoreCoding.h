#pragma once

#include "Quillfen/SynthStudio/AISynthScore.h"
#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <string>

namespace quillfen {

// The JSON form of a score, the saved-music library's stored form: an object keyed by the field
// names, UUIDs as upper-case text, the sound as the object form of SynthParameters, a note's
// instrument as its identifier; "parentLibraryID", "sound" and a note's "instrument" are left out
// when absent. Decoding checks the form only (every other key present and of its type, integral
// pitches, velocities, channels and pedal values within 0...255, known instruments), never the
// limits, and ignores keys it does not know; it fails with the decoder's message.
nlohmann::json aiSynthScoreJSON(const AISynthScore& score);
Result<AISynthScore, std::string> aiSynthScoreFromJSON(const nlohmann::json& json);

} // namespace quillfen
