/*
 * Computes and draws the compact moon card. Observers of the model's clock, weather place,
 * expanded module and appearance all lead to refresh(), which recomputes the snapshot, the texts
 * and the location name, renews the two buttons and asks for a repaint. paintEvent() then works
 * from those stored members and calculates no astronomy itself. Its vertical positions are built
 * from the same constants and font sizes as sizeHint(), which fixes the height once at
 * construction, so a change to a row has to be made in both.
 */
#include "Quillfen/Astronomy/Views/MoonDashboardCard.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Astronomy/Views/MoonPhaseGraphic.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DashboardColumnEditing.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace quillfen {

namespace {

constexpr double inset = 10;
constexpr double headerHeight = 18;
constexpr double rowSpacing = 7;
constexpr double graphicSize = 48;

// The format goes through astronomyText() before the number is put in, so the text that comes back
// must still hold %1. In "%1% illuminated" only the %1 is replaced and the second percent sign
// stays: 64 gives "64% illuminated".
QString localizedNumber(const char* format, long long value)
{
    return astronomyText(format).arg(QLocale().toString(value));
}

} // namespace

// The drawn texts that depend on the snapshot are made here rather than while painting, because
// refresh() compares two of these results to decide whether a clock tick needs a repaint.
MoonCardTexts MoonCardTexts::make(const LunarSnapshot& snapshot, const QTimeZone& zone)
{
    MoonCardTexts texts;
    // The std::string copy supplies the terminating zero for c_str(); it is a temporary that lives
    // until the end of this statement, long enough for the call itself.
    texts.phaseName = astronomyText(std::string(rawValue(snapshot.phase)).c_str());
    texts.illuminated = localizedNumber("%1% illuminated", std::llround(snapshot.illumination * 100));
    // The halfway point of the cycle is 0.5: a fraction of 0.25 is waxing, and exactly 0.5 already
    // counts as waning.
    const bool waxing = snapshot.phaseFraction < 0.5;
    texts.direction = astronomyText(waxing ? "Waxing" : "Waning");
    texts.directionSymbol = waxing ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right");
    // Label, symbol and time are set together or not at all. Without an event the label stays
    // empty, and paintEvent() tests that alone before it uses the other two.
    if (snapshot.nextHorizonEvent) {
        const bool rise = snapshot.nextHorizonEvent->kind == LunarHorizonEventKind::rise;
        texts.horizonLabel = astronomyText(rise ? "Moonrise" : "Moonset");
        texts.horizonSymbol = rise ? QStringLiteral("arrow.up.right") : QStringLiteral("arrow.down.right");
        texts.horizonTime = formatAstronomyDate(snapshot.nextHorizonEvent->date, "EEEjm", zone);
    }
    texts.age = astronomyText("%1 days").arg(QLocale().toString(snapshot.ageDays, 'f', 1));
    texts.altitude = fixedFormat("%+.0f°", snapshot.altitudeDegrees);
    texts.azimuth = fixedFormat("%.0f°", snapshot.azimuthDegrees);
    // Rounded to whole thousands: 384,400 km becomes 384 and reads "384K km".
    texts.distance = localizedNumber("%1K km", std::llround(snapshot.distanceKilometers / 1000));
    texts.nextNewMoon = formatAstronomyDate(snapshot.nextNewMoon, "MMMd", zone);
    texts.nextFullMoon = formatAstronomyDate(snapshot.nextFullMoon, "MMMd", zone);
    return texts;
}

