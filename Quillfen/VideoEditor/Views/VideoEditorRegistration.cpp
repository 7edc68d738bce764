/*
 * Collects the editor's page and its file and export actions in one FullDesktopModuleContent and
 * registers it under DesktopModule::videoEditor. The lambdas capture nothing and get the AppModel
 * when they are called, so registering needs neither a model nor a window.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/VideoEditor/Views/DesktopVideoEditorModule.h"
#include "Quillfen/VideoEditor/Views/FullDesktopVideoEditorView.h"
#include "Quillfen/VideoEditor/Views/VideoEditorViewSupport.h"

namespace quillfen {

void registerVideoEditorFullDesktopPage()
{
    registerVideoEditorCard();
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage
        = [](AppModel& model, QWidget* parent) -> QWidget* { return new FullDesktopVideoEditorView(model, parent); };
    // Every dropped file goes to the project, in drag order, on a lane of its own.
    fullDesktop.acceptsFileDrop = [](AppModel&) { return true; };
    fullDesktop.onFileDrop = [](AppModel& model, const std::vector<std::string>& paths) {
        // A drop without paths reports false and leaves the project untouched; otherwise true says
        // that the paths were handed to the import.
        if (paths.empty()) {
            return false;
        }
        model.videoEditor().importMedia(paths, std::nullopt);
        return true;
    };
    fullDesktop.chooseFiles
        = [](AppModel& model, QWidget* parent) { chooseVideoEditorMedia(parent, model.videoEditor()); };
    fullDesktop.exportVideo = exportVideoEditorProject;
    registerFullDesktopModuleContent(DesktopModule::videoEditor, std::move(fullDesktop));
}

} // namespace quillfen
