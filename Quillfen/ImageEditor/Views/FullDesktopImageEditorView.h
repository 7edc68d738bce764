#pragma once

#include <QWidget>

namespace quillfen {

class AppModel;

// The image editor on Dera Dovodov: a row with "Exit Dera Dovodov" at its end over the editor's
// workspace.
class FullDesktopImageEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit FullDesktopImageEditorView(AppModel& model, QWidget* parent = nullptr);
};

} // namespace quillfen
