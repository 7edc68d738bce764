#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorExportControl.h"

#include <QString>

namespace quillfen {

namespace {

// The Dera Dovodov menu's export items: sound alone when asked for, else the export control's flow at
// the item's resolution.
void exportVideo(AppModel& model, QWidget* parent, const QString& represented)
{
    exportVideoEditorProject(model.videoEditor(), parent, videoEditorExportResolutionFromRaw(represented.toStdString()),
        represented == QLatin1String("audio"));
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
