/*
 * Shows one day's forecast as rows under a title, an interval picker and a source line. The
 * constructor creates the fixed widgets once; after that a change, whether new hourly data through
 * setHourly() or a new interval through the observed setting, ends in render(). That method
 * derives the display from m_inputs and the current interval: it picks the forecast to show, turns
 * it into rows and writes them into the row widgets kept in m_rows. Two free functions supply the
 * notice for failed hourly data and the link that credits the worldwide provider.
 */
#include "Quillfen/Weather/Views/WeatherDayForecastView.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Weather/OpenMeteoWeatherService.h"
#include "Quillfen/Weather/TemperatureText.h"
#include "Quillfen/Weather/Views/WeatherForecastIntervalPicker.h"
#include "Quillfen/Weather/Views/WeatherViewStyle.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

namespace quillfen {

// Returns a row owned by parent. It carries no state of its own about the failure: the view builds
// it once and render() shows or hides it.
QWidget* hourlyForecastFallbackNotice(std::function<void()> onRetry, double fontScale, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("hourlyForecastFallbackNotice"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QFont font = weatherFont(8, QFont::Normal, fontScale);
    auto* text = weatherLabel(weatherText("Hourly forecast unavailable · showing JMA 3-hour forecast"), font,
        withOpacity(row->palette().color(QPalette::WindowText), 0.6), row);
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    auto* retry = new QPushButton(weatherText("Retry"), row);
    retry->setObjectName(QStringLiteral("hourlyRetryButton"));
    retry->setFlat(true);
    retry->setFont(font);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #0a84ff; padding: 0; }"));
    // With row as the context object the connection, and the copy of onRetry it holds, end when
    // the row is destroyed. An empty onRetry is accepted; the click then does nothing.
    QObject::connect(retry, &QPushButton::clicked, row, [onRetry] {
        if (onRetry) {
            onRetry();
        }
    });
    layout->addWidget(retry);
    return row;
}

QWidget* weatherAttributionBadge(
    const OpenMeteoForecast& forecast, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
{
    auto* badge = new QLabel(parent);
    badge->setObjectName(QStringLiteral("weatherAttributionBadge"));
    const QColor ink = withOpacity(palette.ink, smallSecondaryTextOpacity);
    badge->setFont(weatherFont(7, QFont::DemiBold, fontScale));
    badge->setTextFormat(Qt::RichText);
    // The URL is escaped because it lands inside a quoted attribute of rich text. All three values
    // go in with one arg() call, so a "%20" in the URL is not taken for a placeholder, as it could
    // be with chained calls. HexArgb keeps the ink's opacity, which the default name() would drop.
    badge->setText(QStringLiteral("<a href=\"%1\" style=\"text-decoration:none; color:%2\">%3</a>")
                       .arg(QString::fromStdString(forecast.attributionURL).toHtmlEscaped(), ink.name(QColor::HexArgb),
                           QString::fromLatin1(OpenMeteoWeatherService::providerName)));
    badge->setOpenExternalLinks(true);
    badge->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    const QString help = weatherText("Open-Meteo attribution");
    badge->setToolTip(help);
    badge->setAccessibleName(help);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; padding: 3px 6px; }")
                             .arg(withOpacity(palette.ink, 0.1).name(QColor::HexArgb)));
    return badge;
}

// Keeps a reference to interval, so the setting must outlive the view; the inputs and the palette
// are held as members of its own.
WeatherDayForecastView::WeatherDayForecastView(Inputs inputs, WeatherForecastIntervalSetting& interval,
    const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_interval(interval)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("weatherDayForecastView"));
    // 360 for the content plus the 16 of margin on each side, 392 in all.
    setFixedWidth(360 + 32);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(10);
    const QColor ink = m_palette.ink;
    const QColor secondary = withOpacity(ink, 0.6);
    const QFont caption = weatherFont(11, QFont::Normal, m_fontScale);

