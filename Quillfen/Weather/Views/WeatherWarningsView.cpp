#include "Quillfen/Weather/Views/WeatherWarningsView.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Weather/LocalWeatherPresentation.h"
#include "Quillfen/Weather/Views/WeatherViewStyle.h"
#include "Quillfen/Weather/WeatherRetrySchedule.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillfen {

namespace {

QColor systemOrange()
{
    return QColor(255, 149, 0);
}

QString checkedText(const WeatherWarningReport& report)
{
    return weatherText("Checked") + QLatin1Char(' ') + formatShortTime(report.checkedAt);
}

} // namespace

WeatherWarningsView::WeatherWarningsView(
    double latitude, double longitude, WeatherWarningClient& client, Clock& clock, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_latitude(latitude)
    , m_longitude(longitude)
    , m_client(client)
    , m_clock(clock)
    , m_fontScale(fontScale)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("weatherWarningsView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    render();
    m_task = TaskHandle::start([this](CancellationToken token) { return refresh(token); });
}

WeatherWarningsView::~WeatherWarningsView()
{
    m_task.cancel();
}

void WeatherWarningsView::setPlace(double latitude, double longitude)
{
    if (latitude == m_latitude && longitude == m_longitude) {
        return;
    }
    m_latitude = latitude;
    m_longitude = longitude;
    m_task.cancel();
    m_task = TaskHandle::start([this](CancellationToken token) { return refresh(token); });
}

QCoro::Task<> WeatherWarningsView::refresh(CancellationToken token)
{
    m_report.reset();
    m_failed = false;
    m_failureText.clear();
    render();
    int failures = 0;
    while (!token.isCancelled()) {
        auto result = co_await m_client.report(m_latitude, m_longitude);
        if (token.isCancelled()) {
            co_return;
        }
        if (result) {
            m_report = result.value();
            m_failed = false;
            failures = 0;
        } else {
            m_failed = true;
            // A list of forecast areas that cannot be used is the user's to mend: the block says why.
            m_failureText = result.error().fromAreaList ? result.error().message() : std::string();
        }
        render();
        // A failure is tried again soon, less often with each further one (never beyond the interval);
        // a place without a warning service is asked again only at the interval.
        constexpr std::chrono::seconds interval{300};
        const bool retries = m_failed && !result.error().is(WeatherURLError::resourceUnavailable);
        const auto wait = retries ? weatherRetryDelay(++failures, interval) : interval;
        const bool slept = co_await m_clock.sleep(wait, token);
        if (!slept || token.isCancelled()) {
            co_return;
        }
    }
}

void WeatherWarningsView::setCardPalette(const DesktopDashboardPalette& palette)
{
    m_cardPalette = palette;
    render();
}

void WeatherWarningsView::render()
{
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont font = weatherFont(10, QFont::Normal, m_fontScale);
    QFont semibold = font;
    semibold.setWeight(QFont::DemiBold);
    const QColor ink = m_cardPalette ? withOpacity(m_cardPalette->ink, 0.82) : palette().color(QPalette::WindowText);
    QColor opaqueInk = ink;
    opaqueInk.setAlphaF(1);
    const QColor secondary = withOpacity(opaqueInk, secondaryTextOpacity);
    const QColor warningColour = m_cardPalette ? legibleCardShade(systemOrange(), *m_cardPalette) : systemOrange();
    const auto labelRow = [&](const QString& symbol, const QString& text, const QFont& f, const QColor& color) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        layout->addWidget(new WeatherSymbolView(symbol, 10 * m_fontScale, color, row));
        auto* label = weatherLabel(text, f, color, row);
        label->setWordWrap(true);
        layout->addWidget(label, 1);
        return row;
    };
    if (m_failed) {
        m_layout->addWidget(labelRow(QStringLiteral("exclamationmark.triangle"),
            m_failureText.empty() ? weatherText("Warnings unavailable · retrying")
                                  : weatherText("Warnings unavailable · %1").arg(QString::fromStdString(m_failureText)),
            font, ink));
        return;
    }
    if (!m_report) {
        m_layout->addWidget(weatherLabel(weatherText("Checking weather warnings…"), font, ink, this));
        return;
    }
    if (m_report->warnings.empty()) {
        auto* label = new QLabel(this);
        label->setFont(font);
        label->setTextFormat(Qt::RichText);
        label->setText(weatherText("No active weather warnings or advisories").toHtmlEscaped()
            + QStringLiteral("<span style=\"color:%1\"> | %2</span>")
                  .arg(secondary.name(QColor::HexArgb), checkedText(*m_report).toHtmlEscaped()));
        label->setWordWrap(true);
        m_layout->addWidget(label);
        return;
    }
    m_layout->addWidget(labelRow(QStringLiteral("exclamationmark.triangle.fill"), weatherText("Warnings & advisories"),
        semibold, warningColour));
    for (const auto& warning : m_report->warnings) {
        auto* link = new QLabel(this);
        link->setObjectName(QStringLiteral("weatherWarning-") + QString::fromStdString(warning.id));
        link->setFont(font);
        link->setTextFormat(Qt::RichText);
        link->setWordWrap(true);
        link->setCursor(Qt::PointingHandCursor);
        const QString second = weatherText("%1 · %2").arg(
            displayText(warning.area, DisplayTextKind::title), displayText(warning.source, DisplayTextKind::title));
        const QString linkColor = ink.name(QColor::HexArgb);
        link->setText(QStringLiteral("<a href=\"%4\" style=\"text-decoration:none; color:%5\"><b>%1</b><br>"
                                     "<span style=\"color:%2\">%3</span></a>")
                          .arg(displayText(warning.title, DisplayTextKind::title).toHtmlEscaped(),
                              secondary.name(QColor::HexArgb), second.toHtmlEscaped(),
                              QString::fromStdString(warning.url).toHtmlEscaped(), linkColor));
        link->setToolTip(displayTextForAutoFormat(warning.url));
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        link->setOpenExternalLinks(true);
        m_layout->addWidget(link);
    }
    if (m_report->issuedAt) {
        m_layout->addWidget(
            weatherLabel(weatherText("Issued") + QLatin1Char(' ') + weatherIssuedDateTimeText(*m_report->issuedAt),
                font, ink, this));
    }
    m_layout->addWidget(weatherLabel(checkedText(*m_report), font, secondary, this));
}

} // namespace quillfen
