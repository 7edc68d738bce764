/*
 * Gives the planner cards their fonts, colours, date and time texts and line-art symbols, and the
 * two small buttons built on them. The free functions keep no state: each works its result out
 * from its arguments and, for texts, from the locale or the installed translations. The buttons
 * hold their look in members that are read again at each paint, so a setter stores the new value
 * and then asks for a repaint, a new layout or both. An icon button hands its drawing to the
 * symbol painter, while a text button measures and draws its own title.
 */
#include "Quillfen/Planner/Views/PlannerViewStyle.h"

#include "Quillfen/Dashboard/HalvaneThemeColor.h"
#include "Quillfen/Dashboard/RoundedFont.h"
#include "Quillfen/Foundation/Formatting.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace quillfen {

QFont plannerFont(double size, QFont::Weight weight, double fontScale, bool rounded)
{
    QFont font;
    if (rounded) {
        applyRoundedDesign(font);
    }
    // Qt accepts only pixel sizes above zero, so the rounded product is held at 1 or more: 13 at a
    // scale of 1.25 is 16.25 and gives 16, while 0.3 at a scale of 1 rounds to 0 and gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * fontScale))));
    font.setWeight(weight);
    return font;
}

QColor themeColorAt(const HalvaneThemeColor& theme, double opacity)
{
    return QColor::fromRgbF(static_cast<float>(theme.red), static_cast<float>(theme.green),
        static_cast<float>(theme.blue), static_cast<float>(opacity));
}

QString shortTimeText(const QTime& time)
{
    // Some locales put seconds in their short format, so they are cut out together with the
    // separator before them: "HH:mm:ss" becomes "HH:mm", and an AM/PM marker after them stays.
    QString format = QLocale().timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss"));
    format.remove(QStringLiteral(".ss"));
    return QLocale().toString(time, format);
}

// Both halves are read in the moment's own zone. If the date were taken in another zone, a time
// close to midnight could stand beside the wrong day.
QString abbreviatedDateTimeText(const QDateTime& moment)
{
    // The abbreviated date in the user's own order ("Mar 6, 2026", "6. März 2026"), in the moment's zone.
    return formatDateFromSkeleton(Date::fromUnix(static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0), "yyyyMMMd",
               QLocale(), moment.timeZone())
        + QStringLiteral(", ") + shortTimeText(moment.time());
}

// Qt returns the English key itself when no translation is installed for it, so a word that is not
// translated still shows.
QString plannerText(const char* english)
{
    return QCoreApplication::translate("Planner", english);
}

void paintPlannerSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    // The branches below change the pen and brush freely; this save and the restore at the end
    // keep that from reaching the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Symbols are laid out on a unit square, centred in the box with the shorter side as its edge,
    // so they are never stretched. A box 20 wide and 10 high gives an edge of 10 starting 5 from
    // the left, and at(0.5, 0.5) is the middle of the box.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // The stroke is a tenth of the edge but at least 1, so small symbols stay visible: an edge of
    // 20 gives 2, an edge of 8 gives 1 and not 0.8.
    QPen pen(color, std::max(1.0, s * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    if (name == "chevron.left" || name == "chevron.right") {
        // The right chevron mirrors the left one about the middle: 0.62 becomes 0.38 and 0.34
        // becomes 0.66.
        const bool left = name == "chevron.left";
        painter.drawPolyline(
            QPolygonF({at(left ? 0.62 : 0.38, 0.2), at(left ? 0.34 : 0.66, 0.5), at(left ? 0.62 : 0.38, 0.8)}));
    } else if (name == "bell" || name == "bell.fill") {
        QPainterPath bell;
        bell.moveTo(at(0.2, 0.72));
        bell.cubicTo(at(0.3, 0.6), at(0.24, 0.18), at(0.5, 0.16));
        bell.cubicTo(at(0.76, 0.18), at(0.7, 0.6), at(0.8, 0.72));
        bell.closeSubpath();
        if (name == "bell.fill") {
            painter.setBrush(color);
        }
        painter.drawPath(bell);
        painter.drawLine(at(0.44, 0.84), at(0.56, 0.84));
    } else if (name == "pencil") {
        painter.drawLine(at(0.25, 0.75), at(0.72, 0.28));
        painter.drawLine(at(0.22, 0.78), at(0.3, 0.76));
        painter.drawLine(at(0.64, 0.2), at(0.8, 0.36));
    } else if (name == "checkmark") {
        painter.drawPolyline(QPolygonF({at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.3)}));
    } else if (name == "circle") {
        // The inset leaves room for the stroke, half of which falls outside the ellipse: at an
        // edge of 20 the inset is 2 and the stroke reaches out by 1.
        painter.drawEllipse(r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
    } else if (name == "checkmark.circle.fill") {
        painter.setBrush(color);
        // The disc is filled without an outline, which would widen it; the pen set afterwards
        // draws the mark in a contrasting colour on top.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(r.adjusted(s * 0.05, s * 0.05, -s * 0.05, -s * 0.05));
        painter.setPen(QPen(QColor(255, 255, 255, 230), std::max(1.0, s * 0.1), Qt::SolidLine, Qt::RoundCap));
        painter.drawPolyline(QPolygonF({at(0.3, 0.52), at(0.45, 0.66), at(0.7, 0.36)}));
    } else if (name == "xmark") {
        painter.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        painter.drawLine(at(0.75, 0.25), at(0.25, 0.75));
    } else if (name == "plus.circle.fill") {
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
        painter.setPen(QPen(QColor(0, 0, 0, 200), std::max(1.0, s * 0.1), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(at(0.5, 0.3), at(0.5, 0.7));
        painter.drawLine(at(0.3, 0.5), at(0.7, 0.5));
    } else if (name == "line.3.horizontal") {
        for (const double y : {0.3, 0.5, 0.7}) {
            painter.drawLine(at(0.2, y), at(0.8, y));
        }
    } else if (name == "calendar") {
        painter.drawRoundedRect(QRectF(at(0.15, 0.22), at(0.85, 0.85)), s * 0.08, s * 0.08);
        painter.drawLine(at(0.15, 0.4), at(0.85, 0.4));
    } else if (name == "note.text") {
        painter.drawRoundedRect(QRectF(at(0.2, 0.15), at(0.8, 0.85)), s * 0.06, s * 0.06);
        for (const double y : {0.38, 0.54, 0.7}) {
            painter.drawLine(at(0.32, y), at(0.68, y));
        }
    } else if (name == "checklist") {
        for (const double y : {0.3, 0.7}) {
            // The tick dips and then rises about its row: for y = 0.3 it runs through 0.3, 0.38
            // and 0.22.
            painter.drawPolyline(QPolygonF({at(0.12, y), at(0.2, y + 0.08), at(0.32, y - 0.08)}));
            painter.drawLine(at(0.44, y), at(0.88, y));
        }
    }
    painter.restore();
}

PlannerIconButton::PlannerIconButton(QString symbol, const QString& helpText, QColor tint, double side, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_tint(std::move(tint))
    , m_side(side)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(helpText);
    setAccessibleName(helpText);
    setFixedSize(sizeHint());
}

void PlannerIconButton::setSymbol(const QString& symbol, const QString& helpText, const QColor& tint)
{
    m_symbol = symbol;
    m_tint = tint;
    setToolTip(helpText);
    setAccessibleName(helpText);
    update();
}

void PlannerIconButton::setSide(double side)
{
    // The new side has to be stored first, because sizeHint() computes the fixed size from it.
    m_side = side;
    setFixedSize(sizeHint());
    update();
}

QSize PlannerIconButton::sizeHint() const
{
    const int side = static_cast<int>(std::lround(m_side));
    return {side, side};
}

void PlannerIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The opacity is set once for the whole symbol, so a disabled button fades its strokes and
    // fills alike.
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    paintPlannerSymbol(painter, m_symbol, QRectF(rect()).adjusted(2, 2, -2, -2), m_tint);
}

PlannerTextButton::PlannerTextButton(const QString& title, QFont font, QColor color, QWidget* parent)
    : QAbstractButton(parent)
    , m_font(std::move(font))
    , m_color(std::move(color))
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void PlannerTextButton::setBackground(QColor color, double horizontalInset, double verticalInset)
{
    m_background = std::move(color);
    m_horizontalInset = horizontalInset;
    m_verticalInset = verticalInset;
    // The insets are part of the size hint, so the layout has to ask for it again.
    updateGeometry();
}

void PlannerTextButton::setTracking(double tracking)
{
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    updateGeometry();
}

void PlannerTextButton::setStyle(QFont font, QColor color)
{
    // The tracking lives inside the font, so it is copied to the new font before the old one is
    // replaced.
    font.setLetterSpacing(QFont::AbsoluteSpacing, m_font.letterSpacing());
    m_font = std::move(font);
    m_color = std::move(color);
    updateGeometry();
    update();
}

void PlannerTextButton::setDrawOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

QSize PlannerTextButton::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // A title 40 wide and 16 high with insets of 8 and 3 asks for 58 by 22; the extra 2 in the
    // width is slack around the text.
    return QSizeF(metrics.horizontalAdvance(text()) + 2 * m_horizontalInset + 2, metrics.height() + 2 * m_verticalInset)
        .toSize();
}

void PlannerTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The two factors multiply: a draw opacity of 0.6 becomes 0.3 while the button is disabled,
    // for background and title alike.
    painter.setOpacity(m_opacity * (isEnabled() ? 1.0 : 0.5));
    if (m_background.alpha() > 0) {
        // A radius of half the height rounds the ends fully, giving a capsule; the default
        // transparent background skips it.
        const double radius = height() / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    painter.setFont(m_font);
    painter.setPen(m_color);
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace quillfen
