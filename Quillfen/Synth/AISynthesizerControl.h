#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/SynthStudio/AISynthScore.h"
#include "Quillfen/SynthStudio/SynthPerformance.h"
#include "core/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class AIAppControlRegistry;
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

// The synthesizer's assistant commands (play_sequence: play and stop) and its read_app_data text.
// `cardShown` tells whether the synthesizer card is on screen, so that a performance switches the
// synthesizer off again afterwards only when it was not.
void registerSynthesizerAIControl(
    AIAppControlRegistry& registry, SynthesizerService& synthesizer, std::function<bool()> cardShown);

} // namespace quillfen
