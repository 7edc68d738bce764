/*
 * Paints a clock in one pass from a moment, a time zone and an appearance. drawAnalogClock()
 * measures the frame, builds a Dial over the painter, lets drawFace() lay down the chosen face and
 * then drawHands() put the hands on top, so the order of the calls is the stacking order. Dial
 * turns an angle and a radius into a position and offers the strokes, dots and numerals that faces
 * are made of. Lengths are multiples of the dial's scale s or radius R, which lets one design fit
 * frames of different sizes. AnalogClockView holds the inputs and repaints when its date changes.
 */
#include "Quillfen/SystemCards/Views/AnalogClockView.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/SystemCards/AnalogClockGeometry.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"
#include "Quillfen/SystemCards/Views/ClockFont.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace quillfen {

namespace {

using F = DesktopAnalogClockFace;

// Keeps references to the painter and the appearance, so both must outlive it; the centre, radius
// and scale are copied. The methods are const yet alter the painter's pen, brush or font and do
// not put them back, so each drawing step sets what it needs first.
class Dial {
public:
    Dial(QPainter& painter, const AnalogClockMetrics& m, const AnalogClockAppearance& a)
        : p(painter)
        , c(m.centerX, m.centerY)
        , R(m.radius)
        , s(m.scale)
        , look(a)
    {
    }

    // Angles are radians from 3 o'clock and grow clockwise, because y grows downwards on screen:
    // -pi/2 gives cosine 0 and sine -1, a point `radius` straight above the centre, at 12 o'clock.
    QPointF point(double angle, double radius) const
    {
        return c + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
    }

    // A null `centre` (both coordinates zero, the default) stands for the dial's own centre. The
    // stroke straddles the circle, so half of `width` lies outside `radius`.
    void ring(double radius, double width, QColor color, QPointF centre = {}) const
    {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        const QPointF middle = centre.isNull() ? c : centre;
        p.drawEllipse(middle, radius, radius);
    }

    void disc(QPointF centre, double radius, QColor color) const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(centre, radius, radius);
    }

    // Flat caps end the stroke exactly at `inner` and `outer`; round ones would lengthen it by
    // half its width at both ends.
    void tick(double angle, double inner, double outer, double width, QColor color) const
    {
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(point(angle, inner), point(angle, outer));
    }

    // 60 minute ticks from `outer` inwards.
    void minuteTicks(double outer, double hourLength, double minuteLength, double hourWidth, double minuteWidth) const
    {
        // Hour marks and minute marks share their outer end and differ inwards. With the classic
        // face's values, an hour mark runs from R - 12s to R - 3s and a minute mark from R - 8s to
        // R - 3s.
        for (int k = 0; k < 60; ++k) {
            const bool hourMark = k % 5 == 0;
            const double angle = analogDivisionAngle(k, 60);
            tick(angle, outer - (hourMark ? hourLength : minuteLength), outer, hourMark ? hourWidth : minuteWidth,
                withOpacity(look.ink, hourMark ? 0.62 : 0.24));
        }
    }

    void hourDots(double radius, double quarterSize, double otherSize) const
    {
        // k counts the hours from 12, so k % 3 == 0 picks 12, 3, 6 and 9 for the larger, stronger
        // dots.
        for (int k = 0; k < 12; ++k) {
            const bool quarter = k % 3 == 0;
            disc(point(analogDivisionAngle(k, 12), radius), quarter ? quarterSize : otherSize,
                withOpacity(look.ink, quarter ? 0.62 : 0.3));
        }
    }

    // Points up at 12 o'clock, with its base 8s nearer the centre than its apex: the pilot face's
    // apex at R - 3s puts the base at R - 11s.
    void triangle(double apexRadius) const
    {
        const QPointF apex(c.x(), c.y() - apexRadius);
        QPainterPath path(apex);
        path.lineTo(c.x() + 5 * s, apex.y() + 8 * s);
        path.lineTo(c.x() - 5 * s, apex.y() + 8 * s);
        path.closeSubpath();
        p.fillPath(path, withOpacity(look.ink, 0.7));
    }

