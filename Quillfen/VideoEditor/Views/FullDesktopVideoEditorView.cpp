#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"

#include "Quillfen/AppModel/AppModel.h"

#include <QCoreApplication>

namespace quillfen {

FullDesktopVideoEditorView::FullDesktopVideoEditorView(AppModel& model, QWidget* parent)
    : FullDesktopUnavailablePage(model, QCoreApplication::translate("FullDesktopVideoEditorView", "Media Editor"),
        QStringLiteral("movieclapper"),
        QCoreApplication::translate(
            "FullDesktopVideoEditorView", "The media editor is not available on this build yet."),
        parent)
{
    setObjectName(QStringLiteral("fullDesktopVideoEditor"));
    followMessage(model.videoEditor().feedback);
}

} // namespace quillfen
