#pragma once

namespace quillfen {

// The X posts card, registered with the dashboard before it is built, and the X feed section of the
// Settings window.
void registerXFeedCards();

} // namespace quillfen
