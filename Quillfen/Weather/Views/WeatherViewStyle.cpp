/*
 * Gives the weather views their common look: scaled fonts, translated texts, coloured labels, a
 * status row and symbols drawn as vector shapes. paintWeatherSymbol() fits a square into the box,
 * sets up the pen and chooses the drawing by name, leaving clouds, suns, moons and drops to local
 * helpers. Those helpers draw their outlines with the pen they find, so the pen has to be set
 * before they are called. WeatherSymbolView repaints through that function, and weatherStatusRow()
 * puts such a view next to a label.
 */
#include "Quillfen/Weather/Views/WeatherViewStyle.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

// Rounds the scaled size to whole pixels: 11 at a scale of 1.25 is 13.75 and becomes 14. The lower
// bound of 1 is there because QFont does not accept a pixel size of zero or less.
QFont weatherFont(double size, QFont::Weight weight, double fontScale, bool monospacedDigits)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * fontScale))));
    font.setWeight(weight);
    // The system fonts' digits are of one width already (Qt 6.4 has no switch for the figure style).
    (void)monospacedDigits;
    return font;
}

// The English text is itself the lookup key, so rewording it at a call site loses its translation;
// without a match Qt returns the English text.
QString weatherText(const char* english)
{
    return QCoreApplication::translate("Localizable", english);
}

namespace {

void paintCloud(QPainter& painter, const QRectF& r, bool filled, const QColor& color)
{
    QPainterPath cloud;
    const double w = r.width();
    const double h = r.height();
    cloud.addEllipse(QRectF(r.left() + w * 0.05, r.top() + h * 0.35, w * 0.4, h * 0.4));
    cloud.addEllipse(QRectF(r.left() + w * 0.25, r.top() + h * 0.15, w * 0.45, h * 0.5));
    cloud.addEllipse(QRectF(r.left() + w * 0.5, r.top() + h * 0.32, w * 0.42, h * 0.42));
    cloud.addRoundedRect(QRectF(r.left() + w * 0.15, r.top() + h * 0.5, w * 0.65, h * 0.25), h * 0.1, h * 0.1);
    // Merges the three ellipses and the base into one outline; otherwise the unfilled cloud would
    // show the lines where they overlap. That outline uses the painter's own pen and brush, and
    // color matters just for the filled form.
    cloud = cloud.simplified();
    if (filled) {
        painter.fillPath(cloud, color);
    } else {
        painter.drawPath(cloud);
    }
}

// The eight rays stand 45 degrees apart and run from 1.45 to 2 radii. In a square of 100 the disc
// has a radius of 22 and the rays reach from 31.9 to 44, inside the half side of 50. Outline and
// rays take the current pen; color is for the filled disc.
void paintSun(QPainter& painter, const QRectF& r, bool filled, const QColor& color)
{
    const QPointF c = r.center();
    const double radius = std::min(r.width(), r.height()) * 0.22;
    painter.save();
    painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
    painter.drawEllipse(c, radius, radius);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        painter.drawLine(QPointF(c.x() + std::cos(a) * radius * 1.45, c.y() + std::sin(a) * radius * 1.45),
            QPointF(c.x() + std::cos(a) * radius * 2.0, c.y() + std::sin(a) * radius * 2.0));
    }
    painter.restore();
}

// Cuts a crescent out of a disc by subtracting a copy of it moved right and up (y grows
// downwards). It is filled in every case, so a moon looks the same with and without ".fill".
void paintMoon(QPainter& painter, const QRectF& r, const QColor& color)
{
    QPainterPath moon;
    const double d = std::min(r.width(), r.height()) * 0.7;
    const QRectF disc(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    moon.addEllipse(disc);
    QPainterPath bite;
    bite.addEllipse(disc.translated(d * 0.35, -d * 0.2));
    painter.fillPath(moon.subtracted(bite), color);
}

// Spaces the drops by a fifth of the width from 0.3 on: two stand at 0.3 and 0.5, a third at 0.7.
// Only the pen's colour is replaced, so the line width chosen by the caller stays. Snow is drawn
// as dots, rain as strokes slanting down to the left.
void paintDrops(QPainter& painter, const QRectF& r, int count, const QColor& color, bool snow)
{
    painter.save();
    QPen pen = painter.pen();
    pen.setColor(color);
    painter.setPen(pen);
    for (int i = 0; i < count; ++i) {
        const double x = r.left() + r.width() * (0.3 + 0.2 * i);
        const double top = r.top() + r.height() * 0.8;
        if (snow) {
            painter.setBrush(color);
            painter.drawEllipse(QPointF(x, top + r.height() * 0.08), r.width() * 0.04, r.width() * 0.04);
        } else {
            painter.drawLine(QPointF(x, top), QPointF(x - r.width() * 0.06, top + r.height() * 0.16));
        }
    }
    painter.restore();
}

} // namespace

