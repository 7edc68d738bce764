#pragma once

namespace quillfen {

// The video editor's Dera Dovodov page and the drops it takes, registered before the panel is built.
void registerVideoEditorFullDesktopPage();

} // namespace quillfen
