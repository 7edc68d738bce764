#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"

#include <string>
#include <vector>

namespace quillfen {

// The engine's instrument identifiers, in the synthesizer's declaration order.
const std::vector<std::string>& synthInstrumentIdentifiers();

// The JSON-Schema parameters of the assistant's score tool (play_halvane_synth_sequence). Built anew
// on every call.
AIJSONValue synthSequenceToolParameters();

} // namespace quillfen