void paintWeatherSymbol(
    QPainter& painter, const QString& name, const QRectF& box, const QColor& color, const QColor& accent)
{
    const double side = std::min(box.width(), box.height());
    // The largest square centred in the box: a box of 30 by 20 gives a side of 20 that starts 5
    // from the left. The shapes below are fractions of this side, so they keep their proportions.
    const QRectF r(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const bool filled = name.endsWith(QLatin1String(".fill"));
    // The default accent is an invalid QColor, which makes drops and bolt take the main colour.
    const QColor second = accent.isValid() ? accent : color;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line is 8% of the side but at least 1 wide: a side of 25 gives 2, a side of 10 would
    // give 0.8 and gets 1.
    painter.setPen(QPen(color, std::max(1.0, side * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Five is the length of ".fill", so "sun.max.fill" is matched as "sun.max" with filled set.
    const QString base = filled ? name.chopped(5) : name;
    if (base == QLatin1String("sun.max")) {
        paintSun(painter, r, filled, color);
    } else if (base == QLatin1String("moon.stars")) {
        paintMoon(painter, r, color);
    } else if (base == QLatin1String("cloud.sun") || base == QLatin1String("cloud.moon")) {
        const QRectF corner(r.left() + side * 0.3, r.top() - side * 0.05, side * 0.7, side * 0.7);
        if (base == QLatin1String("cloud.sun")) {
            paintSun(painter, corner, filled, color);
        } else {
            paintMoon(painter, corner, color);
        }
        // Drawn after the sun or moon and filled, so that it covers the lower part of that shape
        // and seems to stand in front of it.
        paintCloud(painter, r.adjusted(0, side * 0.1, -side * 0.1, 0), true, color);
    } else if (base.startsWith(QLatin1String("cloud.rain")) || base == QLatin1String("cloud.heavyrain")
        || base == QLatin1String("cloud.drizzle")) {
        paintCloud(painter, r.adjusted(0, -side * 0.12, 0, -side * 0.12), filled || true, color);
        // The cloud was raised by 0.12 of the side, so it ends near 0.63 and the drops, which
        // begin at 0.8, stay clear of it.
        paintDrops(painter, r, base == QLatin1String("cloud.heavyrain") ? 3 : 2, second, false);
    } else if (base == QLatin1String("cloud.snow") || base == QLatin1String("cloud.sleet")) {
        paintCloud(painter, r.adjusted(0, -side * 0.12, 0, -side * 0.12), true, color);
        paintDrops(painter, r, 3, second, true);
    } else if (base == QLatin1String("cloud.bolt.rain")) {
        paintCloud(painter, r.adjusted(0, -side * 0.12, 0, -side * 0.12), true, color);
        // An open zigzag starting at 0.6, just within the cloud's lower edge. The brush is empty
        // at this point, so drawPath() strokes it without filling it.
        QPainterPath bolt;
        bolt.moveTo(r.left() + side * 0.52, r.top() + side * 0.6);
        bolt.lineTo(r.left() + side * 0.42, r.top() + side * 0.8);
        bolt.lineTo(r.left() + side * 0.52, r.top() + side * 0.8);
        bolt.lineTo(r.left() + side * 0.45, r.top() + side * 0.98);
        painter.save();
        painter.setPen(QPen(second, std::max(1.0, side * 0.08)));
        painter.drawPath(bolt);
        painter.restore();
        paintDrops(painter, r.translated(side * 0.12, 0), 1, second, false);
    } else if (base == QLatin1String("cloud.fog")) {
        paintCloud(painter, r.adjusted(0, -side * 0.15, 0, -side * 0.15), true, color);
        painter.drawLine(QPointF(r.left() + side * 0.15, r.top() + side * 0.82),
            QPointF(r.right() - side * 0.15, r.top() + side * 0.82));
    } else if (base == QLatin1String("umbrella")) {
        QPainterPath canopy;
        canopy.moveTo(r.left() + side * 0.08, r.top() + side * 0.5);
        // Starts at the left end (180 degrees) and sweeps clockwise over the top to the right end;
        // closing the path adds the straight lower edge.
        canopy.arcTo(QRectF(r.left() + side * 0.08, r.top() + side * 0.12, side * 0.84, side * 0.76), 180, -180);
        canopy.closeSubpath();
        if (filled) {
            painter.fillPath(canopy, color);
        } else {
            painter.drawPath(canopy);
        }
        painter.drawLine(QPointF(r.center().x(), r.top() + side * 0.5), QPointF(r.center().x(), r.top() + side * 0.85));
        // drawArc() counts in sixteenths of a degree, unlike arcTo() above. The half circle runs
        // through the bottom and ends at the stick, which makes the handle's hook.
        painter.drawArc(
            QRectF(r.center().x() - side * 0.14, r.top() + side * 0.75, side * 0.14, side * 0.18), 180 * 16, 180 * 16);
    } else if (base == QLatin1String("wifi.slash") || base == QLatin1String("wind")) {
        for (int i = 0; i < 3; ++i) {
            // The lines get shorter going down: their right ends lie at 0.85, 0.75 and 0.65 of the
            // side. For "wifi.slash" a diagonal is added across them.
            const double y = r.top() + side * (0.3 + 0.2 * i);
            painter.drawLine(QPointF(r.left() + side * 0.15, y), QPointF(r.right() - side * (0.15 + 0.1 * i), y));
        }
        if (base == QLatin1String("wifi.slash")) {
            painter.drawLine(
                r.topLeft() + QPointF(side * 0.1, side * 0.1), r.bottomRight() - QPointF(side * 0.1, side * 0.1));
        }
    } else if (base == QLatin1String("exclamationmark.triangle")) {
        QPainterPath triangle;
        triangle.moveTo(r.center().x(), r.top() + side * 0.1);
        triangle.lineTo(r.right() - side * 0.05, r.bottom() - side * 0.1);
        triangle.lineTo(r.left() + side * 0.05, r.bottom() - side * 0.1);
        triangle.closeSubpath();
        if (filled) {
            painter.fillPath(triangle, color);
            // The mark has to stand out from the filled triangle, so it turns white; on the
            // outlined one it keeps the symbol's colour.
            painter.setPen(QPen(Qt::white, std::max(1.0, side * 0.1)));
        } else {
            painter.drawPath(triangle);
        }
        painter.drawLine(QPointF(r.center().x(), r.top() + side * 0.4), QPointF(r.center().x(), r.top() + side * 0.65));
        painter.drawPoint(QPointF(r.center().x(), r.top() + side * 0.77));
    } else if (base == QLatin1String("clock.badge.xmark")) {
        painter.drawEllipse(r.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1));
        painter.drawLine(r.center(), r.center() - QPointF(0, side * 0.25));
        painter.drawLine(r.center(), r.center() + QPointF(side * 0.18, 0));
    } else {
        // Only the plain name "cloud" is drawn as an outline. "cloud.fill" and names not handled
        // above give a solid cloud.
        paintCloud(painter, r, filled || base != QLatin1String("cloud"), color);
    }
    painter.restore();
}

WeatherSymbolView::WeatherSymbolView(
    const QString& name, double size, const QColor& color, QWidget* parent, const QColor& accent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(color)
    , m_accent(accent)
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
}

// Rounds up so that a fractional size is not cut off: 16 at a scale of 1.1 is 17.6 and takes 18
// pixels. The constructor fixes the widget to this size.
QSize WeatherSymbolView::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

// Stays in place through later changes of name or colour; there is no call that takes the slash
// away again.
void WeatherSymbolView::setStruck(const QColor& slash)
{
    m_slash = slash;
    update();
}

// WeatherDayForecastView::render() sets the name of each visible row on every pass, so an
// unchanged name must not cost a repaint.
void WeatherSymbolView::setName(const QString& name)
{
    if (name != m_name) {
        m_name = name;
        update();
    }
}

void WeatherSymbolView::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void WeatherSymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintWeatherSymbol(painter, m_name, QRectF(rect()), m_color, m_accent);
    if (m_slash) {
        // paintWeatherSymbol() restored the painter on return, so antialiasing has to be set
        // again. With the origin moved to the centre and turned by -45 degrees, a level bar around
        // zero becomes a slash rising to the right. Its length is 1.1 times the size up to 15: a
        // size of 12 gives 13.2, a size of 16 stops at 15.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(QRectF(rect()).center());
        painter.rotate(-45);
        QPainterPath capsule;
        const double length = std::min(15.0, m_size * 1.1);
        capsule.addRoundedRect(QRectF(-length / 2, -0.6, length, 1.2), 0.6, 0.6);
        painter.fillPath(capsule, *m_slash);
    }
}

// displayText() is applied to this first text alone. Code that calls setText() later must apply it
// itself, as the day view does for its rows.
QLabel* weatherLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    // What a card shows of a service (a place, a condition, an area) goes through `displayText`, the
    // program's own words too, which it leaves as they are.
    auto* label = new QLabel(displayText(text), parent);
    label->setFont(font);
    // Keeps markup in a service's text from being interpreted; it appears literally.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// The row belongs to parent but is not placed in a layout here; that is left to the caller.
QWidget* weatherStatusRow(const QString& message, const QString& systemImage, const DesktopDashboardPalette& palette,
    double fontScale, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(67);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QColor color = withOpacity(palette.ink, secondaryTextOpacity);
    const QFont font = weatherFont(11, QFont::Normal, fontScale);
    layout->addWidget(new WeatherSymbolView(systemImage, 12 * fontScale, color, row));
    auto* label = weatherLabel(message, font, color, row);
    // A message longer than the row (a refused area list's) wraps within it.
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    row->setObjectName(QStringLiteral("weatherStatusRow"));
    row->setAccessibleName(message);
    return row;
}

} // namespace quillfen
