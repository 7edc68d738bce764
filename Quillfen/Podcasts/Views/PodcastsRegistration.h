#pragma once

namespace quillfen {

// The podcast card, registered with the dashboard before it is built.
void registerPodcastCards();

} // namespace quillfen
