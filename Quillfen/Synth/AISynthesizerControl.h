#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/SynthStudio/AISynthScore.h"
#include "Quillfen/SynthStudio/SynthPerformance.h"
#include "core/Result.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class AIAppControlRegistry;
class AIFileAccessBroker;
class SynthesizerService;

// A score of the score tool made playable: the score, its performance and the sound's instrument.
struct AISynthSequence {
    AISynthScore score;
    std::shared_ptr<const SynthPerformance> performance;
    SynthInstrument instrument = SynthInstrument::concertPiano;
};

// The app-control error of a refusal of the composition layer: its sentence as an invalid request;
// a file or decoding failure of the music library as an unavailable action with its description.
AIAppControlError appControlError(const AISynthScoreError& error);

// The score of an inline play: a new score with the section arguments of the call (notes, motifs and
// patterns, tempo changes, pedal events, metadata) and its performance; "instrument" chooses the
// instrument of the notes that name none (concertPiano when absent).
Result<AISynthSequence, AIAppControlError> synthSequenceFromArguments(const AIJSONValue::Object& arguments);

// Ends a note the assistant played for a while: after `seconds` (at most 30) on the synthesizer's
// clock, or at once when `cancellation` fires, the note is released, unless the synthesizer is gone.
QCoro::Task<> releaseNoteAfterDelay(
    QPointer<SynthesizerService> synthesizer, int note, double seconds, CancellationToken cancellation = {});

// The synthesizer's assistant commands (status, configure, play_note, note_off, all_notes_off,
// play_sequence, authorize_import, import_authorized) for the chat and the voice session, and its
// read_app_data text. `cardShown` tells whether the synthesizer card is on screen, so that a
// performance switches the synthesizer off again afterwards only when it was not; `broker` asks the
// user for MIDI scores (none: imports are refused as not allowed).
void registerSynthesizerAIControl(AIAppControlRegistry& registry, SynthesizerService& synthesizer,
    std::function<bool()> cardShown, AIFileAccessBroker* broker = nullptr);

} // namespace quillfen
