/*
 * Provides two hosts for the editor workbench: one holds it for its whole life, the other makes
 * and deletes it as the model changes. The second observes two model values and compares what they
 * ask for with whether a workbench exists, so repeated notifications change nothing.
 */
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/VideoEditor/Views/VideoEditorWorkbench.h"

#include <QVBoxLayout>

namespace quillfen {

FullDesktopVideoEditorView::FullDesktopVideoEditorView(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fullDesktopVideoEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_workbench = new VideoEditorWorkbench(model, true, this);
    layout->addWidget(m_workbench);
}

ExpandedVideoEditorRoot::ExpandedVideoEditorRoot(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("expandedVideoEditorRoot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto onChange = [this] { follow(); };
    model.videoEditorIsExpanded.observe(this, onChange);
    model.fullDesktopModule.observe(this, onChange);
    follow();
}

void ExpandedVideoEditorRoot::follow()
{
    // Any module on Dera Dovodov takes the workbench away here, not just the media editor.
    const bool shows = m_model.videoEditorIsExpanded.peek() && !m_model.fullDesktopModule.peek();
    if (shows && !m_workbench) {
        m_workbench = new VideoEditorWorkbench(m_model, false, this);
        layout()->addWidget(m_workbench);
    } else if (!shows && m_workbench) {
        // Deleting the widget also takes it out of the layout and clears the QPointer, so a later
        // call sees none and can make a new one.
        delete m_workbench.data();
    }
}

} // namespace quillfen
