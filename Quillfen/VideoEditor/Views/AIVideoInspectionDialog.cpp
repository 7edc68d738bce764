/*
 * Asks the user whether a video may be inspected and turns the answer into a choice. The prompter
 * builds a box, runs it modally and reads the clicked button from it. Building and reading are
 * tied together by the buttons' object names, so a name changed in one has to change in the other.
 */
#include "Quillfen/VideoEditor/Views/AIVideoInspectionDialog.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace quillfen {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("AIVideoInspection", text);
}

} // namespace

void prepareAIVideoInspectionQuestion(QMessageBox& box, const std::string& reason)
{
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Zentrova"));
    box.setObjectName(QStringLiteral("aiVideoInspectionQuestion"));
    box.setText(localized(aiVideoInspectionQuestionText().c_str()));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(displayTextForAutoFormat(aiVideoInspectionInformativeText(reason)));
    // Both allowing buttons share the accept role, so the role cannot tell them apart; the object
    // names do.
    QPushButton* once = box.addButton(localized("Allow Once"), QMessageBox::AcceptRole);
    once->setObjectName(QStringLiteral("allowOnce"));
    QPushButton* always = box.addButton(localized("Always Allow Video Inspection"), QMessageBox::AcceptRole);
    always->setObjectName(QStringLiteral("alwaysAllow"));
    QPushButton* deny = box.addButton(localized("Don\u2019t Allow"), QMessageBox::RejectRole);
    deny->setObjectName(QStringLiteral("deny"));
    // Return allows once, never permanently, and Escape counts as a click on the refusing button.
    box.setDefaultButton(once);
    box.setEscapeButton(deny);
}

AIVideoInspectionChoice aiVideoInspectionChoice(const QMessageBox& box)
{
    // No clicked button, or one with another name, falls through to deny.
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked != nullptr && clicked->objectName() == QLatin1String("allowOnce"))
        return AIVideoInspectionChoice::allowOnce;
    if (clicked != nullptr && clicked->objectName() == QLatin1String("alwaysAllow"))
        return AIVideoInspectionChoice::alwaysAllow;
    return AIVideoInspectionChoice::deny;
}

AIVideoInspectionChoice AIVideoInspectionDialogPrompter::confirmVideoInspection(const std::string& reason)
{
    QMessageBox box;
    prepareAIVideoInspectionQuestion(box, reason);
    box.exec();
    return aiVideoInspectionChoice(box);
}

} // namespace quillfen
