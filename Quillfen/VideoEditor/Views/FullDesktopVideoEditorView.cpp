#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorPreviewView.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>

namespace quillfen {

FullDesktopVideoEditorView::FullDesktopVideoEditorView(AppModel& model, QWidget* parent)
    : FullDesktopUnavailablePage(model, QCoreApplication::translate("FullDesktopVideoEditorView", "Media Editor"),
        QStringLiteral("movieclapper"),
        QCoreApplication::translate(
            "FullDesktopVideoEditorView", "The media editor's timeline and tools are not available on this build yet."),
        parent)
{
    setObjectName(QStringLiteral("fullDesktopVideoEditor"));
    followMessage(model.videoEditor().feedback);

    // The viewer shows the open project's preview above the line.
    auto* viewer = new VideoEditorPreviewView(this);
    viewer->setObjectName(QStringLiteral("videoEditorViewer"));
    viewer->follow(model.videoEditorPreviewFrames);
    auto* column = qobject_cast<QBoxLayout*>(layout());
    auto* line = findChild<QLabel*>(QStringLiteral("fullDesktopUnavailable"));
    if (column && line)
        column->insertWidget(std::max(column->indexOf(line) - 1, 0), viewer, 8);
}

} // namespace quillfen
