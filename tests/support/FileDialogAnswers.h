#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace quillfen::testing {

// What the next file dialog showed: its title, the file it proposed, the caption of its folder list and
// the texts of its labels.
struct ShownFileDialog {
    QString title;
    QString proposed;
    QString lookIn;
    QStringList labels;
};

// Answers the next modal file chooser or save panel as a user would: with `path` when one is given,
// else by dismissing it. `shown`, when given, receives what the dialog showed and must outlive it.
inline void answerNextFileDialog(const QString& path, ShownFileDialog* shown = nullptr)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, shown] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            if (shown) {
                shown->title = dialog->windowTitle();
                const QStringList files = dialog->selectedFiles();
                shown->proposed = files.isEmpty() ? QString() : QFileInfo(files.front()).fileName();
                shown->lookIn = dialog->labelText(QFileDialog::LookIn);
                for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                    shown->labels.push_back(label->text());
                }
            }
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                const QFileInfo file(path);
                dialog->setDirectory(file.absolutePath());
                dialog->selectFile(file.fileName());
                static_cast<QDialog*>(dialog)->accept();
            }
            poll->deleteLater();
        }
    });
    poll->start(10);
}

} // namespace quillfen::testing