    // `from` and `to` are dial angles in radians, while QPainter::drawArc() wants sixteenths of a
    // degree. The first bauhaus arc starts at -pi/2 + 0.08, which becomes 85.42 degrees or 1367
    // units, and sweeps pi/2 - 0.16, which becomes -80.83 degrees or -1293 units; the negative
    // span runs clockwise.
    void arc(
        QPointF centre, double radius, double from, double to, double width, Qt::PenCapStyle cap, QColor color) const
    {
        p.setPen(QPen(color, width, Qt::SolidLine, cap));
        p.setBrush(Qt::NoBrush);
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt counts degrees anticlockwise from 3 o'clock; the dial's angles grow clockwise on screen.
        const double startDegrees = -from * 180 / std::numbers::pi;
        const double spanDegrees = -(to - from) * 180 / std::numbers::pi;
        p.drawArc(
            box, static_cast<int>(std::lround(startDegrees * 16)), static_cast<int>(std::lround(spanDegrees * 16)));
    }

    // `texts` has either four entries, for 12, 3, 6 and 9, or twelve that start at 12. `bold`
    // overrides the appearance's weight, and `thinned` permits dropping numerals when the radius
    // leaves no room for all of them.
    void numerals(const std::vector<QString>& texts, double radius, bool bold, bool thinned) const
    {
        const double size = analogNumeralBaseSize(s) * look.appFontScale;
        if (size < 9) {
            // Numerals this small cannot be read on any face (the smallest faces of a grid): the ticks
            // mark the hours there.
            return;
        }
        // Numerals are small type: at least of regular weight, whose strokes reach their ink.
        p.setFont(clockFont(look.fontDesign, size, bold ? QFont::Bold : std::max(look.fontWeight, QFont::Normal)));
        // Small type: the ink its thin strokes need to read on the face.
        p.setPen(withOpacity(look.ink, smallSecondaryTextOpacity));
        const bool all = !thinned || analogShowsAllNumerals(radius);
        const int count = static_cast<int>(texts.size());
        for (int i = 0; i < count; ++i) {
            // With four texts the index is stretched to hours, so i = 1 lands on k = 3; with
            // twelve it is the hour already. A thinned dial then keeps k = 0, 3, 6 and 9.
            const int k = count == 4 ? i * 3 : i;
            if (!all && k % 3 != 0) {
                continue;
            }
            const QPointF centre = point(analogDivisionAngle(k, 12), radius);
            // The box is larger than the numeral and centred on its spot, so that AlignCenter
            // places a wide "VIII" and a narrow "I" by their middles.
            const QRectF box(centre.x() - 40, centre.y() - 20, 80, 40);
            p.drawText(box, Qt::AlignCenter, texts[static_cast<std::size_t>(i)]);
        }
    }

    QPainter& p;
    QPointF c;
    double R;
    double s;
    const AnalogClockAppearance& look;
};

// The order matters to numerals(): the first text goes to 12 o'clock and the rest follow
// clockwise.
std::vector<QString> texts(std::initializer_list<const char*> list)
{
    std::vector<QString> result;
    for (const char* text : list) {
        result.push_back(QString::fromUtf8(text));
    }
    return result;
}

