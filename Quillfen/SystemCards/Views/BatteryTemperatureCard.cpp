/*
 * Shows the latest battery temperature with its trend, a graph of the last hour and a row with the
 * hour's start and end. refresh() derives a new state from the model, compares it with m_state and
 * invalidates just the bands of the card that differ; paintEvent() later draws from m_state,
 * reading nothing but the colours from the model. Without a graph a placeholder takes its place,
 * with a spinner if the state asks for one. followSpinner() runs the spinner's timer and has to be
 * called after anything that its conditions depend on changes. All rectangles derive from the
 * fonts and the width, so layout and repaint areas agree.
 */
#include "Quillfen/SystemCards/Views/BatteryTemperatureCard.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/SystemCards/Views/SystemCardStyle.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillfen {

namespace {

constexpr double topInset = 6; // the spacing below the title row
constexpr double rowSpacing = 6;
constexpr double horizontalInset = 10;
constexpr double graphHeight = 38;
// The gap between the three equal columns of the footer.
constexpr double footerSpacing = 5;
constexpr double readingSpacing = 4;
// Tied to the interval below: 8 steps of 125 ms make 1000 ms, so changing one alone changes the
// speed of the turn.
constexpr int spinnerSpokes = 8;
// One turn a second.
constexpr std::chrono::milliseconds spinnerInterval{125};

} // namespace

// The timer is created before the first refresh(), which reaches it through followSpinner(). The
// height can be fixed once at the end, because it depends on the fonts and constants and not on
// the state.
BatteryTemperatureCard::BatteryTemperatureCard(AppModel& model, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_fontScale(fontScale)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty child laid over the painted footer, which gives assistive technology an element to
    // name there. Mouse events pass through it to the card.
    m_footerAccessibility = new QWidget(this);
    m_footerAccessibility->setAccessibleName(systemCardText("Battery temperature graph: one hour"));
    m_footerAccessibility->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinnerTimer = new QTimer(this);
    m_spinnerTimer->setInterval(spinnerInterval);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % spinnerSpokes;
        update(spinnerRepaintRect()); // only the spinner's square is drawn again
    });

    m_model.latestSample.observe(this, [this] { refresh(); });
    m_model.samples.observe(this, [this] { refresh(); });
    m_model.hasBatteryTemperatureSensor.observe(this, [this] { refresh(); });
    // The time only moves the footer while there is no sample to anchor the hour.
    m_model.now.observe(this, [this] {
        if (m_model.samples.peek().empty()) {
            refresh();
        }
    });
    // Colours are looked up while painting and are no part of m_state, so a repaint of the whole
    // card is enough and the state stays.
    m_model.usesDarkDesktopAppearance.observe(this, [this] { update(); });
    m_model.screensAreDark.observe(this, [this] { followSpinner(); });
    refresh();
    setFixedHeight(sizeHint().height());
}

// Hides QWidget::palette() within this class. The choice is made again at each call, so a change
// of appearance shows at the next paint.
const DesktopDashboardPalette& BatteryTemperatureCard::palette() const
{
    return DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
}

QFont BatteryTemperatureCard::readingFont() const
{
    return systemCardFont(14, QFont::Medium, m_fontScale);
}

QFont BatteryTemperatureCard::unitFont() const
{
    return systemCardFont(7, QFont::Medium, m_fontScale);
}

// The system's title 3 style (15 points) at semibold, for the trend symbol.
QFont BatteryTemperatureCard::trendSymbolFont() const
{
    return systemCardFont(15, QFont::DemiBold, m_fontScale);
}

// The system's caption 2 style (10 points).
QFont BatteryTemperatureCard::captionFont() const
{
    return systemCardFont(10, QFont::Normal, m_fontScale);
}

QFont BatteryTemperatureCard::footerFont() const
{
    QFont font = systemCardFont(7, QFont::Medium, m_fontScale);
    return font;
}

// The taller of two things: the trend symbol with its word one pixel below, or the reading's line.
// Rounding up keeps the graph on whole pixels: a 15 pixel symbol over a 12.4 high line gives 28.4,
// so 29, and the graph starts at 6 + 29 + 6 = 41.
double BatteryTemperatureCard::readingRowHeight() const
{
    const double trendStack = trendSymbolFont().pixelSize() + 1 + textLineHeight(captionFont());
    return std::ceil(std::max(trendStack, textLineHeight(readingFont())));
}

