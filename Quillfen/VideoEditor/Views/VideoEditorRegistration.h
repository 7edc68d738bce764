#pragma once

namespace quillfen {

// The media editor's dashboard card, its Dera Dovodov page and what that page takes (drops, the "Add
// Media…" and export items of its menu), registered before the dashboard and the panels are built.
void registerVideoEditorFullDesktopPage();

} // namespace quillfen
