/*
 * Draws a card with the tide prediction for the application model's weather place and keeps it
 * current while the card is on screen. Showing the card, or a change of coordinates while it is
 * shown, starts a cancellable coroutine that reuses the model's cached forecast when it is recent
 * and for the same place, then alternates between fetching and sleeping. Outcomes are kept as a
 * load state with an optional forecast, and painting works from these two together with the model.
 * Hiding or destroying the card cancels the coroutine, so code that resumes after a wait must
 * check for both before it touches a member.
 */
#include "Quillfen/Astronomy/Views/TideDashboardView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/Views/AstronomyViewSupport.h"
#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Foundation/CardRefresh.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/CLocaleNumbers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace quillfen {

using namespace std::chrono_literals;

namespace {

constexpr double cardHeight = 151; // the whole card, title row included
// The tide tables are fetched again every 6 hours.
constexpr std::chrono::seconds refreshInterval{21600};
constexpr double titleRowHeight = 20; // drawn by the dashboard above this content
constexpr double horizontalInset = 10;

// Strings that arrive at run time, such as the datum description and the trend name, pass through
// here too; where no translation exists, Qt returns the source text, so they appear unchanged.
QString text(const char* english)
{
    return QCoreApplication::translate("TideDashboardView", english);
}

// Writes the fewest digits that read back as the same double, whatever the locale, so keys built
// from it differ as soon as a coordinate differs at all. Latitude 52.5 and longitude 13.25 give
// the key "52.5,13.25". The longest such text is far shorter than the buffer, which is why the
// error code is not looked at.
std::string shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

TideDashboardView::TideDashboardView(AppModel& model, std::shared_ptr<RegionalTideClient> client,
    const DesktopDashboardPalette& palette, double fontScale, bool beginsRefreshingOnAppear, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_client(std::move(client))
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_beginsRefreshingOnAppear(beginsRefreshingOnAppear)
{
    // The card fills what the dashboard gives it below its title row: the footer keeps to its bottom,
    // the high and low waters above the footer, and the curve takes the room left between.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cached forecast is taken here without comparing its place, so that the first paint has
    // something to show. Once the card is shown, refreshLoop compares the cached request with the
    // current key and goes back to loading when they differ.
    if (model.cachedTideForecast) {
        m_forecast = model.cachedTideForecast;
        m_state = LoadState::loaded;
    }
    setAccessibleName(text("Tide forecast for %1").arg(QString::fromStdString(model.weatherLocationName.peek())));
    const auto placeMayHaveChanged = [this] {
        setAccessibleName(text("Tide forecast for %1").arg(QString::fromStdString(m_model.weatherLocationName.peek())));
        const std::string key
            = shortest(m_model.weatherLatitude.peek()) + "," + shortest(m_model.weatherLongitude.peek());
        // A new name or zone alone leaves the key as it was and needs only the repaint below. A
        // hidden card does not load either: showEvent starts the loop with the coordinates of that
        // moment.
        if (m_shown && key != m_loopKey) {
            restartLoop();
        }
        update();
    };
    // A new place is one change (its name, coordinates and zone together).
    m_model.weatherPlace.observe(this, placeMayHaveChanged);
}

// Cancelling ends a pending fetch or sleep through the token. The coroutine holds only a weak
// pointer to m_alive, which expires when the members are destroyed, so a later resumption can tell
// that the view is gone.
TideDashboardView::~TideDashboardView()
{
    *m_alive = false;
    if (m_loop) {
        m_loop->cancel();
    }
}

QSize TideDashboardView::sizeHint() const
{
    // The dashboard draws the title row itself, so its height comes off after scaling: at scale 1
    // the hint is 151 - 20 = 131 pixels, at scale 1.2 it is 181.2 - 20, rounded to 161.
    return QSize(330, static_cast<int>(std::lround(cardHeight * m_fontScale - titleRowHeight)));
}

void TideDashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A second show event while the card is already shown must not cancel and repeat a running
    // load.
    if (!m_shown) {
        m_shown = true;
        restartLoop();
    }
}

void TideDashboardView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_shown = false;
    if (m_loop) {
        m_loop->cancel();
        m_loop.reset();
    }
    m_loopKey.clear();
}

