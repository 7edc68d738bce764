/*
 * Turns the application model's theme and appearance into colours for the editor's views, and
 * paints the rounded background behind a widget.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorViewColors.h"

#include "Quillfen/AppModel/AppModel.h"

#include <QPainter>
#include <QWidget>

namespace quillfen {

QColor videoEditorThemeColor(const AppModel& model)
{
    const HalvaneThemeColor& theme = model.halvaneThemeColor.peek();
    return QColor::fromRgbF(
        static_cast<float>(theme.red), static_cast<float>(theme.green), static_cast<float>(theme.blue));
}

QColor videoEditorInk(const AppModel& model, double opacity)
{
    QColor color = model.usesDarkDesktopAppearance.peek() ? Qt::white : Qt::black;
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void paintRoundedBackdrop(QWidget& widget, const QColor& color, double radius)
{
    // Works only during the widget's paint event, and ends on return, so the caller must have no
    // other painter active on the widget.
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}

} // namespace quillfen
