/*
 * Calculates and paints the expanded moon panel, a scroll area around one tall child widget.
 * refresh() builds a MoonWorkspaceContent from the model's time, place and zone, stores it, sizes
 * the child to the viewport's width and asks for a repaint; it runs for each observed change and
 * each resize. The child's paintEvent() draws that stored content with the model's appearance and
 * location name, and writes the hour labels back to the view. Its section heights must add up to
 * layoutHeight(), since the child's size, and so what can be scrolled to, comes from there.
 */
#include "Quillfen/Astronomy/Views/MoonExpandedWorkspaceView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Astronomy/Views/MoonPhaseGraphic.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

constexpr double sectionSpacing = 22;
// Includes 14 at the bottom for the hour labels, so the plot itself is 128 high.
constexpr double chartHeight = 142;

} // namespace

// Rounds to whole minutes before splitting, so the minutes can't come out as 60, and then wraps
// into one day. 23.995 hours is 1439.7 minutes, rounds to 1440 and gives "00h 00m"; adding 1440
// after the first remainder brings negative input into range too, so -0.5 hours gives "23h 30m".
QString rightAscensionText(double hours)
{
    const long long minutes = std::llround(hours * 60);
    const long long m = ((minutes % 1440) + 1440) % 1440;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lldh %02lldm", m / 60, m % 60);
    return QString::fromLatin1(buffer);
}

MoonWorkspaceContent MoonWorkspaceContent::make(Date date, double latitude, double longitude, const QTimeZone& zone)
{
    MoonWorkspaceContent content;
    // s refers to the member just assigned, not to a temporary, so it stays valid for the rest of
    // the function.
    const LunarSnapshot& s = content.snapshot = LunarCalculator::snapshot(date, latitude, longitude);
    content.phaseTitle = astronomyText(std::string(rawValue(s.phase)).c_str()).toUpper();
    // Both values go into a single arg() call, so text inserted for one is not searched for the
    // place marker of the other. A fraction of exactly 0.5 counts as waning.
    content.illuminationLine = astronomyText("%1% illuminated · %2")
                                   .arg(QLocale().toString(s.illumination * 100, 'f', 1),
                                       astronomyText(s.phaseFraction < 0.5 ? "Waxing" : "Waning"));
    if (s.nextHorizonEvent) {
        // The line stays empty when there is no event. paintEvent() takes a non-empty line as
        // proof that nextHorizonEvent has a value, so the two must stay tied together.
        content.horizonLine = astronomyText("%1 %2").arg(
            astronomyText(s.nextHorizonEvent->kind == LunarHorizonEventKind::rise ? "Moonrise" : "Moonset"),
            formatAstronomyDate(s.nextHorizonEvent->date, "EEEjm", zone));
    }
    content.details = {{
        {astronomyText("LUNAR AGE"), fixedFormat("%.2f d", s.ageDays)},
        {astronomyText("DISTANCE"), astronomyText("%1 km").arg(QString::number(std::llround(s.distanceKilometers)))},
        {astronomyText("ALTITUDE"), fixedFormat("%+.2f°", s.altitudeDegrees)},
        {astronomyText("AZIMUTH"), fixedFormat("%.2f°", s.azimuthDegrees)},
        {astronomyText("RIGHT ASCENSION"), rightAscensionText(s.rightAscensionHours)},
        {astronomyText("DECLINATION"), fixedFormat("%+.2f°", s.declinationDegrees)},
        {astronomyText("ECLIPTIC LONG."), fixedFormat("%.2f°", s.eclipticLongitudeDegrees)},
        {astronomyText("ECLIPTIC LAT."), fixedFormat("%+.2f°", s.eclipticLatitudeDegrees)},
    }};
    // Both ends are included, giving 25 hourly samples. The chart relies on that: it takes its
    // time span from the first and last sample, which must exist and differ.
    for (int i = 0; i <= 24; ++i) {
        const Date at = date + i * 3600.0;
        content.altitudeSamples.push_back({at, LunarCalculator::altitudeDegrees(at, latitude, longitude)});
    }
    for (int n = 0; n <= 24; n += 4) {
        const Date at = date + n * 86400.0;
        const LunarPhaseState state = LunarCalculator::phaseState(at);
        content.phaseSamples.push_back(
            {at, state.illumination, state.direction(), n == 0 ? astronomyText("NOW") : astronomyText("+%1D").arg(n)});
    }
    content.nextNew = formatAstronomyDate(s.nextNewMoon, "MMMd", zone);
    content.nextFull = formatAstronomyDate(s.nextFullMoon, "MMMd", zone);
    return content;
}

// Paints the whole content and holds no state of its own apart from the reference to the view,
// whose private members it may use as a nested class.
class MoonExpandedWorkspaceView::Body final : public QWidget {
public:
    Body(MoonExpandedWorkspaceView& view)
        : QWidget(&view)
        , m_view(view)
    {
    }

