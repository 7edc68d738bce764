#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/SynthStudio/AISynthScore.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// The operations with which the assistant's music tool writes and reads a score, driven by the tool
// call's argument object. Every refusal is one sentence that names the field to correct. An
// operation that fails may leave the score partly changed: callers work on a copy and keep the
// previous score when it fails.

// Readers of the argument object.
AISynthScoreResult<double> scoreNumber(
    const std::string& key, const AIJSONValue::Object& arguments, std::optional<double> fallback = std::nullopt);
AISynthScoreResult<std::int64_t> scoreInteger(const std::string& key, const AIJSONValue::Object& arguments,
    std::optional<std::int64_t> fallback, std::int64_t lowest, std::int64_t highest);
AISynthScoreResult<AIJSONValue::Array> scoreEventArray(const std::string& key, const AIJSONValue::Object& arguments);
AISynthScoreResult<std::optional<SynthInstrument>> scoreInstrument(const AIJSONValue::Object& arguments);
// One note event ("note", "beat", "duration", "velocity", "channel", "instrument") at an offset.
AISynthScoreResult<AISynthScore::Note> scoreNote(const AIJSONValue& value, double offset);

// Adds a section: metadata, notes, motifs placed by patterns, tempo changes and pedal events, all
// relative to "offset"; ends with the score's validation.
AISynthScoreResult<void> applySection(AISynthScore& score, const AIJSONValue::Object& arguments);
// Applies "note_edits" (by the note indices before the call), then the section arguments.
AISynthScoreResult<void> reviseNotes(AISynthScore& score, const AIJSONValue::Object& arguments);
// The one-line summary the assistant inspects: counts, timing, range, pitch classes, the scale check
// and the score's warnings. Fails like the performance of the score.
AISynthScoreResult<std::string> inspectionSummary(const AISynthScore& score);

} // namespace quillfen
