#include "Quillfen/Synth/Views/SynthFileDialogs.h"
#include "Quillfen/Foundation/SettingsFolders.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QStringList>

namespace quillfen {

namespace {

QString localized(const std::string& text)
{
    return QCoreApplication::translate("SynthesizerService", text.c_str());
}

} // namespace

void configureSynthFileDialog(QFileDialog& dialog, const SynthFilePanel& panel)
{
    dialog.setObjectName(QStringLiteral("synthFilePanel"));
    dialog.setWindowTitle(localized(panel.title));
    if (panel.kind == SynthFilePanel::Kind::openFolder) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        return;
    }
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QString::fromStdString(userDocumentsFolder()));
    dialog.selectFile(QString::fromStdString(panel.defaultName));
    if (panel.allowedExtensions.empty())
        return;
    QStringList filters;
    for (const auto& extension : panel.allowedExtensions) {
        const QString lower = QString::fromStdString(extension).toLower();
        filters << QStringLiteral("%1 audio (*.%2)").arg(lower.toUpper(), lower);
    }
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(panel.allowedExtensions.front()));
}

std::optional<std::filesystem::path> SynthFileDialogs::run(const SynthFilePanel& panel)
{
    QFileDialog dialog;
    configureSynthFileDialog(dialog, panel);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace quillfen
