#include "Quillfen/ImageEditor/Views/FullDesktopImageEditorView.h"

#include "Quillfen/AppModel/AppModel.h"

#include <QCoreApplication>

namespace quillfen {

FullDesktopImageEditorView::FullDesktopImageEditorView(AppModel& model, QWidget* parent)
    : FullDesktopUnavailablePage(model, QCoreApplication::translate("FullDesktopImageEditorView", "Image Editor"),
        QStringLiteral("photo"),
        QCoreApplication::translate(
            "FullDesktopImageEditorView", "The image editor is not available on this build yet."),
        parent)
{
    setObjectName(QStringLiteral("fullDesktopImageEditor"));
    followMessage(model.imageEditor().error);
}

} // namespace quillfen
