/*
 * Keeps a block of labels in step with a weather-warning request that repeats for one point. A
 * cancellable coroutine asks the client, stores the outcome in the report, failure flag and
 * failure text, then has the block redrawn from those members alone. Changing the place cancels
 * the running coroutine and starts another; changing the card palette only redraws. The widgets
 * are created once in display order and afterwards shown, hidden or refilled, while the link
 * labels are added as answers need them.
 */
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

// Returns plain text, so the rich-text caller escapes it and the plain one passes it through
// displayText. Both call it only when a report is held.
QString checkedText(const WeatherWarningReport& report)
{
    return weatherText("Checked") + QLatin1Char(' ') + formatShortTime(report.checkedAt);
}

// Replaces the label's whole style sheet. HexArgb keeps the alpha in the colour: opaque (255, 149,
// 0) becomes #ffff9500, and a translucent ink stays translucent.
void setInk(QLabel* label, const QColor& color)
{
    // By the label's own style sheet: a label made before the page's style sheet reached it keeps no
    // palette of its own once polished there.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name(QColor::HexArgb)));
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
    const QFont font = weatherFont(10, QFont::Normal, m_fontScale);
    QFont semibold = font;
    semibold.setWeight(QFont::DemiBold);
    // Hands the new symbol and label back through the two reference parameters, so the members are
    // set as each row is made. The order of the calls is the order on screen.
    const auto labelRow = [&](const QString& symbol, const QFont& f, WeatherSymbolView*& symbolView, QLabel*& label) {
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        symbolView = new WeatherSymbolView(symbol, 10 * m_fontScale, QColor(), row);
        layout->addWidget(symbolView);
        label = weatherLabel(QString(), f, QColor(), row);
        label->setWordWrap(true);
        layout->addWidget(label, 1);
        m_layout->addWidget(row);
        return row;
    };
    m_failureRow = labelRow(QStringLiteral("exclamationmark.triangle"), font, m_failureSymbol, m_failureLabel);
    m_checking = weatherLabel(weatherText("Checking weather warnings…"), font, QColor(), this);
    m_layout->addWidget(m_checking);
    m_none = new QLabel(this);
    m_none->setFont(font);
    m_none->setTextFormat(Qt::RichText);
    m_none->setWordWrap(true);
    m_layout->addWidget(m_none);
    m_headerRow = labelRow(QStringLiteral("exclamationmark.triangle.fill"), semibold, m_headerSymbol, m_headerLabel);
    m_headerLabel->setText(weatherText("Warnings & advisories"));
    // A nested layout holds the place between the heading and the issued line, so links created
    // later by render() land there and not at the end of the block.
    m_linksLayout = new QVBoxLayout;
    m_linksLayout->setContentsMargins(0, 0, 0, 0);
    m_linksLayout->setSpacing(5);
    m_layout->addLayout(m_linksLayout);
    m_issued = weatherLabel(QString(), font, QColor(), this);
    m_layout->addWidget(m_issued);
    m_checked = weatherLabel(QString(), font, QColor(), this);
    m_layout->addWidget(m_checked);
    render();
    // Started last because refresh() calls render(), which uses all the widgets made above.
    m_task = TaskHandle::start([this](CancellationToken token) { return refresh(token); });
}

WeatherWarningsView::~WeatherWarningsView()
{
    // The coroutine works through this object's members, so it is told to stop before they are
    // destroyed; refresh() tests its token after each wait before touching them.
    m_task.cancel();
}

void WeatherWarningsView::setPlace(double latitude, double longitude)
{
    // The same coordinates leave the current report and the running wait untouched, so repeated
    // calls cause no extra requests.
    if (latitude == m_latitude && longitude == m_longitude) {
        return;
    }
    m_latitude = latitude;
    m_longitude = longitude;
    // Cancelling first keeps a late answer for the old place from being stored as the new place's
    // report.
    m_task.cancel();
    m_task = TaskHandle::start([this](CancellationToken token) { return refresh(token); });
}

QCoro::Task<> WeatherWarningsView::refresh(CancellationToken token)
{
    // Cleared once per task, not per round: a new place starts with the checking line, while later
    // rounds leave the last result on screen until the next answer.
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
            // The previous report stays in m_report; render() hides it for as long as m_failed is
            // set.
            m_failed = true;
            // A list of forecast areas that cannot be used is the user's to mend: the block says why.
            m_failureText = result.error().fromAreaList ? result.error().message() : std::string();
        }
        render();
        // A failure is tried again soon, less often with each further one (never beyond the interval);
        // a place without a warning service is asked again only at the interval.
        constexpr std::chrono::seconds interval{300};
        // The error is read only when m_failed is set, since a successful result has none. The
        // count rises only for failures that are retried: two in a row pass 1 and then 2 to
        // weatherRetryDelay, and a success sets it back so that the next failure passes 1 again.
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

