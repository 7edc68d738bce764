/*
 * Puts the expanded editor workbench into a floating panel and keeps the editor's preview and
 * playback in step with where the editor is shown. The constructor hands the base class a
 * description of the panel, and the overridden hooks fill the panel, react to its showing or
 * hiding and take its drag events. The hooks read the model's flags with peek at the moment they
 * run, so nothing about visibility is stored here.
 */
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace quillfen {

DesktopVideoEditorPanelController::DesktopVideoEditorPanelController(const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.module = DesktopModule::videoEditor,
            .openFlag = &AppModel::videoEditorIsExpanded,
            .objectName = QStringLiteral("videoEditorPanel"),
            .windowTitle = videoEditorText("Zentrova media editor"),
            .initialSize = {initialWidth, initialHeight},
            .minimumSize = {minimumWidth, minimumHeight},
            .maximumSize = {maximumWidth, maximumHeight},
            .frameKey = videoEditorPanelFrameKey},
        parent)
{
}

void DesktopVideoEditorPanelController::buildContent(
    AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    // Added once and left in place: this root makes and removes the workbench by itself as the
    // model's flags change.
    layout.addWidget(new ExpandedVideoEditorRoot(model, &panel));
    // Files dragged from the file manager onto any part of the panel that takes no drop itself.
    panel.setAcceptDrops(true);
}

void DesktopVideoEditorPanelController::aboutToUpdate(bool shown)
{
    AppModel& model = *this->model();
    const bool onFullDesktop = model.fullDesktopModule.peek() == DesktopModule::videoEditor;
    // On the dashboard all three must hold: the dashboard is visible, the module is shown and the
    // editor is expanded. `shown` plays no part in this; it decides only the pause below.
    const bool expandedOnDashboard
        = dashboardIsVisible() && model.showsVideoEditorModule.peek() && model.videoEditorIsExpanded.peek();
    VideoEditorModel& editor = model.videoEditor();
    editor.setPreviewPresented(onFullDesktop || expandedOnDashboard);
    // On Dera Dovodov the same editor goes on playing in the page.
    if (!shown && !onFullDesktop)
        editor.pause();
}

void DesktopVideoEditorPanelController::tearingDown()
{
    // There may be no model at this point. The pause applies even while the editor is on Dera
    // Dovodov, unlike in aboutToUpdate; only the preview is spared there.
    if (AppModel* model = this->model()) {
        model->videoEditor().pause();
        if (model->fullDesktopModule.peek() != DesktopModule::videoEditor)
            model->videoEditor().setPreviewPresented(false);
    }
}

bool DesktopVideoEditorPanelController::panelEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!droppedFilePaths(drag->mimeData()).empty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        // A refused drag counts as handled too, so it is not processed further as an unknown
        // event.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::vector<std::string> paths = droppedFilePaths(drop->mimeData());
        if (paths.empty() || model() == nullptr) {
            drop->ignore();
            return true;
        }
        // The empty optional means that no target track is named.
        model()->videoEditor().importMedia(paths, std::nullopt);
        drop->acceptProposedAction();
        return true;
    }
    default:
        return false;
    }
}

} // namespace quillfen
