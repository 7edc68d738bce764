#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/ClipEditor/Views/AudioExportOptionsView.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPointer>

namespace quillfen {

namespace {

// The Dera Dovodov menu's export items: sound alone through the audio export panel (asked for, in
// audio mode, or without a video clip), else a movie at the item's resolution through a save panel.
void exportVideo(AppModel& model, QWidget* parent, const QString& represented)
{
    VideoEditorModel& editor = model.videoEditor();
    QPointer<AppModel> weakModel(&model);
    if (represented == QLatin1String("audio") || editor.isAudioMode.peek() || editor.videoClips().empty()) {
        presentAudioExportPanel(parent, [weakModel](const std::string& path, std::optional<MP3ExportSettings> mp3) {
            if (weakModel)
                weakModel->videoEditor().exportProject(path, VideoEditorExportResolution::fullHD, true, std::move(mp3));
        });
        return;
    }
    const VideoEditorExportResolution resolution
        = videoEditorExportResolutionFromRaw(represented.toStdString()).value_or(VideoEditorExportResolution::fullHD);
    QFileDialog panel(parent, QCoreApplication::translate("VideoEditorRegistration", "Export"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(QCoreApplication::translate("VideoEditorRegistration", "MPEG-4 movie (*.mp4)"));
    panel.setDefaultSuffix(QStringLiteral("mp4"));
    panel.selectFile(QStringLiteral("Zentrova-Edit.mp4"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty() || !weakModel)
        return;
    weakModel->videoEditor().exportProject(panel.selectedFiles().front().toStdString(), resolution, false);
}

} // namespace

void registerVideoEditorFullDesktopPage()
{
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage
        = [](AppModel& model, QWidget* parent) -> QWidget* { return new FullDesktopVideoEditorView(model, parent); };
    // Every dropped file goes to the project, in drag order, on a lane of its own.
    fullDesktop.acceptsFileDrop = [](AppModel&) { return true; };
    fullDesktop.onFileDrop = [](AppModel& model, const std::vector<std::string>& paths) {
        if (paths.empty()) {
            return false;
        }
        model.videoEditor().importMedia(paths, std::nullopt);
        return true;
    };
    fullDesktop.exportVideo = exportVideo;
    registerFullDesktopModuleContent(DesktopModule::videoEditor, std::move(fullDesktop));
}

} // namespace quillfen
