#pragma once

namespace quillfen {

// The image editor's Dera Dovodov page and the drops it takes, registered before the panel is built.
void registerImageEditorFullDesktopPage();

} // namespace quillfen