    m_title = weatherLabel(QString(), weatherFont(13, QFont::DemiBold, m_fontScale), ink, this);
    m_layout->addWidget(m_title);
    m_layout->addWidget(new WeatherForecastIntervalPicker(m_interval, m_palette, m_fontScale, this));
    m_jmaSource = weatherLabel(weatherText("3-hour forecast · JMA"), caption, secondary, this);
    m_layout->addWidget(m_jmaSource);
    m_openMeteoSource = new QWidget(this);
    m_openMeteoSourceLayout = new QHBoxLayout(m_openMeteoSource);
    m_openMeteoSourceLayout->setContentsMargins(0, 0, 0, 0);
    m_openMeteoSourceText = weatherLabel(QString(), caption, secondary, m_openMeteoSource);
    m_openMeteoSourceLayout->addWidget(m_openMeteoSourceText);
    m_openMeteoSourceLayout->addStretch(1);
    m_layout->addWidget(m_openMeteoSource);
    // The callback is looked up in m_inputs at the moment of the click, not captured when the
    // notice is built.
    m_fallback = hourlyForecastFallbackNotice(
        [this] {
            if (m_inputs.onRetry) {
                m_inputs.onRetry();
            }
        },
        m_fontScale, this);
    m_layout->addWidget(m_fallback);
    m_message = weatherLabel(QString(), caption, secondary, this);
    m_message->setWordWrap(true);
    m_layout->addWidget(m_message);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("dayForecastRows"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    // The stretch takes the spare height below the rows and so keeps them at the top; makeRow()
    // relies on it being the last item.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(list);
    // QScrollArea::setWidget() turns on the list's background filling, so both are switched off
    // after that call. In the other order the list would paint its own background over the panel.
    m_scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_layout->addWidget(m_scroll);

    // Observing and the first render() come last because render() uses the widgets created above
    // without null checks; the badge alone may still be missing.
    m_observation = interval.observable().observe([this] { render(); });
    render();
}

// Stores both values before the single render(), so the display never mixes a new forecast with an
// old failure flag. The other inputs stay as the constructor got them.
void WeatherDayForecastView::setHourly(std::optional<OpenMeteoForecast> hourlyForecast, bool hourlyFailed)
{
    m_inputs.hourlyForecast = std::move(hourlyForecast);
    m_inputs.hourlyFailed = hourlyFailed;
    render();
}

// Creates an empty row and inserts it at index m_rows.size(), just before the stretch: with three
// rows the stretch sits at index 3, the new row takes 3 and the stretch moves to 4. The caller
// must append the result to m_rows before asking for another, or the next row would land in front
// of this one.
WeatherDayForecastView::Row WeatherDayForecastView::makeRow()
{
    QWidget* list = m_scroll->widget();
    const QColor ink = m_palette.ink;
    const QFont rowFont = weatherFont(11, QFont::Normal, m_fontScale, true);
    Row row;
    row.line = new QWidget(list);
    auto* layout = new QHBoxLayout(row.line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    row.time = weatherLabel(QString(), rowFont, ink, row.line);
    // Each row has its own layout, so a fixed width is what lines the symbols up from row to row.
    // The condition's stretch then pushes temperature and precipitation to the right edge.
    row.time->setFixedWidth(62);
    layout->addWidget(row.time);
    row.symbol = new WeatherSymbolView(QString(), 16 * m_fontScale, ink, row.line, m_palette.precipitationAccent);
    layout->addWidget(row.symbol);
    row.condition = weatherLabel(QString(), rowFont, ink, row.line);
    layout->addWidget(row.condition, 1);
    row.temperature = weatherLabel(QString(), rowFont, ink, row.line);
    layout->addWidget(row.temperature);
    row.precipitation = weatherLabel(QString(), rowFont, withOpacity(ink, 0.6), row.line);
    layout->addWidget(row.precipitation);
    // Before the list's closing stretch.
    m_rowsLayout->insertWidget(static_cast<int>(m_rows.size()), row.line);
    return row;
}

// Can run any number of times: it sets the text and visibility of existing widgets, and creates
// widgets just for missing rows or a changed attribution link.
void WeatherDayForecastView::render()
{
    const WeatherForecastInterval interval = m_interval.peek();
    const bool jma = m_inputs.forecast.isJMA();
    // A JMA place is shown in Japan's time and the identifier in the inputs is not consulted;
    // other places use their own zone.
    const std::string zone = jma ? japanTimeZone : weatherDisplayZone(m_inputs.timeZoneIdentifier);
    const QTimeZone qZone(QByteArray::fromStdString(zone));

    // The instant is read in the place's zone so that the title names the local day: 22:00 UTC is
    // already 07:00 of the next day in Japan. unixTime() is in seconds and Qt wants milliseconds,
    // hence the factor of 1000.
    const QDateTime day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_inputs.date.unixTime() * 1000.0), qZone);
    m_title->setText(QLocale().toString(day.date(), QLocale::LongFormat));

