#pragma once

namespace quillfen {

// Registers the assistant chat card's content with the dashboard. The program calls it once, before
// any dashboard is built.
void registerAIChatWindowCards();

} // namespace quillfen
