/*
 * Builds the full-desktop page as a right-aligned exit button above an expanded editor module,
 * both working on the AppModel passed in.
 */
#include "Quillfen/ImageEditor/Views/FullDesktopImageEditorView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/ImageEditor/Views/DesktopImageEditorModule.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillfen {

FullDesktopImageEditorView::FullDesktopImageEditorView(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fullDesktopImageEditor"));
    auto* stack = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* exit = new QPushButton(QCoreApplication::translate("DesktopImageEditorModule", "Exit Dera Dovodov"), this);
    exit->setObjectName(QStringLiteral("exitFullDesktop"));
    // The guarded pointer becomes null when the model is destroyed, so a later click does nothing.
    QPointer<AppModel> weakModel(&model);
    connect(exit, &QPushButton::clicked, this, [weakModel] {
        if (weakModel) {
            weakModel->exitFullDesktopModule();
        }
    });
    row->addWidget(exit);
    stack->addLayout(row);
    // The stretch of 1 hands the spare height to the workspace, leaving the button row at its
    // natural height.
    stack->addWidget(new DesktopImageEditorModule(model, model.imageEditor(), true, std::nullopt, this), 1);
}

} // namespace quillfen
