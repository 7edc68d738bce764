#pragma once

#include "Quillfen/Dashboard/Views/FullDesktopUnavailablePage.h"

namespace quillfen {

// The image editor's page of Dera Dovodov: the editor's message over the line that says the image
// editor is not available on this build.
class FullDesktopImageEditorView final : public FullDesktopUnavailablePage {
    Q_OBJECT

public:
    explicit FullDesktopImageEditorView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace quillfen
