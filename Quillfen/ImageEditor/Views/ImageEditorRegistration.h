#pragma once

namespace quillfen {

class ImageEditorModel;

// The image editor's card, the expanded panel's content, its Dera Dovodov page and the drops that page
// takes, registered before the dashboard is built.
void registerImageEditorCards();
// Points the editor's open and save panels at the desktop's file dialogs and its paste at the system
// clipboard.
void installImageEditorDesktopServices(ImageEditorModel& editor);

} // namespace quillfen
