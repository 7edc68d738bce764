/*
 * Connects the documents views to the dashboard through registered callbacks: one builds the card,
 * the others build the full page and answer for file drops. It also sets the hook that turns a PDF
 * into page images, which yields either a picture of each page or none at all.
 */
#include "Quillfen/Documents/Views/DocumentsRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Documents/Views/DesktopDocumentsModule.h"
#include "Quillfen/Documents/Views/DocumentPreviews.h"
#include "Quillfen/Documents/Views/DocumentsViewSupport.h"
#include "Quillfen/Documents/Views/FullDesktopDocumentsView.h"
#include "platform/Documents/DocumentBackend.h"

namespace quillfen {

namespace {

// The pages of a PDF drawn by the platform's document facility, scaled to `width` pixels.
std::vector<QImage> renderedPages(const std::string& path, int width)
{
    std::vector<QImage> pages;
    auto opened = DocumentBackend::system().openPdf(path);
    if (!opened) {
        return pages;
    }
    PdfDocument& document = *opened.value();
    for (int index = 0; index < document.pageCount(); ++index) {
        // Asked for at one and a half times the width and then scaled down smoothly, for finer
        // edges: a width of 200 is requested as 300.
        auto picture = document.renderPage(index, width * 3 / 2);
        if (!picture || picture.value().width <= 0 || picture.value().height <= 0) {
            // One page that cannot be drawn discards those already drawn, so the caller never gets
            // a document with pages left out.
            return {};
        }
        const RasterImage& raster = picture.value();
        // The image reads the raster's bytes in place, so `picture` has to live while it is in
        // use. The row length is given because the rows are packed: 101 pixels take 303 bytes,
        // where QImage would otherwise assume rows padded to 304.
        const QImage image(raster.rgb.data(), raster.width, raster.height, raster.width * 3, QImage::Format_RGB888);
        pages.push_back(image.scaledToWidth(width, Qt::SmoothTransformation));
    }
    return pages;
}

} // namespace

void registerDocumentsFullDesktopPage()
{
    documentPageImages = renderedPages;
    registerDesktopModuleContent(
        DesktopModule::documents, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            AppModel& model = context.model;
            return new DesktopDocumentsModule(
                model, model.documents(), context.expanded, false, context.palette, context.fontScale, parent);
        });
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage
        = [](AppModel& model, QWidget* parent) -> QWidget* { return new FullDesktopDocumentsView(model, parent); };
    // The busy state is tested again when the files are dropped, since work may have begun in
    // between.
    fullDesktop.acceptsFileDrop = [](AppModel& model) { return !model.documents().isBusy.peek(); };
    fullDesktop.onFileDrop = [](AppModel& model, const std::vector<std::string>& paths) {
        return fileDroppedDocuments(model.documents(), paths);
    };
    registerFullDesktopModuleContent(DesktopModule::documents, std::move(fullDesktop));
}

} // namespace quillfen