    // The sum of paintEvent()'s steps in the same order: 162 for the header, 116 for the grid, 162
    // for the chart with its title, 77 for the phases, 12 for the footnote and 8 below it, plus
    // four gaps of 22, which makes 625. A section that grows there without growing here pushes the
    // end of the content out of the widget. The width has no influence on the result.
    double layoutHeight(double width) const
    {
        return headerHeight() + sectionSpacing + gridHeight(width) + sectionSpacing + 20 + chartHeight + sectionSpacing
            + 12 + 12 + 34 + 7 + 12 + sectionSpacing + 12 + 8;
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double headerHeight() const { return 118 + 2 * 22; }
    double gridHeight(double) const { return 2 * (12 + 10 + 5 + 14 + 12) + 10; }
    QFont font(double size, QFont::Weight weight, bool digits = false) const
    {
        return astronomyFont(size, weight, m_view.m_fontScale, digits);
    }
    QColor ink(double opacity) const
    {
        return atOpacity(
            DesktopDashboardPalette::forDarkDesktopAppearance(m_view.m_model.usesDarkDesktopAppearance.peek()).ink,
            opacity);
    }
    QColor surface(double opacity) const
    {
        return atOpacity(
            DesktopDashboardPalette::forDarkDesktopAppearance(m_view.m_model.usesDarkDesktopAppearance.peek()).surface,
            opacity);
    }
    void text(QPainter& painter, const QRectF& box, int flags, const QString& value, const QFont& f,
        const QColor& color, double tracking = 0) const
    {
        QFont tracked = f;
        if (tracking > 0) {
            tracked.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        }
        painter.setFont(tracked);
        painter.setPen(color);
        painter.drawText(box, flags, value);
    }

    MoonExpandedWorkspaceView& m_view;
};

void MoonExpandedWorkspaceView::Body::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const MoonWorkspaceContent& c = m_view.m_content;
    const double w = width();
    double y = 0;

    // Header card.
    const QRectF card(0, y, w, headerHeight());
    QPainterPath cardShape;
    // Drawn in by half a pixel so the outline, which is 1 wide and centred on the path, stays
    // inside the widget.
    cardShape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    painter.fillPath(cardShape, surface(0.08));
    painter.fillPath(cardShape, ink(0.03)); // the ultra-thin material
    painter.setPen(QPen(ink(0.08), 1));
    painter.drawPath(cardShape);
    paintMoonPhaseGraphic(
        painter, QRectF(22, y + 22, 118, 118), c.snapshot.illumination, c.snapshot.direction(), ink(1));
    double line = y + 22 + 10;
    const double left = 22 + 118 + 24;
    // Room between the drawn phase and the dates at the right, which take 110 and a gap of 10. At
    // the smallest width of 420 this leaves 114.
    const double columnWidth = w - left - 22 - 120;
    text(painter, QRectF(left, line, columnWidth, 26), Qt::AlignLeft | Qt::AlignVCenter, c.phaseTitle,
        font(18, QFont::Light), ink(0.9), 1.5);
    line += 26 + 7;
    text(painter, QRectF(left, line, columnWidth, 14), Qt::AlignLeft | Qt::AlignVCenter, c.illuminationLine,
        font(10, QFont::DemiBold, true), ink(0.52));
    line += 14 + 7;
    text(painter, QRectF(left, line, columnWidth, 12), Qt::AlignLeft | Qt::AlignVCenter,
        QString::fromStdString(m_view.m_model.weatherLocationName.peek()).toUpper(), font(8, QFont::Bold), ink(0.36),
        0.9);
    line += 12 + 7 + 3;
    if (!c.horizonLine.isEmpty()) {
        const bool rise = c.snapshot.nextHorizonEvent->kind == LunarHorizonEventKind::rise;
        paintAstronomySymbol(painter, rise ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right"),
            QRectF(left, line + 2, 9, 9), ink(0.82));
        text(painter, QRectF(left + 14, line, columnWidth, 13), Qt::AlignLeft | Qt::AlignVCenter, c.horizonLine,
            font(9, QFont::Medium, true), ink(0.82));
    }
    const std::array<std::pair<const char*, QString>, 2> phases{{{"NEXT NEW", c.nextNew}, {"NEXT FULL", c.nextFull}}};
    double trailing = y + 22 + 30;
    for (const auto& [label, date] : phases) {
        text(painter, QRectF(w - 22 - 110, trailing, 110, 10), Qt::AlignRight | Qt::AlignVCenter, astronomyText(label),
            font(7, QFont::Bold), ink(0.34), 0.6);
        text(painter, QRectF(w - 22 - 110, trailing + 12, 110, 14), Qt::AlignRight | Qt::AlignVCenter, date,
            font(10, QFont::Medium, true), ink(0.82));
        trailing += 26 + 9;
    }
    y += headerHeight() + sectionSpacing;

