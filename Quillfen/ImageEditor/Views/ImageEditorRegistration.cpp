#include "Quillfen/ImageEditor/Views/ImageEditorRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/ImageEditor/Views/FullDesktopImageEditorView.h"

namespace quillfen {

void registerImageEditorFullDesktopPage()
{
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage
        = [](AppModel& model, QWidget* parent) -> QWidget* { return new FullDesktopImageEditorView(model, parent); };
    fullDesktop.acceptsFileDrop = [](AppModel& model) { return !model.imageEditor().busy.peek(); };
    // The editor holds one image: of several dropped files only the first is opened.
    fullDesktop.onFileDrop = [](AppModel& model, const std::vector<std::string>& paths) {
        ImageEditorModel& editor = model.imageEditor();
        if (editor.busy.peek() || paths.empty()) {
            return false;
        }
        editor.load(paths.front());
        return true;
    };
    registerFullDesktopModuleContent(DesktopModule::imageEditor, std::move(fullDesktop));
}

} // namespace quillfen
