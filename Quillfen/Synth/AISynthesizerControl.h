#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Synth/SynthPerformance.h"
#include "core/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillfen {

class AIAppControlRegistry;
class SynthesizerService;

// A sequence of the score tool made playable: the events in seconds and the sound's instrument.
struct AISynthSequence {
    std::shared_ptr<const SynthPerformance> performance;
    SynthInstrument instrument = SynthInstrument::concertPiano;
    std::optional<std::string> title;
};

// Reads the notes ("beat", "duration", "note" as a number or a name such as "C4", "F#4", "Bb3",
// "velocity", "channel", "instrument"), the sustain pedal events, "bpm" and "instrument" of a
// play_sequence command into a performance.
Result<AISynthSequence, AIAppControlError> synthSequenceFromArguments(const AIJSONValue::Object& arguments);
// The MIDI note of a pitch name (middle C is C4, 60).
std::optional<int> midiNoteNamed(const std::string& name);

// The synthesizer's assistant commands (play_sequence: play and stop) and its read_app_data text.
// `cardShown` tells whether the synthesizer card is on screen, so that a performance switches the
// synthesizer off again afterwards only when it was not.
void registerSynthesizerAIControl(
    AIAppControlRegistry& registry, SynthesizerService& synthesizer, std::function<bool()> cardShown);

} // namespace quillfen