// The width stops at zero when the card is narrower than its two insets, 20 in all; paintGraph()
// then draws nothing.
QRectF BatteryTemperatureCard::graphRect() const
{
    const double top = topInset + readingRowHeight() + rowSpacing;
    return QRectF(horizontalInset, top, std::max(0.0, width() - 2 * horizontalInset), graphHeight);
}

QRectF BatteryTemperatureCard::footerRect() const
{
    const QRectF graph = graphRect();
    return QRectF(graph.left(), graph.bottom() + rowSpacing, graph.width(), std::ceil(textLineHeight(footerFont())));
}

// Repeats the sum that graphRect() and footerRect() build up, so a change to the rows there has to
// be made here too, or the footer is cut off or leaves a gap. A reading row of 29 and a footer of
// 9 give 6 + 29 + 6 + 38 + 6 + 9 = 94.
QSize BatteryTemperatureCard::sizeHint() const
{
    const double height = topInset + readingRowHeight() + rowSpacing + graphHeight + rowSpacing
        + std::ceil(textLineHeight(footerFont()));
    return QSize(330, static_cast<int>(std::ceil(height)));
}

// paintFooter() picks these by position: start, middle label, end.
QStringList BatteryTemperatureCard::footerTexts() const
{
    return {graphTimeText(m_state.rangeStart), systemCardText("1 HOUR"), graphTimeText(m_state.rangeEnd)};
}

QString BatteryTemperatureCard::graphTimeText(Date date)
{
    return formatShortTime(date);
}

// A Catmull-Rom curve written as cubic Béziers, which passes through all the points; a single
// point yields a path without a line. The control points lie a sixth of the way along the chord
// between a point's neighbours, so the pieces join without a corner. For (0,0), (6,6), (12,0) the
// first piece has controls (1,1) and (4,6) and the second begins with (8,6), level on both sides
// of (6,6).
QPainterPath BatteryTemperatureCard::smoothCurve(const std::vector<QPointF>& points)
{
    QPainterPath path;
    if (points.empty()) {
        return path;
    }
    path.moveTo(points.front());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The first and last points have no outer neighbour and stand in for it themselves, which
        // also keeps the indices in range.
        const QPointF& p0 = points[i == 0 ? 0 : i - 1];
        const QPointF& p1 = points[i];
        const QPointF& p2 = points[i + 1];
        const QPointF& p3 = points[std::min(i + 2, points.size() - 1)];
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    return path;
}

// Works by comparing `next` with m_state, so the comparisons must come before the move, and
// followSpinner() after it because it asks the new state.
void BatteryTemperatureCard::refresh()
{
    BatteryTemperatureCardState next = batteryTemperatureCardState(m_model.latestSample.peek(), m_model.samples.peek(),
        m_model.now.peek(), m_model.hasBatteryTemperatureSensor.peek());
    // Only the rows whose content changed are drawn again: a sample a minute moves the graph and the
    // footer, while the reading and the trend often stay as they were.
    const QRectF graph = graphRect();
    // The gaps around the graph are split in half so that the three bands cover the card without
    // holes. A graph from 41 to 79 gives bands that meet at 38 and 82; toAlignedRect() widens them
    // to whole pixels.
    const double graphTop = graph.top() - rowSpacing / 2;
    const double graphBottom = graph.bottom() + rowSpacing / 2;
    const bool rangeChanged = next.rangeStart != m_state.rangeStart || next.rangeEnd != m_state.rangeEnd;
    QRegion changed;
    if (next.latestTemperatureText != m_state.latestTemperatureText || next.trend != m_state.trend) {
        changed += QRectF(0, 0, width(), graphTop).toAlignedRect();
    }
    // The temperature bounds count as well: new bounds move the whole curve even when the samples
    // are equal. The sensor flag decides which placeholder is shown.
    if (rangeChanged || next.graphSamples != m_state.graphSamples || next.lowerCelsius != m_state.lowerCelsius
        || next.upperCelsius != m_state.upperCelsius || next.hasSensor != m_state.hasSensor) {
        changed += QRectF(0, graphTop, width(), graphBottom - graphTop).toAlignedRect();
    }
    // The footer's times come from the range alone, and its middle label is fixed.
    if (rangeChanged) {
        changed += QRectF(0, graphBottom, width(), height() - graphBottom).toAlignedRect();
    }
    m_state = std::move(next);
    followSpinner();
    if (!changed.isEmpty()) {
        update(changed);
    }
}

// Runs the timer while the card is visible, the state wants a spinner and the screens are lit, so
// that no ticks are spent on something unseen.
void BatteryTemperatureCard::followSpinner()
{
    const bool spins = isVisible() && m_state.showsSpinner() && !m_model.screensAreDark.peek();
    // Starting a running QTimer begins its interval anew, so frequent refreshes would hold back
    // the next step; hence the check.
    if (spins && !m_spinnerTimer->isActive()) {
        m_spinnerTimer->start();
    } else if (!spins) {
        m_spinnerTimer->stop();
    }
}

void BatteryTemperatureCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The footer's rectangle follows the card's width, so its accessible child is laid out again
    // here.
    m_footerAccessibility->setGeometry(footerRect().toAlignedRect());
}

void BatteryTemperatureCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followSpinner();
}

void BatteryTemperatureCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followSpinner();
}

void BatteryTemperatureCard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Qt merges pending updates, and event->rect() bounds them all. A change elsewhere on the card
    // therefore makes the rectangle too large for this test, and everything is painted.
    if (m_state.showsSpinner() && spinnerRepaintRect().contains(event->rect())) {
        paintSpinner(painter); // a turn of the spinner: nothing else has changed
        return;
    }
    paintReadingRow(painter);
    if (m_state.showsGraph()) {
        paintGraph(painter);
    } else {
        paintPlaceholder(painter);
    }
    paintFooter(painter);
}

void BatteryTemperatureCard::paintReadingRow(QPainter& painter) const
{
    const QColor ink = palette().ink;
    const double top = topInset;
    const double rowHeight = readingRowHeight();
    const QFont caption = captionFont();
    const QFontMetricsF captionMetrics(caption);
    // Every text of the row sits on the trend word's baseline.
    const double baseline = top + rowHeight - captionMetrics.descent();
    const double left = horizontalInset;
    const double right = width() - horizontalInset;

    const QString reading = QString::fromStdString(m_state.latestTemperatureText);
    painter.setFont(readingFont());
    painter.setPen(atOpacity(ink, 0.88));
    painter.drawText(QPointF(left, baseline), reading);
    // Measured with the reading's own font, since the painter moves to the smaller unit font next
    // and the unit has to start right after the number.
    const double readingWidth = QFontMetricsF(readingFont()).horizontalAdvance(reading);
    painter.setFont(unitFont());
    painter.setPen(atOpacity(ink, smallSecondaryTextOpacity));
    painter.drawText(QPointF(left + readingWidth + readingSpacing, baseline), systemCardText("\u00B0C"));

    // The trend: its symbol above its word, both against the trailing edge.
    if (!m_state.showsTrend()) {
        return;
    }
    const TemperatureTrendPresentation trend = temperatureTrendPresentation(m_state.trend);
    const QColor trendInk = atOpacity(ink, 0.7);
    const QString word = systemCardText(trend.word);
    painter.setFont(caption);
    painter.setPen(trendInk);
    painter.drawText(QPointF(right - captionMetrics.horizontalAdvance(word), baseline), word);
    const double symbolSide = trendSymbolFont().pixelSize();
    const double wordTop = baseline - captionMetrics.ascent();
    // Stacks the symbol one pixel above the word, the same pixel that readingRowHeight() allows
    // for, with its right edge on the word's.
    const QRectF symbolBox(right - symbolSide, wordTop - 1 - symbolSide, symbolSide, symbolSide);
    paintSystemSymbol(painter, QString::fromLatin1(trend.symbolName), symbolBox, trendInk);
}

