#pragma once

#include "Quillfen/Dashboard/Views/FullDesktopUnavailablePage.h"

namespace quillfen {

// The video editor's page of Dera Dovodov: the editor's message, the preview's viewer and the line that
// says the rest of the media editor is not available on this build.
class FullDesktopVideoEditorView final : public FullDesktopUnavailablePage {
    Q_OBJECT

public:
    explicit FullDesktopVideoEditorView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace quillfen
