#pragma once

#include "Quillfen/AIWorkspace/AIJSONValue.h"

namespace quillfen {

// The JSON-Schema parameters of the assistant's score tool (play_halvane_synth_sequence). Built anew
// on every call.
AIJSONValue synthSequenceToolParameters();

} // namespace quillfen
