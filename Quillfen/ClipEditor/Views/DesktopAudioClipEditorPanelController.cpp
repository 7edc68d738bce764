/*
 * Describes the audio clip editor's panel to the shared module panel controller and fills that
 * panel with a single widget.
 */
#include "Quillfen/ClipEditor/Views/DesktopAudioClipEditorPanelController.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/AudioClipTimelineEditorView.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace quillfen {

// These designated initialisers must keep the order in which their struct declares its members,
// since C++ rejects any other.
DesktopAudioClipEditorPanelController::DesktopAudioClipEditorPanelController(
    const ScreenProvider& screens, QObject* parent)
    : DesktopModulePanelController(screens,
        {.module = DesktopModule::audioClipEditor,
            .openFlag = &AppModel::audioClipEditorIsExpanded,
            .objectName = QStringLiteral("audioClipEditorPanel"),
            .windowTitle = QCoreApplication::translate("AudioClipEditor", "Zentrova audio clip editor"),
            .initialSize = {initialWidth, initialHeight},
            .minimumSize = {minimumWidth, minimumHeight},
            .maximumSize = {maximumWidth, maximumHeight},
            .frameKey = audioClipEditorPanelFrameKey},
        parent)
{
}

void DesktopAudioClipEditorPanelController::buildContent(
    AppModel& model, TopEdgeMovableDesktopPanel& panel, QVBoxLayout& layout)
{
    // The panel is the root's Qt parent and deletes it, so no pointer is kept here.
    layout.addWidget(new ExpandedAudioClipEditorRoot(model, &panel));
}

} // namespace quillfen