    // Detail grid: two rows of four.
    const double cellWidth = (w - 3 * 10) / 4;
    const double cellHeight = 12 + 10 + 5 + 14 + 12;
    for (std::size_t i = 0; i < c.details.size(); ++i) {
        const double cx = static_cast<double>(i % 4) * (cellWidth + 10);
        const double cy = y + static_cast<double>(i / 4) * (cellHeight + 10);
        QPainterPath cell;
        cell.addRoundedRect(QRectF(cx, cy, cellWidth, cellHeight), 11, 11);
        painter.fillPath(cell, surface(0.14));
        text(painter, QRectF(cx + 12, cy + 12, cellWidth - 24, 10), Qt::AlignLeft | Qt::AlignVCenter,
            c.details[i].first, font(7, QFont::Bold), ink(0.36), 0.7);
        QFont value = font(11, QFont::Medium, true);
        if (QFontMetricsF(value).horizontalAdvance(c.details[i].second) > cellWidth - 24) {
            value.setPixelSize(std::max(1, static_cast<int>(std::lround(value.pixelSize() * 0.75))));
        }
        text(painter, QRectF(cx + 12, cy + 12 + 10 + 5, cellWidth - 24, 14), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(value).elidedText(c.details[i].second, Qt::ElideRight, cellWidth - 24), value, ink(0.82));
    }
    y += gridHeight(w) + sectionSpacing;

    // Altitude chart over the next 24 hours, y from -90 to 90.
    text(painter, QRectF(0, y, w, 12), Qt::AlignLeft | Qt::AlignVCenter, astronomyText("ALTITUDE · NEXT 24 HOURS"),
        font(8, QFont::Bold), ink(0.48), 0.9);
    text(painter, QRectF(0, y, w, 12), Qt::AlignRight | Qt::AlignVCenter, astronomyText("HORIZON 0°"),
        font(7, QFont::Bold), ink(0.32), 0.6);
    y += 20;
    const QFont axisFont = font(7, QFont::Normal);
    const double axisWidth = 24;
    const QRectF plot(0, y, w - axisWidth, chartHeight - 14);
    // Altitude 90 is the plot's top and -90 its bottom, so the direction is turned round for
    // screen coordinates: in a plot 128 high, 45° lies 32 below the top and the horizon 64.
    const auto yFor = [&](double altitude) { return plot.top() + (90 - altitude) / 180 * plot.height(); };
    const auto& samples = c.altitudeSamples;
    const double span = samples.back().date - samples.front().date;
    const auto xFor = [&](Date date) { return plot.left() + (date - samples.front().date) / span * plot.width(); };
    for (const double mark : {-90.0, -45.0, 0.0, 45.0, 90.0}) {
        QPen pen(ink(mark == 0 ? 0.2 : 0.055), mark == 0 ? 1 : 0.5);
        if (mark == 0) {
            pen.setDashPattern({3, 3});
        }
        painter.setPen(pen);
        painter.drawLine(QPointF(plot.left(), yFor(mark)), QPointF(plot.right(), yFor(mark)));
        text(painter, QRectF(plot.right() + 4, yFor(mark) - 6, axisWidth - 4, 12), Qt::AlignLeft | Qt::AlignVCenter,
            QString::number(static_cast<int>(mark)), axisFont, ink(0.42));
    }
    // Hour marks every six hours, in the system's zone.
    m_view.m_hourLabels.clear();
    // Five marks, both ends included. The list cleared above is filled again on each painting, so
    // it holds the labels as last drawn and does not grow.
    for (int hour = 0; hour <= 24; hour += 6) {
        const Date at = samples.front().date + hour * 3600.0;
        const double x = xFor(at);
        painter.setPen(QPen(ink(0.055), 0.5));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(at.unixTime() * 1000));
        // An "a" in the locale's short time format, as in "h:mm AP", is taken to mean a 12-hour
        // clock: 15:00 then reads "3 pm", and otherwise "15".
        const QString label = QLocale().toString(local.time(),
            QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive)
                ? QStringLiteral("h ap")
                : QStringLiteral("HH"));
        // Centred under its mark, but kept whole inside the view: the first mark is at its left edge.
        const double labelWidth = std::ceil(QFontMetricsF(axisFont).horizontalAdvance(label)) + 2;
        // std::clamp() needs its lower bound not to exceed the upper, which the inner maximum
        // ensures even for a label wider than the view.
        const double labelLeft = std::clamp(x - labelWidth / 2, 0.0, std::max(0.0, w - labelWidth));
        const QRectF box(labelLeft, plot.bottom() + 2, labelWidth, 12);
        text(painter, box, Qt::AlignCenter, label, axisFont, ink(0.42));
        m_view.m_hourLabels.push_back({box, label});
    }
    QPainterPath curve;
    QPainterPath area;
    // The area starts and ends on the horizon line, so the fill lies between that line and the
    // curve, also where the Moon is below the horizon.
    area.moveTo(xFor(samples.front().date), yFor(0));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const QPointF point(xFor(samples[i].date), yFor(samples[i].altitude));
        if (i == 0) {
            curve.moveTo(point);
        } else {
            curve.lineTo(point);
        }
        area.lineTo(point);
    }
    area.lineTo(xFor(samples.back().date), yFor(0));
    area.closeSubpath();
    QLinearGradient fill(plot.topLeft(), plot.bottomLeft());
    fill.setColorAt(0, ink(0.13));
    fill.setColorAt(1, ink(0.005));
    painter.fillPath(area, fill);
    QPen line1(ink(0.7), 1.4);
    line1.setCapStyle(Qt::FlatCap);
    line1.setJoinStyle(Qt::MiterJoin);
    painter.setPen(line1);
    // drawPath() also fills with the current brush; without this, a brush left set earlier would
    // fill in the open curve.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
    y += chartHeight + sectionSpacing;

    // Phase progression.
    text(painter, QRectF(0, y, w, 12), Qt::AlignLeft | Qt::AlignVCenter, astronomyText("PHASE PROGRESSION"),
        font(8, QFont::Bold), ink(0.48), 0.9);
    text(painter, QRectF(0, y, w, 12), Qt::AlignRight | Qt::AlignVCenter,
        astronomyText("NEW %1").arg(c.nextNew) + QStringLiteral("  ·  ") + astronomyText("FULL %1").arg(c.nextFull),
        font(7, QFont::Bold, true), ink(0.38));
    y += 12 + 12;
    // Each sample gets an equal share with its disc in the middle: 420 wide and seven samples give
    // 60 each, with centres at 30, 90 and so on to 390.
    const double share = w / static_cast<double>(c.phaseSamples.size());
    for (std::size_t i = 0; i < c.phaseSamples.size(); ++i) {
        const auto& sample = c.phaseSamples[i];
        const double cx = share * (static_cast<double>(i) + 0.5);
        paintMoonPhaseGraphic(painter, QRectF(cx - 17, y, 34, 34), sample.illumination, sample.direction, ink(1));
        text(painter, QRectF(cx - share / 2, y + 34 + 7, share, 12), Qt::AlignCenter, sample.label,
            font(7, QFont::Medium, true), ink(0.42));
    }
    y += 34 + 7 + 12 + sectionSpacing;

    paintAstronomySymbol(painter, QStringLiteral("scope"), QRectF(0, y + 1, 9, 9), ink(0.32));
    text(painter, QRectF(14, y, w - 14, 12), Qt::AlignLeft | Qt::AlignVCenter,
        astronomyText("Calculated locally · no network · planning accuracy, not for navigation"),
        font(7, QFont::Medium), ink(0.32));
}