MoonDashboardCard::MoonDashboardCard(AppModel& model, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_fontScale(fontScale)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_expand = new DesktopIconButton(
        QStringLiteral("arrow.up.left.and.arrow.down.right"), astronomyText("Expand Moon view"),
        atOpacity(palette().ink, 0.48), [this] { toggleMoonExpansion(m_model); }, this);
    m_expand->setObjectName(QStringLiteral("moonExpandButton"));
    m_fullDesktop = new DesktopIconButton(
        QStringLiteral("rectangle.inset.filled"), astronomyText("Open Moon & Solar System in Dera Dovodov"),
        atOpacity(palette().appKitInk, 0.56), [this] { openInFullDesktop(m_model, DesktopModule::moon); }, this);
    m_fullDesktop->setObjectName(QStringLiteral("moonFullDesktopButton"));
    // These two sizes are repeated as numbers in placeButtons() and in the header's buttonsWidth,
    // so all three places change together.
    m_fullDesktop->setFixedSize(18, 18);
    m_expand->setFixedSize(16, 16);

    const auto onChange = [this] { refresh(); };
    // Only the clock asks for the comparison. The other observers redraw without it, which the
    // appearance needs: colours are not among the values compared, so a switch to dark would
    // otherwise go unseen.
    m_model.now.observe(this, [this] { refresh(true); });
    m_model.weatherPlace.observe(this, onChange);
    m_model.expandedDesktopModule.observe(this, onChange);
    m_model.usesDarkDesktopAppearance.observe(this, onChange);
    // Comes after both buttons are made, because refresh() updates them through their pointers.
    refresh();
    setFixedHeight(sizeHint().height());
}

const DesktopDashboardPalette& MoonDashboardCard::palette() const
{
    return DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
}

QSize MoonDashboardCard::sizeHint() const
{
    // Follows paintEvent() from top to bottom: the fixed parts add up to 95, to which come the
    // heights of the metric label, the metric value and the next-phase line, each rounded up to a
    // whole number.
    const double height = 4 + headerHeight + rowSpacing + graphicSize + rowSpacing
        + std::ceil(QFontMetricsF(astronomyFont(7, QFont::DemiBold, m_fontScale)).height())
        + std::ceil(QFontMetricsF(astronomyFont(9, QFont::Normal, m_fontScale)).height()) + rowSpacing
        + std::ceil(QFontMetricsF(astronomyFont(8, QFont::Medium, m_fontScale)).height()) + 4;
    return QSize(330, static_cast<int>(std::ceil(height)));
}

void MoonDashboardCard::refresh(bool onlyWhenChanged)
{
    // Copies of the previous call's values, taken before the members are overwritten below; the
    // comparison needs both sides.
    const double shownIllumination = m_snapshot.illumination;
    const MoonCardTexts shownTexts = m_texts;
    const QString shownLocation = m_locationName;
    m_snapshot = LunarCalculator::snapshot(
        m_model.now.peek(), m_model.weatherLatitude.peek(), m_model.weatherLongitude.peek());
    m_texts = MoonCardTexts::make(m_snapshot, astronomyTimeZone(m_model.weatherTimeZoneIdentifier.peek()));
    m_locationName = QString::fromStdString(m_model.weatherLocationName.peek());
    const bool expanded = m_model.isModuleExpanded(DesktopModule::moon);
    // The clock ticks every second; then the card is drawn again only when something it shows has
    // changed (a text, the place, the expansion, or the drawn phase by a visible amount).
    if (onlyWhenChanged && m_texts == shownTexts && m_locationName == shownLocation && expanded == m_shownExpanded
        && std::abs(m_snapshot.illumination - shownIllumination) < 0.001)
        return;
    // Reached only when the card is to be redrawn, so this flag matches the symbol and help text
    // the button was last given. The constructor's call asks for no comparison and therefore gets
    // here too.
    m_shownExpanded = expanded;
    const QString help = astronomyText(expanded ? "Close expanded Moon view" : "Expand Moon view");
    // The button is given its symbol, help, tint and action again as one set; the tint is computed
    // here, so this call is also what carries a changed appearance to it.
    m_expand->update(expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                              : QStringLiteral("arrow.up.left.and.arrow.down.right"),
        help, atOpacity(palette().ink, 0.48), [this] { toggleMoonExpansion(m_model); });
    m_expand->setAccessibleName(help);
    m_fullDesktop->update(QStringLiteral("rectangle.inset.filled"),
        astronomyText("Open Moon & Solar System in Dera Dovodov"), atOpacity(palette().appKitInk, 0.56),
        [this] { openInFullDesktop(m_model, DesktopModule::moon); });
    setAccessibleName(astronomyText("Lunar details for %1").arg(m_locationName));
    update();
}

void MoonDashboardCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void MoonDashboardCard::placeButtons()
{
    // Measured from the right edge, so it has to run again at each resize. In a card 330 wide the
    // right limit is 320, which puts the larger button at 302 and the smaller at 279; tops of 4
    // and 5 with heights of 18 and 16 give both the same centre line, 13.
    const double right = width() - inset;
    m_fullDesktop->move(static_cast<int>(right - 18), 4);
    m_expand->move(static_cast<int>(right - 18 - 7 - 16), 5);
}

void MoonDashboardCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = palette().ink;
    const double width = this->width() - 2 * inset;

    // Header: the location, upper-cased, at the trailing edge before the two buttons; it shrinks to
    // 75 % before it is cut.
    const double buttonsWidth = 18 + 7 + 16 + 7;
    QFont locationFont = astronomyFont(8, QFont::Medium, m_fontScale);
    const QString location = m_locationName.toUpper();
    const double room = width - buttonsWidth;
    if (QFontMetricsF(locationFont).horizontalAdvance(location) > room) {
        // One reduction only, not a loop: a pixel size of 8 becomes 6, and elidedText() below cuts
        // what is still too long. The lower bound of 1 is there because setPixelSize() does not
        // accept zero or less.
        locationFont.setPixelSize(std::max(1, static_cast<int>(std::lround(locationFont.pixelSize() * 0.75))));
    }
    painter.setFont(locationFont);
    painter.setPen(atOpacity(ink, secondaryTextOpacity));
    const QString shown = QFontMetricsF(locationFont).elidedText(location, Qt::ElideRight, room);
    painter.drawText(QRectF(inset, 4, room, headerHeight), Qt::AlignRight | Qt::AlignVCenter, shown);

    // Phase row.
    const double phaseTop = 4 + headerHeight + rowSpacing;
    paintMoonPhaseGraphic(painter, QRectF(inset, phaseTop, graphicSize, graphicSize), m_snapshot.illumination,
        m_snapshot.direction(), ink);
    const QFont nameFont = astronomyFont(11, QFont::Medium, m_fontScale);
    const QFont captionFont = astronomyFont(10, QFont::Normal, m_fontScale, true);
    const double textLeft = inset + graphicSize + 11;
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double captionHeight = QFontMetricsF(captionFont).height();
    const double columnTop = phaseTop + (graphicSize - nameHeight - 2 - captionHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(atOpacity(ink, 0.9));
    painter.drawText(
        QRectF(textLeft, columnTop, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, m_texts.phaseName);
    painter.setFont(captionFont);
    const QFontMetricsF caption(captionFont);
    // x moves along the caption line piece by piece. drawText() with a point takes it as the
    // baseline, hence the added ascent; the calls with a rectangle take its top instead.
    double x = textLeft;
    const double captionTop = columnTop + nameHeight + 2;
    painter.setPen(atOpacity(ink, secondaryTextOpacity));
    painter.drawText(QPointF(x, captionTop + caption.ascent()), m_texts.illuminated);
    x += caption.horizontalAdvance(m_texts.illuminated) + 5;
    painter.setPen(atOpacity(ink, 0.3));
    painter.drawText(QPointF(x, captionTop + caption.ascent()), QStringLiteral("·"));
    x += caption.horizontalAdvance(QStringLiteral("·")) + 5;
    const double symbol = caption.ascent() * 0.8;
    paintAstronomySymbol(painter, m_texts.directionSymbol,
        QRectF(x, captionTop + (captionHeight - symbol) / 2, symbol, symbol), atOpacity(ink, 0.5));
    x += symbol + 3;
    painter.setPen(atOpacity(ink, secondaryTextOpacity));
    painter.drawText(QPointF(x, captionTop + caption.ascent()), m_texts.direction);

    if (m_texts.horizonLabel) {
        const QFont labelFont = astronomyFont(10, QFont::Medium, m_fontScale);
        const QFont timeFont = astronomyFont(10, QFont::Normal, m_fontScale, true);
        const QFontMetricsF labelMetrics(labelFont);
        const double right = inset + width;
        const double top = phaseTop + (graphicSize - labelMetrics.height() - 2 - QFontMetricsF(timeFont).height()) / 2;
        painter.setFont(labelFont);
        painter.setPen(atOpacity(ink, 0.65));
        const double labelWidth = labelMetrics.horizontalAdvance(*m_texts.horizonLabel);
        painter.drawText(QPointF(right - labelWidth, top + labelMetrics.ascent()), *m_texts.horizonLabel);
        const double arrow = labelMetrics.ascent() * 0.8;
        paintAstronomySymbol(painter, m_texts.horizonSymbol,
            QRectF(right - labelWidth - arrow - 3, top + (labelMetrics.height() - arrow) / 2, arrow, arrow),
            atOpacity(ink, 0.65));
        painter.setFont(timeFont);
        painter.drawText(QRectF(inset, top + labelMetrics.height() + 2, width, QFontMetricsF(timeFont).height()),
            Qt::AlignRight | Qt::AlignVCenter, m_texts.horizonTime);
    }

    // Metrics row: four cells sharing the width.
    const double metricsTop = phaseTop + graphicSize + rowSpacing;
    const QFont labelFont = astronomyFont(7, QFont::DemiBold, m_fontScale);
    const QFont valueFont = astronomyFont(9, QFont::Normal, m_fontScale, true);
    // Three gaps of 8 come off before the division: in a card 330 wide, 310 gives cells of 71.5,
    // starting at 10, 89.5, 169 and 248.5.
    const double cellWidth = (width - 3 * 8) / 4;
    const std::array<std::pair<const char*, QString>, 4> cells{{{"Age", m_texts.age}, {"Altitude", m_texts.altitude},
        {"Azimuth", m_texts.azimuth}, {"Distance", m_texts.distance}}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const double left = inset + static_cast<double>(i) * (cellWidth + 8);
        painter.setFont(labelFont);
        painter.setPen(atOpacity(ink, secondaryTextOpacity));
        const double labelHeight = QFontMetricsF(labelFont).height();
        painter.drawText(QRectF(left, metricsTop, cellWidth, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
            astronomyText(cells[i].first).toUpper());
        painter.setFont(valueFont);
        painter.setPen(atOpacity(ink, 0.68));
        painter.drawText(QRectF(left, metricsTop + labelHeight + 1, cellWidth, QFontMetricsF(valueFont).height()),
            Qt::AlignLeft | Qt::AlignVCenter, cells[i].second);
    }

    // Next phases.
    const double nextTop
        = metricsTop + QFontMetricsF(labelFont).height() + 1 + QFontMetricsF(valueFont).height() + rowSpacing;
    const QFont nextFont = astronomyFont(8, QFont::Medium, m_fontScale, true);
    painter.setFont(nextFont);
    painter.setPen(atOpacity(ink, secondaryTextOpacity));
    const double nextHeight = QFontMetricsF(nextFont).height();
    // Both phases share one row and one rectangle; only the alignment separates them.
    painter.drawText(QRectF(inset, nextTop, width, nextHeight), Qt::AlignLeft | Qt::AlignVCenter,
        astronomyText("Next New Moon") + QStringLiteral("  ") + m_texts.nextNewMoon);
    painter.drawText(QRectF(inset, nextTop, width, nextHeight), Qt::AlignRight | Qt::AlignVCenter,
        astronomyText("Next Full Moon") + QStringLiteral("  ") + m_texts.nextFullMoon);
}

} // namespace quillfen
