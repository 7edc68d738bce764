#include "Quillfen/Documents/Views/DocumentsRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Documents/Views/FullDesktopDocumentsView.h"

namespace quillfen {

namespace {

// The most documents one drop files.
constexpr std::size_t maximumDroppedDocuments = 8;

// Dropped documents are filed in drag order, as one operation; while one runs the drop is refused.
bool fileDroppedDocuments(DocumentsModel& documents, const std::vector<std::string>& paths)
{
    if (documents.isBusy.peek() || paths.empty()) {
        return false;
    }
    if (paths.size() > maximumDroppedDocuments) {
        documents.error = std::optional<std::string>("Drop up to eight documents at once.");
        return true;
    }
    documents.perform("Filing originals and extracting text locally — nothing sent",
        [&documents, paths](CancellationToken token) { return documents.importFiles(paths, token); });
    return true;
}

} // namespace

void registerDocumentsFullDesktopPage()
{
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
