/*
 * Puts a request for a media file to the user in two separate modal steps: a message box that
 * settles the kind of access, and a file dialog whose selection is returned as a resolved path.
 * Neither step calls the other or keeps state, so their order and the use of the answers are up to
 * the caller. Backing out of them yields deny or an empty optional.
 */
#include "Quillfen/AIChatWindow/Views/AIMediaAccessDialogs.h"
#include "Quillfen/Foundation/DisplayText.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace quillfen {

namespace {

constexpr qsizetype reasonLimit = 500;

QString localized(const char* text)
{
    return QCoreApplication::translate("AIMediaAccess", text);
}

} // namespace

QString aiMediaAccessQuestionText()
{
    return localized("Allow Zentrova AI to choose a media file?");
}

QString aiMediaAccessInformativeText(const std::string& reason)
{
    const QString text = QString::fromStdString(reason);
    // Whole characters: a surrogate pair is never cut in two.
    qsizetype end = 0;
    // Here end counts UTF-16 units and characters counts whole characters: 500 emoji of two units
    // each stop at end 1000, while a reason of three letters stops at 3. A high surrogate that is
    // the very last unit counts as one, so end cannot pass the size.
    qsizetype characters = 0;
    while (end < text.size() && characters < reasonLimit) {
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        ++characters;
    }
    return text.left(end)
        + QStringLiteral("\n\nAllow Once grants access only to the file you select and Zentrova will ask again for "
                         "the next import. Always Allow remembers access to the selected folder. Zentrova AI never "
                         "receives the filesystem path.");
}

AIMediaAccessChoice AIMediaAccessDialogPrompter::confirmMediaAccess(const std::string& reason)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zentrova"), aiMediaAccessQuestionText());
    box.setObjectName(QStringLiteral("aiMediaAccessQuestion"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(displayTextForAutoFormat(aiMediaAccessInformativeText(reason)));
    QPushButton* once = box.addButton(localized("Allow Once"), QMessageBox::AcceptRole);
    QPushButton* always = box.addButton(localized("Always Allow Folder"), QMessageBox::AcceptRole);
    QPushButton* deny = box.addButton(localized("Don\u2019t Allow"), QMessageBox::RejectRole);
    // Enter grants the narrower access, while Escape or closing the box counts as a refusal.
    box.setDefaultButton(once);
    box.setEscapeButton(deny);
    box.exec();
    // Both allowing buttons share the accept role, so only the clicked button itself tells them
    // apart. Whatever is neither of them ends as deny.
    if (box.clickedButton() == once) {
        return AIMediaAccessChoice::allowOnce;
    }
    if (box.clickedButton() == always) {
        return AIMediaAccessChoice::alwaysAllowFolder;
    }
    return AIMediaAccessChoice::deny;
}

// The dialog has no parent, so the returned pointer is its sole owner; the message label belongs
// to the dialog and goes with it.
std::unique_ptr<QFileDialog> makeAIMediaFileDialog(const AIMediaFilePanel& panel)
{
    auto made = std::make_unique<QFileDialog>(nullptr, localized(panel.title.c_str()));
    QFileDialog& dialog = *made;
    dialog.setObjectName(QStringLiteral("aiMediaFilePanel"));
    // The desktop's own dialog has no place for the instruction: Qt's dialog shows it above the buttons.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, localized(panel.prompt.c_str()));
    auto* message = new QLabel(localized(panel.message.c_str()), &dialog);
    message->setTextFormat(Qt::PlainText);
    message->setObjectName(QStringLiteral("aiMediaFilePanelMessage"));
    message->setWordWrap(true);
    QFont emphasised = message->font();
    emphasised.setBold(true);
    message->setFont(emphasised);
    // Qt's own dialog lays itself out in a grid. Rows count from zero, so rowCount is the first
    // free one: with 4 rows and 3 columns the message goes to row 4 and spans all three.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    } else if (dialog.layout() != nullptr) {
        dialog.layout()->addWidget(message);
    }
    dialog.setNameFilter(panel.midiScore
            ? localized("Standard MIDI files (*.mid *.midi *.kar *.smf)")
            // The files the video editor's own import offers.
            : localized("Video, audio and image files (*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.mpg *.mpeg *.mp3 *.m4a "
                        "*.aac *.wav *.wave *.aif *.aiff *.caf *.flac *.ogg *.oga *.opus *.png *.jpg *.jpeg *.gif "
                        "*.heic *.heif *.avif *.tif *.tiff *.bmp *.webp)"));
    if (panel.startDirectory) {
        dialog.setDirectory(QString::fromStdString(panel.startDirectory->string()));
    }
    return made;
}

std::optional<std::filesystem::path> AIMediaAccessDialogPrompter::chooseMediaFile(const AIMediaFilePanel& panel)
{
    const std::unique_ptr<QFileDialog> made = makeAIMediaFileDialog(panel);
    QFileDialog& dialog = *made;
    // Cancelling gives no path, and neither does an accepted dialog without a selection, so
    // constFirst below has an element to read.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Links are followed to the file itself.
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    const QString target = chosen.canonicalFilePath();
    // The canonical path is empty when the file does not exist, for example when a link's target
    // is gone or the file was deleted after it was chosen; that is answered like a cancel.
    if (target.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(target.toStdString());
}

} // namespace quillfen
