#pragma once

namespace quillfen {

// The synthesizer's dashboard card and its Dera Dovodov page, registered with the dashboard before it is
// built.
void registerSynthesizerCards();

} // namespace quillfen
