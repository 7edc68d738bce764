#pragma once

namespace quillfen {

// The documents' Dera Dovodov page and the drops it takes, registered before the panel is built.
void registerDocumentsFullDesktopPage();

} // namespace quillfen
