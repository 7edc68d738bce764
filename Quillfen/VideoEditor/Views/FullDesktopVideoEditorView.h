#pragma once

#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"

#include <QPointer>
#include <QWidget>

namespace quillfen {

class AppModel;

// The media editor's Dera Dovodov page: a workbench of its own, fresh each time the page is made.
class FullDesktopVideoEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit FullDesktopVideoEditorView(AppModel& model, QWidget* parent = nullptr);

    VideoEditorWorkbench* workbench() const { return m_workbench; }

private:
    VideoEditorWorkbench* m_workbench = nullptr;
};

// The expanded panel's content: a workbench while the editor is expanded and no module is on Dera
// Dovodov, else nothing. Collapsing removes the workbench, so expanding again starts from fresh state.
class ExpandedVideoEditorRoot final : public QWidget {
    Q_OBJECT

public:
    explicit ExpandedVideoEditorRoot(AppModel& model, QWidget* parent = nullptr);

    VideoEditorWorkbench* workbench() const { return m_workbench; }

private:
    void follow();

    AppModel& m_model;
    QPointer<VideoEditorWorkbench> m_workbench;
};

} // namespace quillfen
