#include "Quillfen/Documents/Views/DocumentsRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Documents/Views/FullDesktopDocumentsView.h"

namespace quillfen {

void registerDocumentsFullDesktopPage()
{
    registerDesktopModuleContent(
        DesktopModule::documents, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            AppModel& model = context.model;
            return new DesktopDocumentsModule(
                model, model.documents(), context.expanded, false, context.palette, parent);
        });
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage
        = [](AppModel& model, QWidget* parent) -> QWidget* { return new FullDesktopDocumentsView(model, parent); };
    fullDesktop.acceptsFileDrop = [](AppModel& model) { return !model.documents().isBusy.peek(); };
    fullDesktop.onFileDrop = [](AppModel& model, const std::vector<std::string>& paths) {
        return fileDroppedDocuments(model.documents(), paths);
    };
    registerFullDesktopModuleContent(DesktopModule::documents, std::move(fullDesktop));
}

} // namespace quillfen
