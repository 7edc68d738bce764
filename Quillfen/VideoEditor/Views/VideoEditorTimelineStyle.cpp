#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace quillfen {

VideoEditorTimelineColors videoEditorTimelineColors(const AppModel& model)
{
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.get());
    const HalvaneThemeColor theme = model.halvaneThemeColor.get();
    return {palette.ink,
        QColor::fromRgbF(
            static_cast<float>(theme.red), static_cast<float>(theme.green), static_cast<float>(theme.blue)),
        palette.surface};
}

void followVideoEditorTimelineColors(
    const AppModel& model, QObject* context, const std::function<void(const VideoEditorTimelineColors&)>& apply)
{
    const auto follow = [&model, apply] { apply(videoEditorTimelineColors(model)); };
    follow();
    model.usesDarkDesktopAppearance.observe(context, follow);
    model.halvaneThemeColor.observe(context, follow);
}

QColor videoEditorOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

QFont videoEditorTimelineFont(double size, QFont::Weight weight, bool monospacedDigits)
{
    QFont font = monospacedDigits ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // Sizes are given in the points of a 96-dpi screen, where one point is one pixel.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

void paintVideoEditorLaneBackground(
    QPainter& painter, const QRectF& lane, double radius, const QColor& ink, const QRectF& exposed)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (!exposed.isEmpty() && exposed.left() >= lane.left() + radius && exposed.right() <= lane.right() - radius) {
        // Between the rounded ends the lane is a plain band.
        painter.setClipRect(lane);
        painter.fillRect(exposed.intersected(lane), videoEditorOpacity(ink, 0.035));
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(lane, radius, radius);
    painter.setClipPath(shape);
    painter.fillPath(shape, videoEditorOpacity(ink, 0.035));
}

bool videoEditorShiftHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool videoEditorAltHeld()
{
    return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
}

QString videoEditorClipPayload(const Uuid& clipID)
{
    return QString::fromLatin1(videoEditorClipPayloadPrefix) + QString::fromStdString(clipID.toString());
}

std::optional<Uuid> videoEditorClipFromPayload(const QString& text)
{
    const QString prefix = QString::fromLatin1(videoEditorClipPayloadPrefix);
    if (!text.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    return Uuid::fromString(text.mid(prefix.size()).toStdString());
}

} // namespace quillfen