MoonExpandedWorkspaceView::MoonExpandedWorkspaceView(AppModel& model, double fontScale, QWidget* parent)
    : QScrollArea(parent)
    , m_model(model)
    , m_fontScale(fontScale)
{
    setFrameShape(QFrame::NoFrame);
    // Hiding the bars does not stop scrolling; the wheel still moves the body.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body's size is set by refresh(), not by the scroll area, because its height comes from
    // layoutHeight().
    setWidgetResizable(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    m_body = new Body(*this);
    setWidget(m_body);
    m_body->setAutoFillBackground(false); // the scroll area turns it on
    const auto onChange = [this] { refresh(); };
    m_model.now.observe(this, onChange);
    m_model.weatherPlace.observe(this, onChange);
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    // Needs m_body, hence last; it gives the body its first content, so no painting finds the
    // sample lists empty.
    refresh();
}

void MoonExpandedWorkspaceView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The base class takes in the new size first; the body is then fitted to the viewport's width.
    refresh();
}

void MoonExpandedWorkspaceView::refresh()
{
    m_content = MoonWorkspaceContent::make(m_model.now.peek(), m_model.weatherLatitude.peek(),
        m_model.weatherLongitude.peek(), astronomyTimeZone(m_model.weatherTimeZoneIdentifier.peek()));
    // The layout is never squeezed below 420; in a narrower viewport the body keeps that width and
    // its right side is out of view.
    const int width = std::max(viewport()->width(), 420);
    m_body->resize(width, static_cast<int>(std::ceil(m_body->layoutHeight(width))));
    // Asked for explicitly, since resizing to an unchanged size causes no repaint although the
    // content is new.
    m_body->update();
}

} // namespace quillfen
