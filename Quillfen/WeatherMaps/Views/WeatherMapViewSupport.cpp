/*
 * Gives the weather maps their shared colours, fonts, glyphs, time texts and small painted parts,
 * and a two-sided zoom control. The free painting functions save and restore the painter, so the
 * caller's pen, brush and font survive them. The zoom control keeps its look as an image that
 * setStates discards and the next paintEvent redraws, while presses are forwarded to the owner's
 * callbacks.
 */
#include "Quillfen/WeatherMaps/Views/WeatherMapViewSupport.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTimeZone>

#include <cmath>
#include <map>

namespace quillfen {

QColor weatherInk(const QColor& colour, double opacity)
{
    QColor result = colour;
    // The opacity multiplies the alpha the colour already has: 0.5 of a colour at 0.6 gives 0.3.
    // The spinner relies on this when it fades an ink that is already faded.
    result.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return result;
}

// Sizes are rounded to whole pixels and kept at 1 or more, since QFont refuses a pixel size of
// zero. Size 8 at scale 1.3 is 10.4 and becomes 10.
QFont weatherFont(double size, double fontScale, QFont::Weight weight, bool monospacedDigits)
{
    QFont font;
    // Sizes are in points of the desktop's layout, one pixel each at scale 1 (as the cards' geometry).
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * fontScale))));
    font.setWeight(weight);
    // Qt 6.4 has no font features; the desktop's sans-serif faces (DejaVu, Noto) have tabular digits.
    (void)monospacedDigits;
    return font;
}

QString weatherSymbolGlyph(const QString& name)
{
    static const std::map<QString, QString> glyphs{
        {QStringLiteral("wind"), QStringLiteral("\u224B")},
        {QStringLiteral("wifi.slash"), QStringLiteral("\u2298")},
        {QStringLiteral("cloud.rain"), QStringLiteral("\u2614")},
        {QStringLiteral("map"), QStringLiteral("\u25A6")},
        {QStringLiteral("minus"), QStringLiteral("\u2212")},
        {QStringLiteral("plus"), QStringLiteral("+")},
    };
    const auto found = glyphs.find(name);
    // An unknown name yields a bullet, so a caller always has something to draw.
    return found == glyphs.end() ? QStringLiteral("\u2022") : found->second;
}

QDateTime weatherLocalDateTime(Date date)
{
    // Seconds become milliseconds by rounding, not truncation: 1.2346 s is 1235 ms.
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(date.unixTime() * 1000)), QTimeZone::systemTimeZone());
}

QString weatherClockText(Date date)
{
    const QDateTime time = weatherLocalDateTime(date);
    // The abbreviation is taken from this instant, so it follows daylight saving on that date and
    // not today's.
    return time.toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + time.timeZoneAbbreviation();
}

void paintWeatherSpinner(QPainter& painter, QPointF centre, double radius, const QColor& colour, double phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int spoke = 0; spoke < 12; ++spoke) {
        const double angle = spoke * M_PI / 6;
        // Zero is the brightest spoke and values near 1 the faintest. At phase 0.25, spoke 3 gives
        // fmod(12, 12) = 0 and full opacity, spoke 4 gives 1/12 and spoke 2 gives 11/12. The added
        // 12 keeps the dividend from going negative for phases up to 1.
        const double age = std::fmod(12 + spoke - phase * 12, 12.0) / 12;
        QPen pen(weatherInk(colour, 0.25 + 0.75 * (1 - age)), std::max(1.0, radius / 4), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // With y growing downwards, this points spoke 0 straight up and runs the others clockwise.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * radius * 0.45, centre + direction * radius);
    }
    painter.restore();
}

void paintWeatherMapCredit(QPainter& painter, QPointF origin, double fontScale)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = weatherFont(5, fontScale, QFont::Medium);
    painter.setFont(font);
    const QString text = QString::fromUtf8(weatherMapCreditText);
    const QFontMetricsF metrics(font);
    // The box rises from the origin: with a text height of 6 it covers the 8 pixels above
    // origin.y(). The 6 added to the width leaves 3 on each side of the text.
    const QRectF box(
        origin.x(), origin.y() - metrics.height() - 2, metrics.horizontalAdvance(text) + 6, metrics.height() + 2);
    painter.setPen(Qt::NoPen);
    // Its capsule dark enough under the white of its small type over any map.
    painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(smallSecondaryTextOpacity)));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

QSize weatherMapMinimumSize(QSize hint, const QWidget* layerButtons)
{
    return {layerButtons != nullptr ? layerButtons->sizeHint().width() : 0, hint.height()};
}

