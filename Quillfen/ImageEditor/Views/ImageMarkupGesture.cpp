/*
 * Turns a drag over the image into a crop or a mark: change() gathers points in the shared view
 * state, and end() empties them and passes the result to the editor model. Points are stored as
 * fractions of the displayed image, which makes them independent of zoom.
 */
#include "Quillfen/ImageEditor/Views/ImageMarkupGesture.h"

#include "Quillfen/ImageEditor/ImageEditorModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// Point (150, -10) on a 300 by 200 image becomes (0.5, 0). The tiny minimum avoids dividing by
// zero.
ImagePoint normalised(QPointF p, QSizeF size)
{
    const double w = std::max(size.width(), 1e-9);
    const double h = std::max(size.height(), 1e-9);
    return {std::clamp(p.x() / w, 0.0, 1.0), std::clamp(p.y() / h, 0.0, 1.0)};
}

} // namespace

// A box of 400 by 300 and an image of 800 by 400 give scales 0.5 and 0.75; the smaller wins, so
// zoom 1 shows 400 by 200.
QSizeF imageDisplaySize(QSizeF box, QSizeF image, double zoom)
{
    const double fitX = box.width() / std::max(image.width(), 1.0);
    const double fitY = image.height() >= 1 ? box.height() / image.height() : box.height();
    const double scale = std::min(fitX, fitY);
    return {scale * image.width() * zoom, scale * image.height() * zoom};
}

void ImageMarkupGesture::change(QPointF start, QPointF current, QSizeF size)
{
    if (!m_expanded || m_state.before || m_editor.busy.peek() || m_state.tool == QStringLiteral("View")) {
        return;
    }
    if (m_state.points.empty()) {
        m_state.points = {normalised(start, size)};
    }
    // Other tools need just the start and the latest position.
    if (m_state.tool != QStringLiteral("Pen")) {
        m_state.points = {m_state.points.front(), normalised(current, size)};
        return;
    }
    // The stroke in progress is not yet in the recipe, so its points are counted separately. Past
    // the limit, further movement is dropped.
    const int total = m_editor.recipe.peek().markPointCount();
    const int limit = std::min(maximumPenPoints, ImageEditRecipe::maximumMarkPoints - total);
    if (static_cast<int>(m_state.points.size()) < limit) {
        m_state.points.push_back(normalised(current, size));
    }
}

void ImageMarkupGesture::end()
{
    if (m_state.points.empty()) {
        return;
    }
    // Emptied before the checks below, so a refused drag leaves no points for the next one.
    const std::vector<ImagePoint> points = std::move(m_state.points);
    m_state.points.clear();
    if (m_state.before) {
        return;
    }
    const ImagePoint first = points.front();
    const ImagePoint last = points.back();
    if (m_state.tool == QStringLiteral("Crop")) {
        // Works for a drag in either direction: (0.7, 0.6) to (0.2, 0.9) gives origin (0.2, 0.6)
        // and size 0.5 by 0.3.
        const ImageRect selection{std::min(first.x, last.x), std::min(first.y, last.y), std::abs(first.x - last.x),
            std::abs(first.y - last.y)};
        // A click or tiny drag changes nothing and leaves Crop selected for another try.
        if (selection.width > minimumCrop && selection.height > minimumCrop) {
            m_editor.crop(selection);
            m_state.tool = QStringLiteral("View");
        }
        return;
    }
    if (m_state.tool == QStringLiteral("View")) {
        return;
    }
    const ImageEditRecipe& recipe = m_editor.recipe.peek();
    if (static_cast<int>(recipe.marks.size()) > ImageEditRecipe::maximumMarks - 1
        || recipe.markPointCount() + static_cast<int>(points.size()) > ImageEditRecipe::maximumMarkPoints) {
        m_editor.error = std::optional<std::string>(QCoreApplication::translate(
            "DesktopImageEditorModule", "Undo or clear markup before adding more annotations.")
                                                        .toStdString());
        return;
    }
    ImageMarkup mark;
    mark.kind = m_state.tool.toStdString();
    mark.points = points;
    mark.text = m_state.text.toStdString();
    const QColor rgb = m_state.ink.toRgb();
    if (rgb.isValid()) {
        mark.red = rgb.redF();
        mark.green = rgb.greenF();
        mark.blue = rgb.blueF();
    } else {
        mark.red = 1;
        mark.green = 0;
        mark.blue = 0;
    }
    mark.width = m_state.lineWidth;
    m_editor.addMark(mark);
}

} // namespace quillfen