    const auto displayed
        = displayedDayForecast(m_inputs.forecast, interval, m_inputs.hourlyForecast, m_inputs.hourlyFailed);
    // With no forecast to display both source lines are hidden, and the message further down
    // stands in for them.
    m_jmaSource->setVisible(displayed && displayed->isJMA());
    m_openMeteoSource->setVisible(displayed && !displayed->isJMA());
    if (displayed && !displayed->isJMA()) {
        m_openMeteoSourceText->setText(interval == WeatherForecastInterval::hourly
                ? weatherText("Hourly forecast · Open-Meteo")
                : weatherText("3-hour forecast · Open-Meteo"));
        const OpenMeteoForecast& forecast = *displayed->openMeteoForecast();
        // Rebuilds the badge just when its link changes. Deleting the old one also takes it out of
        // the layout, and on the first pass the delete of a null pointer does nothing. The new
        // badge goes after the stretch, at the right end.
        if (!m_badge || m_badgeURL != forecast.attributionURL) {
            delete m_badge;
            m_badge = weatherAttributionBadge(forecast, m_palette, m_fontScale, m_openMeteoSource);
            m_badgeURL = forecast.attributionURL;
            m_openMeteoSourceLayout->addWidget(m_badge);
        }
    }
    // Depends on the interval too, so choosing 3 hours hides the notice even while the failure
    // flag stays set.
    m_fallback->setVisible(jma && interval == WeatherForecastInterval::hourly && m_inputs.hourlyFailed);

    const auto rows = displayed
        ? weatherDayForecastRows(*displayed, m_inputs.date, displayed->isJMA() ? japanTimeZone : zone, interval)
        : std::vector<WeatherDayForecastRow>{};
    // No forecast at all means the hourly data is still awaited, while a forecast without rows has
    // nothing for this date. The early return leaves the row widgets in the hidden scroll area for
    // the next pass.
    if (!displayed || rows.empty()) {
        m_message->setText(!displayed ? weatherText("Loading hourly forecast…")
                                      : weatherText("Detailed forecast is not available for this date yet."));
        m_message->show();
        m_scroll->hide();
        return;
    }
    m_message->hide();
    // The pool of row widgets grows but does not shrink. Going from 24 rows to 8 hides 16 of them,
    // and going back to 24 creates none.
    while (m_rows.size() < rows.size()) {
        m_rows.push_back(makeRow());
    }
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        Row& line = m_rows[index];
        line.line->setVisible(index < rows.size());
        if (index >= rows.size()) {
            continue;
        }
        const auto& row = rows[index];
        const QString time = formatShortTime(row.date, QLocale(), qZone);
        line.time->setText(displayText(time));
        line.symbol->setName(QString::fromStdString(row.symbol));
        line.condition->setText(displayText(QString::fromStdString(row.condition)));
        line.temperature->setText(displayText(temperatureText(row.temperature)));
        // A missing probability shows a dash, while a real zero shows as 0%.
        line.precipitation->setText(
            row.precipitation ? QLocale().toString(*row.precipitation) + QLatin1Char('%') : QStringLiteral("\u2014"));
        line.line->setAccessibleName(time + QLatin1Char(' ') + QString::fromStdString(row.condition));
    }
    // Allows 36 pixels a row up to 360: 8 rows give 288, while 24 would need 864 and are capped,
    // leaving the rest to scrolling. The list is not empty here, so the height is at least 36.
    m_scroll->setFixedHeight(static_cast<int>(std::min<std::size_t>(rows.size() * 36, 360)));
    m_scroll->show();
}

} // namespace quillfen
