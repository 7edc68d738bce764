#pragma once

namespace quillfen {

// The X posts card, registered with the dashboard before it is built.
void registerXFeedCards();

} // namespace quillfen