// Later calls paint over earlier ones within a face. The switch has no default, so a face without
// a case gets no dial.
void drawFace(const Dial& d)
{
    const double R = d.R;
    const double s = d.s;
    const QColor& ink = d.look.ink;
    const QColor& accent = d.look.accent;
    const double pi = std::numbers::pi;
    switch (d.look.face) {
    case F::minimal:
        d.hourDots(R - 4 * s, 1.75 * s, 1.05 * s);
        // Drawn after the hour dots, because at a radius of 2.4s it covers the 1.75s dot already
        // at 12 o'clock.
        d.disc(d.point(-pi / 2, R - 4 * s), 2.4 * s, withOpacity(accent, 0.84));
        break;
    case F::classic:
        d.ring(R, s, withOpacity(ink, 0.46));
        d.minuteTicks(R - 3 * s, 9 * s, 5 * s, 1.3 * s, 0.6 * s);
        d.numerals(texts({"12", "3", "6", "9"}), R - 21 * s, false, false);
        break;
    case F::roman:
        d.ring(R, 1.4 * s, withOpacity(ink, 0.58));
        d.ring(R - 4 * s, 0.7 * s, withOpacity(ink, 0.24));
        for (int k = 0; k < 12; ++k) {
            d.tick(analogDivisionAngle(k, 12), R - 12 * s, R - 7 * s, 1.4 * s, withOpacity(ink, 0.62));
        }
        d.numerals(
            texts({"XII", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI"}), R - 18 * s, false, true);
        break;
    case F::railway:
        d.ring(R, 2.2 * s, withOpacity(ink, 0.64));
        d.ring(R - 10 * s, 1.2 * s, withOpacity(ink, 0.56));
        d.minuteTicks(R - 2.5 * s, 10 * s, 7 * s, 2.1 * s, 0.75 * s);
        break;
    case F::bauhaus:
        d.ring(R, s, withOpacity(ink, 0.3));
        for (int q = 0; q < 4; ++q) {
            // The quarter from 12 to 3 takes the accent; the next three use ink at opacities 0.28,
            // 0.38 and 0.48. The 0.08 radians taken off both ends leave a gap between neighbours.
            const QColor color = q == 0 ? withOpacity(accent, 0.76) : withOpacity(ink, 0.18 + 0.1 * q);
            d.arc(d.c, R - 5 * s, -pi / 2 + q * pi / 2 + 0.08, -pi / 2 + (q + 1) * pi / 2 - 0.08, 4.4 * s, Qt::RoundCap,
                color);
        }
        d.hourDots(R - 12 * s, 4.1 * s, 1.3 * s);
        break;
    case F::pilot:
        d.ring(R, 2 * s, withOpacity(ink, 0.66));
        for (int k = 0; k < 12; ++k) {
            d.tick(analogDivisionAngle(k, 12), R - 13 * s, R - 4 * s, 2.6 * s, withOpacity(ink, 0.62));
        }
        d.triangle(R - 3 * s);
        d.numerals(texts({"12", "3", "6", "9"}), R - 21 * s, true, false);
        break;
    case F::california:
        d.ring(R, 1.5 * s, withOpacity(ink, 0.58));
        d.minuteTicks(R - 3 * s, 6 * s, 3 * s, 1.3 * s, 0.45 * s);
        d.numerals(texts({"XII", "I", "II", "3", "4", "5", "6", "7", "8", "9", "X", "XI"}), R - 18 * s, false, true);
        d.triangle(R - 2.5 * s);
        break;
    case F::sector:
        d.ring(R, 1.2 * s, withOpacity(ink, 0.52));
        d.ring(0.72 * R, s, withOpacity(ink, 0.42));
        d.ring(0.29 * R, 0.8 * s, withOpacity(ink, 0.26));
        for (int k = 0; k < 12; ++k) {
            d.tick(analogDivisionAngle(k, 12), 0.29 * R, 0.72 * R, 0.65 * s, withOpacity(ink, 0.18));
        }
        // The radius 0.84R places the numerals between the rings at 0.72R and R, clear of the hour
        // lines that stop at 0.72R.
        d.numerals(texts({"12", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}), 0.84 * R, false, true);
        break;
    case F::eclipse:
        d.disc(d.c, R, withOpacity(ink, 0.07));
        d.ring(R, s, withOpacity(ink, 0.34));
        // This arc spans 72 degrees either side of 3 o'clock. The next one has its centre moved
        // right by 0.12R, so it reaches 0.62R at most and stays inside this one.
        d.arc(d.c, 0.72 * R, -2 * pi / 5, 2 * pi / 5, 3 * s, Qt::RoundCap, withOpacity(accent, 0.72));
        d.arc(d.c + QPointF(0.12 * R, 0), 0.5 * R, -7 * pi / 18, 7 * pi / 18, s, Qt::FlatCap, withOpacity(ink, 0.2));
        d.hourDots(R - 6 * s, 1.8 * s, 0.8 * s);
        break;
    case F::orbit:
        d.ring(R, 0.8 * s, withOpacity(ink, 0.32));
        d.ring(0.72 * R, 0.7 * s, withOpacity(ink, 0.2));
        d.ring(0.42 * R, 0.6 * s, withOpacity(ink, 0.14));
        d.hourDots(R - 4 * s, 2.3 * s, 0.65 * s);
        break;
    }
}

// The hand starts behind the centre: a length of 50 gives a tail of 6 on the opposite side. Round
// caps add half the width at both ends.
void drawHand(const Dial& d, double angle, double length, double width, QColor color)
{
    d.p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    d.p.drawLine(d.point(angle + std::numbers::pi, 0.12 * length), d.point(angle, length));
}

void drawHands(const Dial& d, const AnalogClockHandValues& values)
{
    const AnalogClockHandProportions hands = analogClockHandProportions(d.look.face);
    drawHand(
        d, analogHourAngle(values.hour), d.R * hands.hourLength, d.s * hands.hourWidth, withOpacity(d.look.ink, 0.88));
    drawHand(d, analogMinuteAngle(values.minute), d.R * hands.minuteLength, d.s * hands.minuteWidth,
        withOpacity(d.look.ink, 0.8));
    const double secondsAngle = analogSecondsAngle(values.second);
    if (hands.secondsLength) {
        drawHand(
            d, secondsAngle, d.R * *hands.secondsLength, d.s * hands.secondsWidth, withOpacity(d.look.accent, 0.78));
    } else {
        // A face without a seconds length shows the seconds as a dot travelling at 0.82R instead
        // of a hand.
        d.disc(d.point(secondsAngle, 0.82 * d.R), 2.6 * d.s, withOpacity(d.look.accent, 0.9));
    }
    // The cap comes after the hands to cover their crossing, and the accent pin goes on top of the
    // cap.
    d.disc(d.c, hands.centerCapRadius * d.s, withOpacity(d.look.ink, 0.9));
    d.disc(d.c, analogCenterPinRadius(d.look.face, d.s), withOpacity(d.look.accent, 0.94));
}

} // namespace

// The metrics come from the frame's width and height alone, so the origin is moved to its top left
// corner first. The save and restore pair hands the painter back without that shift or the changed
// hints, pen, brush and font.
void drawAnalogClock(
    QPainter& painter, const QRectF& frame, Date date, const QTimeZone& zone, const AnalogClockAppearance& appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(frame.topLeft());
    const AnalogClockMetrics metrics = analogClockMetrics(frame.width(), frame.height());
    const Dial dial(painter, metrics, appearance);
    drawFace(dial);
    const QTime time = clockDateTime(date, zone).time();
    // An invalid QTime answers -1 for its hour, minute and second, so zeros take their place and
    // the hands stand at midnight.
    const AnalogClockHandValues values = time.isValid()
        ? analogClockHandValues(time.hour(), time.minute(), time.second())
        : analogClockHandValues(0, 0, 0);
    drawHands(dial, values);
    painter.restore();
}

AnalogClockView::AnalogClockView(Date date, QTimeZone timeZone, AnalogClockAppearance appearance, QWidget* parent)
    : QWidget(parent)
    , m_date(date)
    , m_timeZone(std::move(timeZone))
    , m_appearance(std::move(appearance))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Reads the member, since the `timeZone` parameter has been moved from by now.
    setAccessibleName(
        QCoreApplication::translate("Zentrova", "Analog clock for %1").arg(QString::fromUtf8(m_timeZone.id())));
}

// update() merely schedules a repaint, so several dates set before the next paint cost one
// drawing, with the last of them.
void AnalogClockView::setDate(Date date)
{
    m_date = date;
    update();
}

void AnalogClockView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawAnalogClock(painter, QRectF(rect()), m_date, m_timeZone, m_appearance);
}

} // namespace quillfen