// Replaces the running loop, if there is one, by a loop for the model's current coordinates. The
// old one is cancelled first, so that its late answer is dropped by the token test in refreshLoop.
void TideDashboardView::restartLoop()
{
    if (m_loop) {
        m_loop->cancel();
    }
    // Set before the task starts, because refreshLoop reads the key to judge the cache and to
    // label what it fetches.
    m_loopKey = shortest(m_model.weatherLatitude.peek()) + "," + shortest(m_model.weatherLongitude.peek());
    m_loop = std::make_unique<TaskHandle>(
        TaskHandle::start([this, alive = std::weak_ptr<bool>(m_alive)](CancellationToken token) -> QCoro::Task<> {
            if (alive.lock()) {
                co_await refreshLoop(token);
            }
        }));
}

// Runs until its token is cancelled, the view is gone or the source has nothing for the place.
// After every co_await the view may have been destroyed, so the weak pointer is tested before the
// next use of a member.
QCoro::Task<> TideDashboardView::refreshLoop(CancellationToken token)
{
    if (!m_beginsRefreshingOnAppear) {
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    // A forecast fetched for this place within the interval (by this card before it was hidden, or by the
    // card this one replaces) is shown as it is; the next fetch comes when the interval ends.
    const std::optional<std::chrono::nanoseconds> fresh
        = m_model.cachedTideForecast && m_model.cachedTideRequest == m_loopKey
        ? remainingRefreshInterval(m_model.cachedTideFetchedAt, m_model.clock().now(), refreshInterval)
        : std::nullopt;
    if (fresh) {
        // Being in the loaded state before the wait matters later: if the fetch after it fails,
        // the forecast stays on the card instead of giving way to the failure message.
        m_state = LoadState::loaded;
        m_forecast = m_model.cachedTideForecast;
        update();
        const bool slept = co_await m_model.clock().sleep(*fresh, token);
        if (!slept || !alive.lock()) {
            co_return;
        }
    } else {
        // An older forecast may still be in m_forecast here, but painting requires the loaded
        // state as well, so figures for another place are not drawn while loading.
        m_state = LoadState::loading;
        update();
    }
    while (!token.isCancelled()) {
        // The local copy shares ownership of the client, which therefore outlives the request even
        // if the card is destroyed during it.
        const auto client = m_client;
        const double latitude = m_model.weatherLatitude.peek();
        const double longitude = m_model.weatherLongitude.peek();
        // Kept from before the wait, so that the cached forecast is labelled with the place it was
        // requested for.
        const std::string request = m_loopKey;
        Clock& clock = m_model.clock();
        const Date now = clock.now();
        const TideForecastResult result = co_await client->forecast(latitude, longitude, now, token);
        // An answer for a place the card no longer shows is dropped: the place changed (or the card was
        // hidden) while it loaded, and a new request for the current place has started.
        if (!alive.lock() || token.isCancelled() || latitude != m_model.weatherLatitude.peek()
            || longitude != m_model.weatherLongitude.peek()) {
            co_return;
        }
        if (result) {
            m_state = LoadState::loaded;
            m_forecast = result.value();
            m_model.cachedTideForecast = result.value();
            // The time is read again after the answer, so the age of the cached forecast counts
            // from its arrival and not from the start of the request.
            m_model.cachedTideFetchedAt = clock.now();
            m_model.cachedTideRequest = request;
        } else if (result.error().kind == TideLookupError::Kind::transport
            && result.error().transport.kind == HttpError::Kind::cancelled) {
            // A cancelled request says nothing about the tide source, so the state is left alone
            // and no failure is shown.
            co_return;
        } else if (result.error().kind == TideLookupError::Kind::service
            && result.error().service.kind == TideServiceError::Case::unavailableForLocation) {
            // Waiting would not help a location the service does not cover, so the loop ends here,
            // without the six-hour sleep. Showing the card again or moving to other coordinates
            // starts a new one.
            m_state = LoadState::unavailable;
            m_forecast.reset();
            update();
            co_return;
        } else if (m_state != LoadState::loaded) {
            // Reached only when no forecast is on show. After an earlier success the old forecast
            // stays, and in both cases the next attempt follows the same sleep as a success.
            m_state = LoadState::failed;
            m_forecast.reset();
        }
        update();
        const bool slept = co_await clock.sleep(refreshInterval, token);
        if (!slept || !alive.lock()) {
            co_return;
        }
    }
}

// Keeps the order of the forecast's samples and includes both ends: with now at noon, a sample at
// exactly noon the next day still counts. The result may be empty, which levelDomain accepts.
std::vector<TideSample> TideDashboardView::chartSamples(const TideForecast& forecast, Date now)
{
    std::vector<TideSample> samples;
    const Date end = now + 86400;
    for (const TideSample& sample : forecast.samples) {
        if (sample.date >= now && sample.date <= end) {
            samples.push_back(sample);
        }
    }
    return samples;
}

std::pair<double, double> TideDashboardView::levelDomain(const std::vector<TideSample>& samples)
{
    if (samples.empty()) {
        return {-1, 1};
    }
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end(),
        [](const TideSample& a, const TideSample& b) { return a.levelMeters < b.levelMeters; });
    // Levels from 0.20 to 1.20 m get a pad of 0.12 and a range of 0.08 to 1.32. For a flat 0.50 m
    // the minimum pad applies and gives 0.45 to 0.55, so the range never has zero height and
    // paintEvent can divide by it.
    const double pad = std::max((hi->levelMeters - lo->levelMeters) * 0.12, 0.05);
    return {lo->levelMeters - pad, hi->levelMeters + pad};
}

