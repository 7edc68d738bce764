#include "Quillfen/Weather/Views/WeatherDayForecastView.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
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
    setFixedWidth(360 + 32);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(10);
    m_observation = interval.observable().observe([this] { render(); });
    render();
}

void WeatherDayForecastView::setHourly(std::optional<OpenMeteoForecast> hourlyForecast, bool hourlyFailed)
{
    m_inputs.hourlyForecast = std::move(hourlyForecast);
    m_inputs.hourlyFailed = hourlyFailed;
    render();
}

void WeatherDayForecastView::render()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const WeatherForecastInterval interval = m_interval.peek();
    const bool jma = m_inputs.forecast.isJMA();
    const std::string zone = jma ? japanTimeZone : weatherDisplayZone(m_inputs.timeZoneIdentifier);
    const QTimeZone qZone(QByteArray::fromStdString(zone));
    const QColor ink = m_palette.ink;
    const QColor secondary = withOpacity(ink, 0.6);
    const QFont caption = weatherFont(11, QFont::Normal, m_fontScale);

    const QDateTime day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_inputs.date.unixTime() * 1000.0), qZone);
    m_layout->addWidget(weatherLabel(
        QLocale().toString(day.date(), QLocale::LongFormat), weatherFont(13, QFont::DemiBold, m_fontScale), ink, this));
    m_layout->addWidget(new WeatherForecastIntervalPicker(m_interval, m_palette, m_fontScale, this));

    const auto displayed
        = displayedDayForecast(m_inputs.forecast, interval, m_inputs.hourlyForecast, m_inputs.hourlyFailed);
    if (displayed) {
        if (displayed->isJMA()) {
            m_layout->addWidget(weatherLabel(weatherText("3-hour forecast · JMA"), caption, secondary, this));
        } else {
            auto* source = new QWidget(this);
            auto* row = new QHBoxLayout(source);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(
                weatherLabel(interval == WeatherForecastInterval::hourly ? weatherText("Hourly forecast · Open-Meteo")
                                                                         : weatherText("3-hour forecast · Open-Meteo"),
                    caption, secondary, source));
            row->addStretch(1);
            row->addWidget(weatherAttributionBadge(*displayed->openMeteoForecast(), m_palette, m_fontScale, source));
            m_layout->addWidget(source);
        }
    }
    if (jma && interval == WeatherForecastInterval::hourly && m_inputs.hourlyFailed) {
        m_layout->addWidget(hourlyForecastFallbackNotice(m_inputs.onRetry, m_fontScale, this));
    }
    if (!displayed) {
        auto* loading = weatherLabel(weatherText("Loading hourly forecast…"), caption, secondary, this);
        loading->setWordWrap(true);
        m_layout->addWidget(loading);
        return;
    }
    const auto rows
        = weatherDayForecastRows(*displayed, m_inputs.date, displayed->isJMA() ? japanTimeZone : zone, interval);
    if (rows.empty()) {
        auto* none = weatherLabel(
            weatherText("Detailed forecast is not available for this date yet."), caption, secondary, this);
        none->setWordWrap(true);
        m_layout->addWidget(none);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dayForecastRows"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(static_cast<int>(std::min<std::size_t>(rows.size() * 36, 360)));
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    const QFont rowFont = weatherFont(11, QFont::Normal, m_fontScale, true);
    for (const auto& row : rows) {
        auto* line = new QWidget(list);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* time = weatherLabel(formatShortTime(row.date, QLocale(), qZone), rowFont, ink, line);
        time->setFixedWidth(62);
        layout->addWidget(time);
        auto* symbol = new WeatherSymbolView(
            QString::fromStdString(row.symbol), 16 * m_fontScale, ink, line, m_palette.precipitationAccent);
        layout->addWidget(symbol);
        layout->addWidget(weatherLabel(QString::fromStdString(row.condition), rowFont, ink, line), 1);
        layout->addWidget(weatherLabel(temperatureText(row.temperature), rowFont, ink, line));
        layout->addWidget(weatherLabel(
            row.precipitation ? QLocale().toString(*row.precipitation) + QLatin1Char('%') : QStringLiteral("\u2014"),
            rowFont, secondary, line));
        line->setAccessibleName(
            formatShortTime(row.date, QLocale(), qZone) + QLatin1Char(' ') + QString::fromStdString(row.condition));
        listLayout->addWidget(line);
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_layout->addWidget(scroll);
}

} // namespace quillfen