// Needs a state with at least one graph sample, as the first and last points close the filled
// area, and a battery reading in each sample. paintEvent() comes here only when the state shows a
// graph.
void BatteryTemperatureCard::paintGraph(QPainter& painter) const
{
    const QRectF area = graphRect();
    const QColor ink = palette().ink;
    const double span = m_state.rangeEnd - m_state.rangeStart;
    const double depth = m_state.upperCelsius - m_state.lowerCelsius;
    // Both differences are divisors below, so an empty range or equal bounds must end here.
    if (span <= 0 || depth <= 0 || area.width() <= 0) {
        return;
    }
    std::vector<QPointF> points;
    points.reserve(m_state.graphSamples.size());
    for (const TemperatureSample& sample : m_state.graphSamples) {
        // Time maps to the width and temperature to the height, measured up from the bottom. In a
        // 300 by 38 area, a sample 900 s into 3600 s lies 75 from the left; 36 degrees between
        // bounds of 30 and 40 lies 22.8 above the bottom.
        const double x = area.left() + (sample.recordedAt - m_state.rangeStart) / span * area.width();
        const double y = area.bottom() - (*sample.batteryCelsius - m_state.lowerCelsius) / depth * area.height();
        points.emplace_back(x, y);
    }
    const QPainterPath curve = smoothCurve(points);

    painter.save();
    // The smooth curve can swing past its points at a sharp turn; the clip keeps it out of the
    // neighbouring rows.
    painter.setClipRect(area);
    // A copy is closed along the bottom edge for the fill, so that the stroke below follows the
    // curve alone and not the sides.
    QPainterPath filled = curve;
    filled.lineTo(points.back().x(), area.bottom());
    filled.lineTo(points.front().x(), area.bottom());
    filled.closeSubpath();
    // The gradient spans the whole area, not the curve's height, so the tint at a given height is
    // the same whatever the readings.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, atOpacity(ink, 0.18));
    gradient.setColorAt(1, atOpacity(ink, 0));
    painter.fillPath(filled, gradient);
    QPen line(atOpacity(ink, 0.76), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
    painter.restore();
}

// The side follows the caption's size, so it grows with the font scale: a 10 pixel caption gives
// 12. It stands at the graph's left edge, halfway down.
QRectF BatteryTemperatureCard::spinnerRect() const
{
    const QRectF area = graphRect();
    const double side = std::round(captionFont().pixelSize() * 1.2);
    return QRectF(area.left(), area.center().y() - side / 2, side, side);
}

QRect BatteryTemperatureCard::spinnerRepaintRect() const
{
    return spinnerRect().toAlignedRect().adjusted(-1, -1, 1, 1); // a pixel around it for its antialiased edges
}

void BatteryTemperatureCard::paintSpinner(QPainter& painter) const
{
    const QColor ink = atOpacity(palette().ink, 0.7);
    const QRectF square = spinnerRect();
    const QPointF centre = square.center();

    // A small indeterminate spinner: spokes that fade behind the leading one.
    painter.save();
    const double outer = square.width() / 2;
    const double inner = outer * 0.45;
    for (int spoke = 0; spoke < spinnerSpokes; ++spoke) {
        const int age = (spoke - m_spinnerStep + spinnerSpokes) % spinnerSpokes;
        const double angle = 2 * M_PI * spoke / spinnerSpokes;
        // Spoke 0 points straight up and the numbers go clockwise: spoke 2 has an angle of pi/2
        // and the direction (1, 0), to the right.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        QPen pen(atOpacity(ink, ink.alphaF() * (1.0 - 0.8 * age / spinnerSpokes)), std::max(1.0, outer * 0.28),
            Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
    painter.restore();
}

void BatteryTemperatureCard::paintPlaceholder(QPainter& painter) const
{
    const QRectF area = graphRect();
    const QColor ink = atOpacity(palette().ink, 0.7);
    const QFont caption = captionFont();
    painter.setFont(caption);
    painter.setPen(ink);
    if (!m_state.hasSensor) {
        // Nothing to wait for: a still line in the spinner's place.
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(caption).elidedText(
                systemCardText(noBatteryTemperatureSensorText), Qt::ElideRight, area.width()));
        return;
    }
    const double spinnerSide = spinnerRect().width();
    // paintSpinner() saves and restores the painter, so the caption font and ink set above still
    // hold for the text after it.
    paintSpinner(painter);
    // The text starts 6 past the spinner, 18 from the left for a side of 12, and is shortened to
    // the width that remains.
    const QRectF textArea(area.left() + spinnerSide + 6, area.top(), area.width() - spinnerSide - 6, area.height());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(caption).elidedText(
            systemCardText("Collecting temperature history\u2026"), Qt::ElideRight, textArea.width()));
}

void BatteryTemperatureCard::paintFooter(QPainter& painter) const
{
    const QRectF footer = footerRect();
    // Three equal columns with two gaps: a footer 310 wide gives (310 - 10) / 3 = 100, so they
    // start at 0, 105 and 210.
    const double column = (footer.width() - 2 * footerSpacing) / 3;
    const QStringList texts = footerTexts();
    QFont font = footerFont();
    painter.setPen(atOpacity(palette().ink, smallSecondaryTextOpacity));
    painter.setFont(font);
    painter.drawText(
        QRectF(footer.left(), footer.top(), column, footer.height()), Qt::AlignLeft | Qt::AlignVCenter, texts[0]);
    painter.drawText(QRectF(footer.right() - column, footer.top(), column, footer.height()),
        Qt::AlignRight | Qt::AlignVCenter, texts[2]);
    // The extra letter spacing is for the middle label alone, which is why that label is drawn
    // last, after both times.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.45);
    painter.setFont(font);
    painter.drawText(QRectF(footer.left() + column + footerSpacing, footer.top(), column, footer.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, texts[1]);
}

} // namespace quillfen
