/*
 * Supplies the drawing helpers and small conversions that the timeline's views share. Colours are
 * computed from the application model and pushed to a view's callback at once and again on
 * changes. Rounded rectangles are drawn either directly as paths or, where the painter merely
 * shifts them, from a picture cache shared by all callers in the process. The lane background
 * leaves its clip set on the painter for the drawing that follows, so it has to be painted before
 * the lane's contents. Clip ids are turned into drag text and back by a matching pair of
 * functions.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineStyle.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <tuple>

namespace quillfen {

VideoEditorTimelineColors videoEditorTimelineColors(const AppModel& model)
{
    const auto& palette = DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.get());
    const HalvaneThemeColor theme = model.halvaneThemeColor.get();
    // The order follows the struct's fields: ink, accent, surface. The three-argument fromRgbF
    // leaves alpha at its default of 1, which is what makes the accent opaque.
    return {palette.ink,
        QColor::fromRgbF(
            static_cast<float>(theme.red), static_cast<float>(theme.green), static_cast<float>(theme.blue)),
        palette.surface};
}

QColor videoEditorLegibleAccent(const VideoEditorTimelineColors& colors)
{
    // Just ink and surface are carried over; the rest of the palette keeps its default values.
    DesktopDashboardPalette palette;
    palette.ink = colors.ink;
    palette.surface = colors.surface;
    return legibleCardShade(colors.accent, palette);
}

void followVideoEditorTimelineColors(
    const AppModel& model, QObject* context, const std::function<void(const VideoEditorTimelineColors&)>& apply)
{
    // `apply` is copied, as the observers outlive this call, but the model is held by reference
    // and must exist as long as they can fire. Whichever value changes, the full set of colours is
    // computed again.
    const auto follow = [&model, apply] { apply(videoEditorTimelineColors(model)); };
    follow();
    model.usesDarkDesktopAppearance.observe(context, follow);
    model.halvaneThemeColor.observe(context, follow);
}

QColor videoEditorOpacity(QColor colour, double opacity)
{
    return withOpacity(colour, opacity);
}

QString videoEditorThinScrollBarStyle(const QColor& ink, const QString& selector)
{
    const QColor handle = videoEditorOpacity(ink, 0.3);
    // Each arg() fills all occurrences of the lowest marker left, so one selector serves every %1
    // and the rest must follow as red, green, blue, alpha. The radius of 3 is half the 6-pixel
    // width, which rounds the handle's ends fully; the minimum height keeps it large enough to
    // grab in long content.
    return QStringLiteral("%1:vertical { width: 6px; background: transparent; margin: 0; } "
                          "%1::handle:vertical { background: rgba(%2, %3, %4, %5); border-radius: 3px; "
                          "min-height: 24px; } "
                          "%1::add-line:vertical, %1::sub-line:vertical { height: 0px; } "
                          "%1::add-page:vertical, %1::sub-page:vertical { background: transparent; }")
        .arg(selector)
        .arg(handle.red())
        .arg(handle.green())
        .arg(handle.blue())
        .arg(handle.alpha());
}

QFont videoEditorTimelineFont(double size, QFont::Weight weight, bool monospacedDigits)
{
    // The fixed-pitch system font gives letters as well as digits one width, so numbers do not
    // shift as they change.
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
    // The short way needs an exposed part clear of both rounded ends. For a lane from 0 to 1000
    // with radius 8, 100 to 300 qualifies, while 0 to 50 touches a corner and takes the path. The
    // default empty rectangle also takes the path.
    if (!exposed.isEmpty() && exposed.left() >= lane.left() + radius && exposed.right() <= lane.right() - radius) {
        // Between the rounded ends the lane is a plain band.
        painter.setClipRect(lane);
        painter.fillRect(exposed.intersected(lane), videoEditorOpacity(ink, 0.035));
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(lane, radius, radius);
    // This replaces any clip the painter had and stays in force after returning, so a caller that
    // needs the earlier clip must save and restore the painter around the lane.
    painter.setClipPath(shape);
    painter.fillPath(shape, videoEditorOpacity(ink, 0.035));
}

namespace {

void paintRoundedRectDirectly(
    QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QPen& outline)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    if (fill.alpha() > 0)
        painter.fillPath(shape, fill);
    // The stroke is centred on the shape's edge, so half its width lies outside the rectangle.
    // Saving and restoring keeps the caller's pen and brush unchanged.
    if (outline.style() != Qt::NoPen) {
        painter.save();
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        painter.restore();
    }
}

// The pictures of shapes drawn lately, by size, offset within a pixel (both in 64ths), radius and colours;
// emptied whole when they come to hold more than 8 MiB.
class RoundedRectPictures {
public:
    using Key = std::tuple<long long, long long, int, int, double, QRgb, QRgb, double>;

    // The returned reference lasts until a later call empties the map, so it should be drawn at
    // once and not kept. Adding to a std::map by itself does not move the other pictures.
    const QImage& picture(
        const Key& key, const QRectF& local, double radius, const QColor& fill, const QPen& outline, const QSize& size)
    {
        if (auto found = m_pictures.find(key); found != m_pictures.end())
            return found->second;
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedRectDirectly(painter, local, radius, fill, outline);
        painter.end();
        const auto bytes = static_cast<std::size_t>(image.sizeInBytes());
        // Emptying comes before inserting, so the new picture survives. At 1002 × 42 pixels and 4
        // bytes each a picture takes 168,336 bytes, so 49 fit and the fiftieth clears them. One
        // larger than the limit is still stored, and the next miss empties the map again.
        if (m_bytes + bytes > byteLimit) {
            m_pictures.clear();
            m_bytes = 0;
        }
        m_bytes += bytes;
        return m_pictures.emplace(key, std::move(image)).first->second;
    }

private:
    static constexpr std::size_t byteLimit = 8 * 1024 * 1024;
    std::map<Key, QImage> m_pictures;
    std::size_t m_bytes = 0;
};

long long sixtyFourths(double value)
{
    // Rounding makes nearly equal sizes share a key: 10.01 and 10.015 both give 641, so they use
    // one picture.
    return std::llround(value * 64);
}

} // namespace

void paintVideoEditorRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill)
{
    paintVideoEditorRoundedRect(painter, rect, radius, fill, QPen(Qt::NoPen));
}

void paintVideoEditorRoundedRect(
    QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QPen& outline)
{
    const QTransform device = painter.deviceTransform();
    // The key records a pen's colour and width but not its dashes or brush pattern, so pens that
    // have these are kept away from the cache.
    const bool outlined = outline.style() != Qt::NoPen;
    // The picture stands for the shape only where the painter just moves it, with a plain pen and
    // antialiasing on; anything else is drawn as a path.
    const bool plainPen = !outlined
        || (outline.style() == Qt::SolidLine && outline.brush().style() == Qt::SolidPattern && !outline.isCosmetic());
    if (device.type() > QTransform::TxTranslate || !plainPen || !painter.testRenderHint(QPainter::Antialiasing)
        || !rect.isValid() || rect.width() > 4096 || rect.height() > 4096) {
        paintRoundedRectDirectly(painter, rect, radius, fill, outline);
        return;
    }
    const QRectF placed = rect.translated(device.dx(), device.dy());
    // The margin leaves room for the outer half of the stroke plus a pixel for antialiasing: a pen
    // 3 wide gives 2 + 1 = 3.
    const double margin = outlined ? std::ceil(outline.widthF() / 2) + 1 : 1;
    // The origin lies on a whole device pixel, and the fraction stays in `local`. A 100 × 20 shape
    // without outline placed at (10.25, 5) gives origin (9, 4), local position (1.25, 1) and a
    // picture of 103 × 22.
    const QPointF origin(std::floor(placed.left()) - margin, std::floor(placed.top()) - margin);
    const QRectF local(placed.topLeft() - origin, placed.size());
    const QSize size(
        static_cast<int>(std::ceil(local.right() + margin)), static_cast<int>(std::ceil(local.bottom() + margin)));
    const RoundedRectPictures::Key key{sixtyFourths(placed.width()), sixtyFourths(placed.height()),
        static_cast<int>(sixtyFourths(local.left())), static_cast<int>(sixtyFourths(local.top())), radius, fill.rgba(),
        outlined ? outline.color().rgba() : 0, outlined ? outline.widthF() : 0};
    static RoundedRectPictures pictures;
    const QImage& picture = pictures.picture(key, local, radius, fill, outline, size);
    // The painter adds its translation again, so it is taken off here; the picture then lands on
    // whole device pixels and is not resampled.
    painter.drawImage(origin - QPointF(device.dx(), device.dy()), picture);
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
    // The prefix must match in case too. What follows it is left to Uuid::fromString to interpret.
    if (!text.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    return Uuid::fromString(text.mid(prefix.size()).toStdString());
}

} // namespace quillfen
