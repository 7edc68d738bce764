/*
 * Hands the dashboard the callbacks that build the image editor's card and full-desktop page and
 * that take dropped files; they capture nothing and get the AppModel on each call.
 */
#include "Quillfen/ImageEditor/Views/ImageEditorRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/ImageEditor/ImageEditorModel.h"
#include "Quillfen/ImageEditor/Views/DesktopImageEditorModule.h"
#include "Quillfen/ImageEditor/Views/FullDesktopImageEditorView.h"

namespace quillfen {

void registerImageEditorCards()
{
    // The card in a dashboard column; the expanded panel's body is the workspace.
    registerDesktopModuleContent(
        DesktopModule::imageEditor, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            AppModel& model = context.model;
            // The card also takes its expanded form while this module is the full-desktop one,
            // even if the context says otherwise.
            const bool expanded = context.expanded || model.fullDesktopModule.peek() == DesktopModule::imageEditor;
            return new DesktopImageEditorModule(model, model.imageEditor(), expanded, context.fontScale, parent);
        });
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage
        = [](AppModel& model, QWidget* parent) -> QWidget* { return new FullDesktopImageEditorView(model, parent); };
    fullDesktop.acceptsFileDrop = [](AppModel& model) { return !model.imageEditor().busy.peek(); };
    // The editor holds one image: of several dropped files only the first is opened.
    fullDesktop.onFileDrop = [](AppModel& model, const std::vector<std::string>& paths) {
        ImageEditorModel& editor = model.imageEditor();
        // Busy is tested again because it may have changed since acceptsFileDrop was asked. The
        // empty test protects front() below.
        if (editor.busy.peek() || paths.empty()) {
            return false;
        }
        // The outcome of the load is not looked at: true means the path was handed over, not that
        // an image opened.
        editor.load(paths.front(), false);
        return true;
    };
    registerFullDesktopModuleContent(DesktopModule::imageEditor, std::move(fullDesktop));
}

} // namespace quillfen