QString TideDashboardView::levelText(double meters)
{
    char buffer[32];
    formatCNumbers(buffer, sizeof buffer, "%+.2f m", meters);
    return QString::fromLatin1(buffer);
}

QString TideDashboardView::sourceLine() const
{
    // The state is tested as well as the forecast, because a forecast left from before can still
    // be held while another place loads.
    if (m_state == LoadState::loaded && m_forecast) {
        return QString::fromStdString(m_forecast->providerName + " \u00B7 " + m_forecast->stationName);
    }
    return text("Official regional source");
}

QFont TideDashboardView::font(double size, QFont::Weight weight) const
{
    QFont result = QApplication::font();
    // Scaled sizes are rounded to whole pixels, so 7 at scale 1.25 becomes 9. The lower bound of 1
    // is there because Qt does not accept a pixel size of zero.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(size * m_fontScale))));
    result.setWeight(weight);
    return result;
}

QColor TideDashboardView::ink(double opacity) const
{
    return inkAt(m_palette, opacity);
}

QString TideDashboardView::eventTimeText(Date date, const std::string& timeZoneIdentifier)
{
    return formatAstronomyDate(date, "EEEjm", astronomyTimeZone(timeZoneIdentifier));
}

// Lays the card out from both ends: the place and level rows go down from the top, the footer is
// measured up from the bottom, and the high and low waters sit on the footer. The curve gets what
// remains, so a change of any row height moves or shrinks the curve first.
void TideDashboardView::paintEvent(QPaintEvent*)
{
    // What the card shows, for assistive technologies: the source and station, or why there is none.
    const QString shown = m_state == LoadState::loaded && m_forecast ? sourceLine()
        : m_state == LoadState::failed      ? text("Official tide data unavailable · retrying")
        : m_state == LoadState::unavailable ? text("No free official tide data is available near this location.")
                                            : text("Loading tide model…");
    // Painting happens far more often than the text changes, so the description is set only when
    // it differs.
    if (accessibleDescription() != shown) {
        setAccessibleDescription(shown);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width() - 2 * horizontalInset;
    double y = 0;

    // The place, upper-cased, at the right of the header line (the dashboard draws the title).
    painter.setFont(font(8, QFont::Medium));
    painter.setPen(ink(secondaryTextOpacity));
    const QFontMetricsF placeMetrics(painter.font());
    painter.drawText(QRectF(horizontalInset, y, w, placeMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
        placeMetrics.elidedText(
            QString::fromStdString(m_model.weatherLocationName.peek()).toUpper(), Qt::ElideLeft, w));
    y += placeMetrics.height() + 7;

    const QFont footerFont = font(7, QFont::Medium);
    const QFontMetricsF footerMetrics(footerFont);
    const double footerTop = height() - footerMetrics.height() - 4;

    if (m_state == LoadState::loaded && m_forecast) {
        const TideForecast& forecast = *m_forecast;
        // Level row.
        QFont levelFont = QApplication::font();
        levelFont.setPixelSize(static_cast<int>(std::lround(20 * m_fontScale)));
        levelFont.setWeight(QFont::Light);
        const QFontMetricsF levelMetrics(levelFont);
        const double baseline = y + levelMetrics.ascent();
        painter.setFont(levelFont);
        painter.setPen(ink(0.9));
        const QString level = levelText(forecast.currentLevelMeters);
        painter.drawText(QPointF(horizontalInset, baseline), level);
        painter.setFont(font(8, QFont::Normal));
        painter.setPen(ink(secondaryTextOpacity));
        painter.drawText(QPointF(horizontalInset + levelMetrics.horizontalAdvance(level) + 6, baseline),
            text(forecast.datumDescription.c_str()));
        const char* trendSymbol = forecast.trend == TideTrend::rising ? "\u2197 "
            : forecast.trend == TideTrend::falling                    ? "\u2198 "
                                                                      : "\u2192 ";
        QFont trendFont = QApplication::font();
        trendFont.setPixelSize(11);
        trendFont.setWeight(QFont::Medium);
        painter.setFont(trendFont);
        painter.setPen(ink(0.62));
        const QString trend = QString::fromUtf8(trendSymbol) + text(std::string(rawValue(forecast.trend)).c_str());
        painter.drawText(
            QPointF(horizontalInset + w - QFontMetricsF(trendFont).horizontalAdvance(trend), baseline), trend);
        y += levelMetrics.height() + 6;

        // The high and low waters sit above the footer; the curve of the next 24 hours takes what is
        // left above them, up to its full height.
        const QFont kindFont = font(8, QFont::DemiBold);
        const QFont timeFont = font(9, QFont::Normal);
        const QFont levelSmall = font(7, QFont::Normal);
        const double eventsHeight = QFontMetricsF(kindFont).height() + 1 + QFontMetricsF(timeFont).height() + 1
            + QFontMetricsF(levelSmall).height();
        const double eventsTop = footerTop - 4 - eventsHeight;
        // With y at 50 and the events starting at 100, 44 pixels are free and the curve takes its
        // full 38. With the events at 50 the difference is negative, and the clamp gives a height
        // of zero instead of an inverted rectangle.
        const QRectF curve(horizontalInset, y, w, std::clamp(eventsTop - 6 - y, 0.0, 38.0));
        const Date now = m_model.clock().now();
        const auto samples = chartSamples(forecast, now);
        const auto [lo, hi] = levelDomain(samples);
        // One sample makes no line, so with fewer than two the curve is left out while its room
        // stays reserved.
        if (samples.size() >= 2) {
            const double t0 = samples.front().date.unixTime();
            // The lower bound of one second prevents a division by zero when the samples share one
            // time.
            const double span = std::max(1.0, samples.back().date.unixTime() - t0);
            std::vector<QPointF> points;
            for (const TideSample& s : samples) {
                // Time runs from the left edge and level up from the bottom, although y grows
                // downwards. In a 24-hour span a sample six hours in lies a quarter of the way
                // across, and level lo falls on the bottom edge.
                points.emplace_back(curve.left() + (s.date.unixTime() - t0) / span * curve.width(),
                    curve.bottom() - (s.levelMeters - lo) / (hi - lo) * curve.height());
            }
            QPainterPath line;
            line.moveTo(points.front());
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                // Each segment becomes a Bézier curve whose control points follow the direction
                // between the neighbouring samples, a sixth of their distance away. The line thus
                // passes through each sample without a corner. At the ends, where a neighbour is
                // lacking, the end point itself stands in for it.
                const QPointF& p0 = points[i == 0 ? 0 : i - 1];
                const QPointF& p1 = points[i];
                const QPointF& p2 = points[i + 1];
                const QPointF& p3 = points[std::min(i + 2, points.size() - 1)];
                line.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
            }
            // The fill needs a closed shape down to the bottom edge, while the stroke must not run
            // along that edge, so the outline is closed on a copy.
            QPainterPath area = line;
            area.lineTo(points.back().x(), curve.bottom());
            area.lineTo(points.front().x(), curve.bottom());
            area.closeSubpath();
            QLinearGradient fill(curve.topLeft(), curve.bottomLeft());
            QColor top = m_palette.precipitationAccent;
            top.setAlphaF(0.18f);
            QColor bottom = m_palette.precipitationAccent;
            bottom.setAlphaF(0);
            fill.setColorAt(0, top);
            fill.setColorAt(1, bottom);
            painter.fillPath(area, fill);
            QColor stroke = m_palette.precipitationAccent;
            stroke.setAlphaF(0.72f);
            QPen pen(stroke, 1.3);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.drawPath(line);
        }
        // Normally the events keep to their place above the footer. On a card too low for that,
        // the curve has no height and the events start 6 pixels below it, so they do not run into
        // the level row.
        y = std::max(curve.bottom() + 6, eventsTop);

        // The next three high or low waters, sharing the row.
        const std::size_t count = std::min<std::size_t>(3, forecast.events.size());
        for (std::size_t i = 0; i < count; ++i) {
            const TideEvent& event = forecast.events[i];
            // Three cells in a width of 310 share 310 - 16 = 294 pixels, 98 each, with gaps of 8.
            // With no events the loop body does not run, so the count is never zero here.
            const double cellWidth = (w - 8.0 * static_cast<double>(count - 1)) / static_cast<double>(count);
            const double x = horizontalInset + static_cast<double>(i) * (cellWidth + 8);
            double cellY = y;
            painter.setFont(kindFont);
            painter.setPen(ink(0.62));
            const QString kind = QString::fromUtf8(event.kind == TideEventKind::high ? "\u2912 " : "\u2913 ")
                + text(std::string(rawValue(event.kind)).c_str());
            painter.drawText(QPointF(x, cellY + QFontMetricsF(kindFont).ascent()), kind);
            cellY += QFontMetricsF(kindFont).height() + 1;
            painter.setFont(timeFont);
            painter.drawText(QPointF(x, cellY + QFontMetricsF(timeFont).ascent()),
                eventTimeText(event.date, m_model.weatherTimeZoneIdentifier.peek()));
            cellY += QFontMetricsF(timeFont).height() + 1;
            painter.setFont(levelSmall);
            painter.setPen(ink(secondaryTextOpacity));
            painter.drawText(QPointF(x, cellY + QFontMetricsF(levelSmall).ascent()), levelText(event.levelMeters));
        }
    } else {
        const char* message = m_state == LoadState::failed ? "Official tide data unavailable · retrying"
            : m_state == LoadState::unavailable ? "No free official tide data is available near this location."
                                                : "Loading tide model…";
        const char* symbol = m_state == LoadState::failed ? "\u2298  " : "\u224B  ";
        QFont caption = QApplication::font();
        caption.setPixelSize(11);
        painter.setFont(caption);
        painter.setPen(ink(secondaryTextOpacity));
        painter.drawText(QRectF(horizontalInset, y, w, std::max(0.0, footerTop - y - 4)),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, QString::fromUtf8(symbol) + text(message));
    }

    // Footer.
    painter.setFont(footerFont);
    painter.setPen(ink(secondaryTextOpacity));
    const QString disclaimer = text("Astronomical prediction · Not for navigation");
    // The disclaimer is measured first because it is drawn whole; the source line is shortened to
    // what is left after a gap of 8 pixels.
    const double disclaimerWidth = footerMetrics.horizontalAdvance(disclaimer);
    const double baseline = footerTop + footerMetrics.ascent();
    painter.drawText(QPointF(horizontalInset, baseline),
        footerMetrics.elidedText(sourceLine(), Qt::ElideRight, std::max(0.0, w - disclaimerWidth - 8)));
    painter.drawText(QPointF(horizontalInset + w - disclaimerWidth, baseline), disclaimer);
}

void registerTideCard(std::function<std::shared_ptr<RegionalTideClient>()> makeClient)
{
    // The factory is copied into the callback and called once for each card built. With the
    // environment variable set, the card is built without refreshing and shows only what the model
    // has cached.
    registerDesktopModuleContent(
        DesktopModule::tides, [makeClient](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            const bool capturing = std::getenv("HALVANE_WEBSITE_CAPTURE_DIR") != nullptr;
            return new TideDashboardView(
                context.model, makeClient(), context.palette, context.fontScale, !capturing, parent);
        });
}

} // namespace quillfen