// Can be called at any time after construction, as it derives everything from the stored state.
// Exactly one of four states holds: failed, checking, none or listed.
void WeatherWarningsView::render()
{
    const QFont font = weatherFont(10, QFont::Normal, m_fontScale);
    const QColor ink = m_cardPalette ? withOpacity(m_cardPalette->ink, 0.82) : palette().color(QPalette::WindowText);
    QColor opaqueInk = ink;
    // Starting from an opaque copy keeps the secondary colour's opacity independent of the 0.82
    // already in a card's ink.
    opaqueInk.setAlphaF(1);
    const QColor secondary = withOpacity(opaqueInk, secondaryTextOpacity);
    const QColor warningColour = m_cardPalette ? legibleCardShade(systemOrange(), *m_cardPalette) : systemOrange();

    const bool checking = !m_failed && !m_report;
    const bool none = !m_failed && m_report && m_report->warnings.empty();
    const bool listed = !m_failed && m_report && !m_report->warnings.empty();

    m_failureRow->setVisible(m_failed);
    if (m_failed) {
        m_failureSymbol->setColor(ink);
        setInk(m_failureLabel, ink);
        m_failureLabel->setText(displayText(m_failureText.empty()
                ? weatherText("Warnings unavailable · retrying")
                : weatherText("Warnings unavailable · %1").arg(QString::fromStdString(m_failureText))));
    }
    m_checking->setVisible(checking);
    setInk(m_checking, ink);
    m_none->setVisible(none);
    if (none) {
        setInk(m_none, ink);
        // The label is rich text, so both pieces are escaped before they are joined with the
        // markup.
        m_none->setText(weatherText("No active weather warnings or advisories").toHtmlEscaped()
            + QStringLiteral("<span style=\"color:%1\"> | %2</span>")
                  .arg(secondary.name(QColor::HexArgb), checkedText(*m_report).toHtmlEscaped()));
    }
    m_headerRow->setVisible(listed);
    m_headerSymbol->setColor(warningColour);
    setInk(m_headerLabel, warningColour);
    const std::size_t count = listed ? m_report->warnings.size() : 0;
    // The labels only grow in number and are reused by position. After three warnings, an answer
    // with one hides the second and third labels; a later answer with two shows the second again
    // with new text and creates nothing.
    while (m_links.size() < count) {
        auto* link = new QLabel(this);
        link->setFont(font);
        link->setTextFormat(Qt::RichText);
        link->setWordWrap(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        link->setOpenExternalLinks(true);
        m_linksLayout->addWidget(link);
        m_links.push_back(link);
    }
    for (std::size_t index = 0; index < m_links.size(); ++index) {
        QLabel* link = m_links[index];
        link->setVisible(index < count);
        // Must come before the report is read: with nothing listed the count is 0 and there may be
        // no report at all.
        if (index >= count) {
            continue;
        }
        const auto& warning = m_report->warnings[index];
        link->setObjectName(QStringLiteral("weatherWarning-") + QString::fromStdString(warning.id));
        const QString second = weatherText("%1 · %2").arg(
            displayText(warning.area, DisplayTextKind::title), displayText(warning.source, DisplayTextKind::title));
        // All five values go into one arg() call, which substitutes in a single pass, so a percent
        // sequence inside a title or address, such as %20, is not taken for a placeholder.
        const QString text = QStringLiteral("<a href=\"%4\" style=\"text-decoration:none; color:%5\"><b>%1</b><br>"
                                            "<span style=\"color:%2\">%3</span></a>")
                                 .arg(displayText(warning.title, DisplayTextKind::title).toHtmlEscaped(),
                                     secondary.name(QColor::HexArgb), second.toHtmlEscaped(),
                                     QString::fromStdString(warning.url).toHtmlEscaped(), ink.name(QColor::HexArgb));
        // Text that has not changed is not set again. The colours are part of the string, so a new
        // palette still updates the link.
        if (link->text() != text) {
            link->setText(text);
        }
        link->setToolTip(displayTextForAutoFormat(warning.url));
    }
    m_issued->setVisible(listed && m_report->issuedAt);
    if (listed && m_report->issuedAt) {
        setInk(m_issued, ink);
        m_issued->setText(
            displayText(weatherText("Issued") + QLatin1Char(' ') + weatherIssuedDateTimeText(*m_report->issuedAt)));
    }
    // Shown only under a list, because the line for no warnings already carries the time of the
    // check.
    m_checked->setVisible(listed);
    if (listed) {
        setInk(m_checked, secondary);
        m_checked->setText(displayText(checkedText(*m_report)));
    }
}

} // namespace quillfen