void paintWeatherPlaceholder(QPainter& painter, const QRectF& area, const DesktopDashboardPalette& palette,
    bool isLoading, const QString& message, double spinnerPhase)
{
    painter.save();
    painter.fillRect(area, weatherInk(palette.ink, 0.055));
    const QFont font = weatherFont(9, 1.0);
    const QFontMetricsF metrics(font);
    // A symbol slot of 16, a gap of 8 and the message are centred as one block. In an area 100
    // high with a message height of 12, the block is 36 high, starts at 32 and has its message at
    // 56.
    const double total = 16 + 8 + metrics.height();
    const QPointF top(area.center().x(), area.center().y() - total / 2);
    if (isLoading) {
        // The centre 8 below the top is the middle of the 16 slot, which the radius of 7 just
        // fits. The symbol's box, 20 high from 2 above the slot, has the same middle.
        paintWeatherSpinner(painter, top + QPointF(0, 8), 7, weatherInk(palette.ink, 0.6), spinnerPhase);
    } else {
        painter.setPen(weatherInk(palette.ink, secondaryTextOpacity));
        painter.setFont(weatherFont(13, 1.0));
        painter.drawText(QRectF(area.left(), top.y() - 2, area.width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
            weatherSymbolGlyph(QStringLiteral("cloud.rain")));
    }
    painter.setPen(weatherInk(palette.ink, secondaryTextOpacity));
    painter.setFont(font);
    painter.drawText(QRectF(area.left(), top.y() + 24, area.width(), metrics.height()), Qt::AlignHCenter, message);
    painter.restore();
}

WeatherZoomControl::WeatherZoomControl(
    const QString& zoomOutHelp, const QString& zoomInHelp, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_fontScale(fontScale)
{
    // The size is fixed because paintPicture and mousePressEvent use positions worked out for 43
    // by 18.
    setFixedSize(43, 18);
    setToolTip(zoomOutHelp + QStringLiteral(" / ") + zoomInHelp);
    setAccessibleName(zoomOutHelp + QStringLiteral(", ") + zoomInHelp);
    setCursor(Qt::PointingHandCursor);
}

void WeatherZoomControl::setStates(
    bool zoomOutEnabled, bool zoomInEnabled, bool outlined, bool zoomOutDimmed, bool zoomInDimmed)
{
    m_zoomOutEnabled = zoomOutEnabled;
    m_zoomInEnabled = zoomInEnabled;
    m_outlined = outlined;
    m_zoomOutDimmed = zoomOutDimmed;
    m_zoomInDimmed = zoomInDimmed;
    // Dropping the picture is what makes the new states visible; update() alone would draw the old
    // image again.
    m_picture = QImage();
    update();
}

void WeatherZoomControl::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    // A changed pixel ratio, as after a move to another screen, also calls for a new picture.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio) {
        // The image is in device pixels, 86 by 36 at ratio 2. Setting its ratio before painting
        // lets paintPicture work in widget coordinates, and the fill is needed because a new
        // QImage holds undefined pixels.
        m_picture = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        paintPicture(m_picture);
    }
    QPainter(this).drawImage(QPointF(0, 0), m_picture);
}

void WeatherZoomControl::paintPicture(QImage& picture) const
{
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 107));
    painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillRect(QRectF(21, (area.height() - 11) / 2, 0.5, 11), QColor(255, 255, 255, 61));
    painter.setFont(weatherFont(7, m_fontScale, QFont::Bold));
    // Dimming has its own flag, apart from the enabled flag that mousePressEvent checks.
    painter.setPen(QColor(255, 255, 255, m_zoomOutDimmed ? 77 : 230));
    painter.drawText(QRectF(0, 0, 21, 18), Qt::AlignCenter, weatherSymbolGlyph(QStringLiteral("minus")));
    painter.setPen(QColor(255, 255, 255, m_zoomInDimmed ? 77 : 230));
    painter.drawText(QRectF(21.5, 0, 21, 18), Qt::AlignCenter, weatherSymbolGlyph(QStringLiteral("plus")));
    if (m_outlined) {
        painter.setPen(QPen(QColor(255, 255, 255, 77), 0.5));
        painter.setBrush(Qt::NoBrush);
        // The inset of 0.25 is half the pen's width, which keeps the whole outline inside the
        // widget.
        painter.drawRoundedRect(area.adjusted(0.25, 0.25, -0.25, -0.25), area.height() / 2, area.height() / 2);
    }
}

void WeatherZoomControl::mousePressEvent(QMouseEvent* event)
{
    // 21.25 is the middle of the divider, which is 0.5 wide from x = 21. A press on the left half
    // never zooms in, even when zooming out is disabled.
    if (event->position().x() < 21.25) {
        if (m_zoomOutEnabled && onZoomOut) {
            onZoomOut();
        }
    } else if (m_zoomInEnabled && onZoomIn) {
        onZoomIn();
    }
}

} // namespace quillfen
