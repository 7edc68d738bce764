#pragma once

#include <string>

namespace quillfen {

class SynthesizerService;

// The assistant's picture of the synthesizer: its sound and the factory sound it equals, its score draft
// and last performance, the hand-played loop studio, and what the music tools can and cannot do.
// Refreshes the studio status first. Main thread.
std::string synthesizerScopeText(SynthesizerService& synthesizer);

} // namespace quillfen
