/*
 * Shows hourly precipitation chances as a bar chart under a row of layer buttons. The host
 * supplies the hours and the chart height through the inputs and setters, and each paint asks for
 * the upcoming periods at the clock's current time. A choice in the button row is stored in the
 * inputs and passed on to the host. sizeHint and paintEvent add up the same heights, so they must
 * change together.
 */
#include "Quillfen/WeatherMaps/Views/WorldwidePrecipitationTimelineView.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/WeatherMaps/Views/WeatherLayerButtons.h"
#include "Quillfen/WeatherMaps/Views/WeatherMapViewSupport.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace quillfen {

namespace {
constexpr double headerHeight = 18;
constexpr double spacing = 7;
constexpr double lineHeight = 10;

// The hour of a date in the user's locale: "3 PM" where the locale uses AM/PM, else "15".
QString hourText(Date date)
{
    const QDateTime time = weatherLocalDateTime(date);
    const QLocale locale;
    // Qt writes the AM/PM marker of a time format as AP in either case, so finding it in the short
    // format tells a twelve-hour locale.
    const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(QStringLiteral("AP"), Qt::CaseInsensitive);
    return locale.toString(time.time(), twelveHour ? QStringLiteral("h AP") : QStringLiteral("HH"));
}
} // namespace

WorldwidePrecipitationTimelineView::WorldwidePrecipitationTimelineView(Inputs inputs, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_clock(clock)
{
    // The parent owns the row. The title "PRECIP" is not "RAIN", so the row offers no HYBRID
    // button.
    auto* buttons = new WeatherLayerButtons(
        m_inputs.palette, m_inputs.fontScale, QStringLiteral("PRECIP"), m_inputs.selectedLayer, this);
    buttons->onSelect = [this](WeatherMapLayer layer) {
        m_inputs.selectedLayer = layer;
        if (m_inputs.onSelectedLayerChange) {
            m_inputs.onSelectedLayerChange(layer);
        }
    };
    m_layerButtons = buttons;
    // The fixed vertical policy makes layouts take the height from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WorldwidePrecipitationTimelineView::setChartHeight(double height)
{
    if (height == m_inputs.chartHeight) {
        return;
    }
    m_inputs.chartHeight = height;
    // The chart height is part of sizeHint, so the layout has to ask again; a repaint alone would
    // keep the old widget height.
    updateGeometry();
    update();
}

void WorldwidePrecipitationTimelineView::setHourly(std::vector<PrecipitationPeriod> hourly)
{
    m_inputs.hourly = std::move(hourly);
    // New hours don't alter sizeHint, so a repaint is enough.
    update();
}

std::vector<PrecipitationPeriod> WorldwidePrecipitationTimelineView::upcomingPeriods() const
{
    // The clock is read at each call, so a repaint can move the chart on without new data from the
    // host.
    return upcomingPrecipitationPeriods(m_inputs.hourly, m_clock.now());
}

QSize WorldwidePrecipitationTimelineView::minimumSizeHint() const
{
    return weatherMapMinimumSize(sizeHint(), m_layerButtons);
}

QSize WorldwidePrecipitationTimelineView::sizeHint() const
{
    return {330, static_cast<int>(std::ceil(headerHeight + spacing + m_inputs.chartHeight + spacing + lineHeight))};
}

void WorldwidePrecipitationTimelineView::resizeEvent(QResizeEvent*)
{
    m_layerButtons->setGeometry(0, 0, m_layerButtons->sizeHint().width(), static_cast<int>(headerHeight));
}

void WorldwidePrecipitationTimelineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_inputs.palette.ink;
    painter.setFont(weatherFont(7, m_inputs.fontScale, QFont::Medium));
    painter.setPen(weatherInk(ink, smallSecondaryTextOpacity));
    painter.drawText(
        QRectF(0, 0, width(), headerHeight), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Worldwide"));

    const QRectF chart(0, headerHeight + spacing, width(), m_inputs.chartHeight);
    const auto periods = upcomingPeriods();
    // With no periods, size() - 1 would wrap around and the column width would divide by zero. The
    // header and source line are still drawn.
    if (!periods.empty()) {
        // Columns share the width left after gaps of 5: eight periods in 330 give (330 - 35) / 8 =
        // 36.875 each.
        const double columnWidth
            = (chart.width() - 5 * static_cast<double>(periods.size() - 1)) / static_cast<double>(periods.size());
        const QFont small = weatherFont(7, m_inputs.fontScale);
        const QFontMetricsF metrics(small);
        painter.setFont(small);
        for (std::size_t i = 0; i < periods.size(); ++i) {
            const double x = chart.left() + static_cast<double>(i) * (columnWidth + 5);
            const int p = periods[i].precipitationProbability;
            const double bar = precipitationBarHeight(p, m_inputs.chartHeight);
            const double labelHeight = metrics.height();
            // Each column is stacked upwards from the chart's bottom: hour, gap of 3, bar, gap of
            // 3, percentage. With the bottom at 91, labels 9 high and a bar of 20, the hour starts
            // at 82, the bar at 59 and the percentage at 47.
            const double hourTop = chart.bottom() - labelHeight;
            const double barTop = hourTop - 3 - bar;
            painter.setPen(weatherInk(ink, smallSecondaryTextOpacity));
            painter.drawText(QRectF(x, hourTop, columnWidth, labelHeight), Qt::AlignCenter, hourText(periods[i].date));
            painter.setPen(Qt::NoPen);
            painter.setBrush(
                weatherInk(m_inputs.palette.precipitationAccent, std::min(precipitationBarOpacity(p), 1.0)));
            // Half the shorter side keeps low bars rounded too: a bar 4 high and 36 wide gets a
            // radius of 2.
            const double radius = std::min(columnWidth, bar) / 2;
            painter.drawRoundedRect(QRectF(x, barTop, columnWidth, bar), radius, radius);
            // The bar was filled with no pen, and text is drawn with the pen, so it has to be set
            // again.
            painter.setPen(weatherInk(ink, smallSecondaryTextOpacity));
            painter.drawText(QRectF(x, barTop - 3 - labelHeight, columnWidth, labelHeight), Qt::AlignCenter,
                QStringLiteral("%1%").arg(p));
        }
    }
    painter.setFont(weatherFont(7, m_inputs.fontScale, QFont::Medium));
    painter.setPen(weatherInk(ink, smallSecondaryTextOpacity));
    painter.drawText(QRectF(0, chart.bottom() + spacing, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Source: Open-Meteo \u00B7 forecast, not radar imagery"));
}

} // namespace quillfen
