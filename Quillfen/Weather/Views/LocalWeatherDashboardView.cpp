/*
 * Builds the local weather card and keeps it current. One long-lived task loads and refreshes the
 * place's forecast; a second, restarted task fetches hourly data when a JMA forecast is shown by
 * the hour. Both write their outcome into the view's state and then call render(), which throws
 * the forecast area away and builds it again, apart from a map that still fits. The tasks use the
 * view after their waits, so the destructor and a change of place cancel them, and they check
 * their token before touching state again.
 */
#include "Quillfen/Weather/Views/LocalWeatherDashboardView.h"
#include "Quillfen/Foundation/DisplayText.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Dashboard/Views/DesktopEllipsisLabel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleTitle.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Weather/LocalWeatherPresentation.h"
#include "Quillfen/Weather/TemperatureText.h"
#include "Quillfen/Weather/Views/WeatherForecastIntervalPicker.h"
#include "Quillfen/Weather/Views/WeatherViewStyle.h"
#include "Quillfen/Weather/Views/WeatherWarningsView.h"
#include "Quillfen/Weather/WeatherRetrySchedule.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"
#include "Quillfen/WeatherMaps/Views/JMAPrecipitationRadarView.h"
#include "Quillfen/WeatherMaps/Views/WorldwidePrecipitationTimelineView.h"
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quillfen {

namespace {

// Maps a category to the colour of its symbol: wet categories take the precipitation accent, the
// others the ink at an opacity of their own.
QColor categoryColor(JMAWeatherCategory category, const DesktopDashboardPalette& palette)
{
    switch (category) {
    case JMAWeatherCategory::clear:
    case JMAWeatherCategory::partlyCloudy:
        return withOpacity(palette.ink, 0.84);
    case JMAWeatherCategory::overcast:
        return withOpacity(palette.ink, 0.62);
    case JMAWeatherCategory::rain:
    case JMAWeatherCategory::thunderstorms:
        return withOpacity(palette.precipitationAccent, 0.86);
    case JMAWeatherCategory::snow:
        return withOpacity(palette.ink, 0.9);
    }
    // Reached only by a value outside the listed categories. The switch has no default, so a
    // compiler's switch warning can point here when a category is added.
    return palette.ink;
}

// Takes the font by value, so the caller's font stays as it was. The spacing is absolute, in
// pixels between letters, and does not follow the font scale by itself.
QFont tracked(QFont font, double tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Returns a new widget and hands its layout back through `layout`, overwriting whatever that
// pointer held. The margins are zero so that nested rows line up with their surroundings. The
// caller still has to add the widget to a layout.
QWidget* row(QWidget* parent, int spacing, QHBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    *layout = new QHBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

// The umbrella advice: the verdict and its detail on one line while both fit whole; where they do not
// (a narrow card at a large text size), the detail moves whole onto a line of its own below, aligned to
// the right as on one line, and wraps at its words only if it is wider than the row itself.
class UmbrellaAdviceRow final : public QWidget {
public:
    // Starts in the one-line arrangement, with the detail in the top row and the bottom row empty.
    // resizeEvent() moves the detail once the real width is known.
    UmbrellaAdviceRow(QWidget* parent, QWidget* icon, QLabel* verdict, QLabel* detail)
        : QWidget(parent)
        , m_icon(icon)
        , m_verdict(verdict)
        , m_detail(detail)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        m_top = new QHBoxLayout;
        m_top->setSpacing(spacing);
        m_bottom = new QHBoxLayout;
        m_bottom->setSpacing(0);
        column->addLayout(m_top);
        column->addLayout(m_bottom);
        // The three widgets arrive as children of the forecast area. Taking them over here makes
        // them go when render() deletes this row; otherwise they would stay behind in the area.
        for (QWidget* child : {icon, static_cast<QWidget*>(verdict), static_cast<QWidget*>(detail)}) {
            child->setParent(this);
        }
        m_top->addWidget(icon);
        m_top->addWidget(verdict);
        m_top->addStretch(1);
        m_top->addWidget(detail, 1);
    }

    // Tells the arrangement chosen at the last resize, or the starting one before that.
    bool showsOneLine() const { return m_oneLine; }

protected:
    // Chooses the arrangement from the new width. The width needed is worked out from the contents
    // and not from where the detail currently sits, so the choice cannot flip back and forth at
    // one width.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The detail label wraps, so its size hint may describe a wrapped shape. The text is
        // measured as a single line instead, rounded up so that a fraction of a pixel does not
        // force a wrap.
        const int detailWidth
            = static_cast<int>(std::ceil(QFontMetricsF(m_detail->font()).horizontalAdvance(m_detail->text())));
        // With an icon of 10, a verdict of 110 and a detail of 90, the three gaps of 6 bring the
        // need to 228: a row 228 wide keeps one line, one 227 wide takes two.
        const int needed = m_icon->sizeHint().width() + m_verdict->sizeHint().width() + detailWidth + 3 * spacing;
        const bool oneLine = needed <= width();
        // Most resizes do not cross the threshold, and then the layouts are left untouched.
        if (oneLine == m_oneLine) {
            return;
        }
        // The detail leaves its old row before it joins the other, so that one layout at a time
        // manages it. The flag already holds the new arrangement when the two lines below pick the
        // rows.
        m_oneLine = oneLine;
        (oneLine ? m_bottom : m_top)->removeWidget(m_detail);
        (oneLine ? m_top : m_bottom)->addWidget(m_detail, 1);
        // A second line changes the height this row asks for, so the enclosing layout has to be
        // told.
        updateGeometry();
    }

private:
    // Used both for the gaps of the top row and for the width computed in resizeEvent(); the two
    // must agree for the threshold to be right.
    static constexpr int spacing = 6;
    QWidget* m_icon;
    QLabel* m_verdict;
    QLabel* m_detail;
    QHBoxLayout* m_top = nullptr;
    QHBoxLayout* m_bottom = nullptr;
    // Must match the arrangement the constructor builds. If it began as false, a first narrow
    // resize would return early and leave the detail on the top line.
    bool m_oneLine = true;
};

// The vertical counterpart of row(), with the same zero margins and the same overwritten out
// pointer.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

// A widget that runs an action when clicked (the day strip's buttons).
class ClickableRow : public QWidget {
public:
    ClickableRow(std::function<void()> action, QWidget* parent)
        : QWidget(parent)
        , m_action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, not on press, so dragging off the row before letting go calls the click
    // off. Other buttons and an empty action do nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action) {
            m_action();
        }
    }

private:
    std::function<void()> m_action;
};

} // namespace

// The zone is computed from m_inputs and not from the parameter, which has been moved from by
// then; m_inputs therefore has to be declared before m_zone. The body builds the fixed parts,
// subscribes to the two settings, draws once and starts the load last, when the widgets it draws
// into exist.
LocalWeatherDashboardView::LocalWeatherDashboardView(Inputs inputs, WeatherViewServices services,
    const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_services(std::move(services))
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_zone(weatherDisplayZone(m_inputs.timeZoneIdentifier))
{
    setObjectName(QStringLiteral("localWeatherDashboard"));
    // The sections read their text colour back from this palette, so it is set before the first
    // render().
    QPalette colors = this->palette();
    colors.setColor(QPalette::WindowText, withOpacity(m_palette.ink, 0.82));
    setPalette(colors);
    setAccessibleName(weatherText("Local weather forecast for %1").arg(QString::fromStdString(m_inputs.locationName)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    buildHeader(layout);
    // render() fills and empties this area alone. The header above it and the warnings below
    // survive each redraw.
    m_forecastArea = column(this, 6, &m_forecastLayout);
    m_forecastArea->setObjectName(QStringLiteral("weatherForecastArea"));
    layout->addWidget(m_forecastArea);
    m_warnings = new WeatherWarningsView(
        m_inputs.latitude, m_inputs.longitude, *m_services.warnings, *m_services.clock, m_fontScale, this);
    m_warnings->setCardPalette(m_palette);
    layout->addWidget(m_warnings);
    layout->addStretch(1);

    // The redraw switches the table at once with what is at hand; the restarted task then drops
    // the old hourly data and fetches new data if the chosen interval needs it.
    m_intervalObservation = m_services.interval->observable().observe([this] {
        render();
        restartHourlyTask();
    });
    // A layer chosen here (by a button of the map being replaced) or in another weather view: the map
    // follows on the next turn, once the button's click is over.
    m_mapLayerObservation = m_services.mapLayer->observable().observe(
        [this] { QTimer::singleShot(0, this, [this] { applyMapLayer(); }); });
    render();
    m_forecastTask = TaskHandle::start([this](CancellationToken token) { return loadForecast(token); });
}

// The tasks and the popup's callbacks hold a plain pointer to this view, so they are stopped and
// removed here.
LocalWeatherDashboardView::~LocalWeatherDashboardView()
{
    m_forecastTask.cancel();
    m_hourlyTask.cancel();
    // The popup has no parent widget to delete it. Deleting it in the body also lets its destroyed
    // handler reset m_selectedDay while that member still exists.
    if (m_dayPopup) {
        delete m_dayPopup;
    }
}

// Runs once, from the constructor. The expand and full-desktop buttons exist only if their
// callbacks were given then; setPlace() neither adds nor replaces them.
void LocalWeatherDashboardView::buildHeader(QVBoxLayout* layout)
{
    QHBoxLayout* header = nullptr;
    auto* headerRow = row(this, 6, &header);
    headerRow->setObjectName(QStringLiteral("weatherHeaderRow"));
    header->addWidget(new DesktopModuleTitle(
        weatherText("Weather").toUpper(), QStringLiteral("cloud.sun"), m_palette, m_fontScale, headerRow));
    header->addStretch(1);
    header->addWidget(new WeatherForecastIntervalPicker(*m_services.interval, m_palette, m_fontScale, headerRow));
    if (m_inputs.onExpand) {
        auto* expand = new DesktopIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"),
            weatherText("Expand weather"), withOpacity(m_palette.ink, 0.7), m_inputs.onExpand, headerRow);
        expand->setObjectName(QStringLiteral("expandWeatherButton"));
        header->addWidget(expand);
    }
    if (m_inputs.onFullDesktop) {
        auto* full = new DesktopIconButton(QStringLiteral("rectangle.inset.filled"),
            weatherText("Open weather in Dera Dovodov"), withOpacity(m_palette.appKitInk, 0.56), m_inputs.onFullDesktop,
            headerRow);
        full->setObjectName(QStringLiteral("fullDesktopWeatherButton"));
        full->setFixedSize(18, 18);
        header->addWidget(full);
    }
    layout->addWidget(headerRow);
}

// Moves the card to another place without building a new view. The old place's tasks, popup and
// data go first, then the inputs are replaced, then the loading state is drawn and a new load
// started.
void LocalWeatherDashboardView::setPlace(Inputs place)
{
    // The comparison covers the place and the number of days. A call that differs merely in its
    // callback or its initial forecast is dropped whole, and the earlier ones stay in use.
    if (place.latitude == m_inputs.latitude && place.longitude == m_inputs.longitude
        && place.forecastDays == m_inputs.forecastDays && place.locationName == m_inputs.locationName
        && place.timeZoneIdentifier == m_inputs.timeZoneIdentifier) {
        return;
    }
    // Cancelled before any input changes, so a late reply for the old place finds its token
    // cancelled and is not stored as the new place's.
    m_forecastTask.cancel();
    m_hourlyTask.cancel();
    closeDayDetail();
    m_inputs.locationName = std::move(place.locationName);
    m_inputs.latitude = place.latitude;
    m_inputs.longitude = place.longitude;
    m_inputs.timeZoneIdentifier = std::move(place.timeZoneIdentifier);
    m_inputs.forecastDays = place.forecastDays;
    m_inputs.onForecastUpdate = std::move(place.onForecastUpdate);
    m_inputs.initialForecast = std::move(place.initialForecast);
    m_inputs.initialForecastFetchedAt = place.initialForecastFetchedAt;
    // What the map was given when it was made is the old place's.
    m_inputs.initialWindField.reset();
    m_inputs.initialWindBaseMap = QImage();
    // Derived from the identifier just replaced; hour and day labels would otherwise keep the old
    // place's clock.
    m_zone = weatherDisplayZone(m_inputs.timeZoneIdentifier);
    setAccessibleName(weatherText("Local weather forecast for %1").arg(QString::fromStdString(m_inputs.locationName)));
    m_warnings->setPlace(m_inputs.latitude, m_inputs.longitude);
    // The wind map moves to the place where it is; a radar view or a chart is made for it.
    if (auto* wind = dynamic_cast<GFSWindMapView*>(m_map.data())) {
        wind->setPlace(m_inputs.latitude, m_inputs.longitude);
    } else {
        m_mapKey.clear();
    }
    // Everything shown for the old place is cleared before render(), which then shows the loading
    // row and keeps at most a hidden wind map.
    m_state = LoadState::loading;
    m_forecast.reset();
    m_hourlyForecast.reset();
    m_hourlyFailed = false;
    ++m_forecastRevision;
    render();
    m_forecastTask = TaskHandle::start([this](CancellationToken token) { return loadForecast(token); });
}

// The body of the forecast task. It shows an initial forecast at once if there is one, then
// decides when the first fetch is due and leaves the rest to refreshForecasts().
QCoro::Task<> LocalWeatherDashboardView::loadForecast(CancellationToken token)
{
    closeDayDetail();
    if (m_inputs.initialForecast) {
        m_state = LoadState::loaded;
        m_forecast = m_inputs.initialForecast;
        render();
        restartHourlyTask();
    }
    // A card that does not refresh stays with its initial forecast, or in the state it already had
    // when there is none.
    if (!m_inputs.refreshesData) {
        co_return;
    }
    // Without a fetch time the age of an initial forecast is unknown, so it gives way to the
    // loading row and a fetch starts at once.
    if (!m_inputs.initialForecast || !m_inputs.initialForecastFetchedAt) {
        m_state = LoadState::loading;
        m_forecast.reset();
        render();
        co_await refreshForecasts(token);
        co_return;
    }
    // An initial forecast counts as fresh for 10,800 seconds from its fetch. One fetched 3,000
    // seconds ago waits another 7,800; one 12,000 seconds old gives -1,200 and is refreshed
    // without a wait.
    const double age = m_services.clock->now() - *m_inputs.initialForecastFetchedAt;
    const double wait = 10'800 - age;
    if (wait > 0) {
        // The wait is a fractional number of seconds and the clock takes whole nanoseconds, hence
        // the cast. A sleep that was cut short ends the task without a fetch.
        const bool slept = co_await m_services.clock->sleep(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(wait)), token);
        if (!slept || token.isCancelled()) {
            co_return;
        }
    }
    co_await refreshForecasts(token);
}

// Fetches, shows the outcome, sleeps and starts over until the token is cancelled. A failure
// replaces the card's content only while no forecast is shown; a loaded forecast stays up when a
// later refresh fails.
QCoro::Task<> LocalWeatherDashboardView::refreshForecasts(CancellationToken token)
{
    const auto client = m_services.client;
    int failures = 0;
    while (!token.isCancelled()) {
        auto result = co_await client->forecast(m_inputs.latitude, m_inputs.longitude, token);
        // Has to come before any use of a member: the view may have moved to another place, or be
        // gone, while the request was under way.
        if (token.isCancelled()) {
            co_return;
        }
        if (result) {
            failures = 0;
            m_state = LoadState::loaded;
            m_forecast = std::move(result).value();
            ++m_forecastRevision;
            // The host receives the forecast with the time it arrived, the same pair that an
            // initial forecast needs to be given an age.
            if (m_inputs.onForecastUpdate) {
                m_inputs.onForecastUpdate(*m_forecast, m_services.clock->now());
            }
            render();
            restartHourlyTask();
        } else if (result.error().isCancellation()) {
            // A cancelled fetch is no failure of the service: the loop ends and the card keeps
            // what it shows.
            co_return;
        } else if (m_state != LoadState::loaded) {
            // The text is set anew on each such failure, so an earlier reason does not linger;
            // left empty, it makes render() show the general retrying message.
            m_state = LoadState::failed;
            // A list of forecast areas that cannot be used is the user's to mend: the card says why.
            m_failureText = result.error().fromAreaList ? result.error().message() : std::string();
            render();
        }
        // With nothing to show the card asks again soon (a place change that met a service away),
        // less often with each failure; a shown forecast waits for the next refresh.
        constexpr std::chrono::seconds refreshInterval{10'800};
        // The count rises only in the failed state: the first failure passes 1 to
        // weatherRetryDelay(), the second 2. A failed refresh behind a shown forecast leaves the
        // count alone and waits the full 10,800 seconds.
        const auto wait
            = m_state == LoadState::failed ? weatherRetryDelay(++failures, refreshInterval) : refreshInterval;
        const bool slept = co_await m_services.clock->sleep(wait, token);
        if (!slept || token.isCancelled()) {
            co_return;
        }
    }
}

// Cancels before starting, so of two quick changes the earlier request's reply is discarded and
// cannot overwrite the later one's.
void LocalWeatherDashboardView::restartHourlyTask()
{
    m_hourlyTask.cancel();
    m_hourlyTask = TaskHandle::start([this](CancellationToken token) { return loadHourlyForecast(token); });
}

// Clears the old hourly data, shows the loading row if new data is wanted, then fetches and
// redraws. It runs after each new forecast, after a change of interval and on a retry.
QCoro::Task<> LocalWeatherDashboardView::loadHourlyForecast(CancellationToken token)
{
    // Read before the two resets below, since it records whether the card may be showing hourly
    // rows or the failure notice that must now go.
    const bool hadHourly = m_hourlyForecast.has_value() || m_hourlyFailed;
    m_hourlyForecast.reset();
    m_hourlyFailed = false;
    // Only a JMA forecast needs this extra request. The worldwide forecast brings its own hours,
    // and the three-hour table is made from the JMA forecast itself.
    const bool wanted = m_services.interval->peek() == WeatherForecastInterval::hourly && m_state == LoadState::loaded
        && m_forecast && m_forecast->isJMA();
    // With nothing to remove and nothing to load the card would look the same, so the rebuild is
    // skipped.
    if (hadHourly || wanted) {
        render();
    }
    if (!wanted) {
        co_return;
    }
    // The token is not passed on, so cancelling does not stop this request; the check after it is
    // what keeps a stale reply out.
    auto result = co_await m_services.hourlyCache->forecast(m_inputs.latitude, m_inputs.longitude);
    if (token.isCancelled()) {
        co_return;
    }
    if (result) {
        m_hourlyForecast = std::move(result).value();
    } else {
        m_hourlyFailed = true;
    }
    render();
    // A day popup opened while the hours were loading holds a copy of the earlier state, so it is
    // told of the data or the failure too.
    if (m_dayView) {
        m_dayView->setHourly(m_hourlyForecast, m_hourlyFailed);
    }
}

// Opens the popup for one day. The old popup is closed first, because its destroyed handler clears
// m_selectedDay and would otherwise wipe the new choice.
void LocalWeatherDashboardView::selectDay(Date date)
{
    closeDayDetail();
    if (m_state != LoadState::loaded || !m_forecast) {
        return;
    }
    m_selectedDay = SelectedWeatherDay{date};
    // A top-level window without a parent, so it can reach beyond the card. It deletes itself when
    // the user dismisses it; closeDayDetail() and the destructor cover the other ways out.
    auto* popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("weatherDayPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    QPalette colors = popup->palette();
    colors.setColor(QPalette::Window, m_palette.isForDarkWallpaper ? QColor(30, 30, 32) : QColor(246, 246, 248));
    colors.setColor(QPalette::WindowText, m_palette.ink);
    popup->setPalette(colors);
    popup->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    // The popup gets the forecast and hourly data as they stand now. Its retry runs this view's
    // hourly task, whose outcome comes back through setHourly().
    WeatherDayForecastView::Inputs inputs{*m_forecast, date, m_inputs.timeZoneIdentifier, m_hourlyForecast,
        m_hourlyFailed, [this] { retryHourlyForecast(); }};
    m_dayView = new WeatherDayForecastView(std::move(inputs), *m_services.interval, m_palette, m_fontScale, popup);
    layout->addWidget(m_dayView);
    // Covers a popup dismissed by the user, which does not pass through closeDayDetail(). With
    // this view as the context the connection ends with the view.
    connect(popup, &QObject::destroyed, this, [this] { m_selectedDay.reset(); });
    m_dayPopup = popup;
    // Sized to its contents before it is placed and shown, with its top left corner on that of the
    // card.
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, 0)));
    popup->show();
}

// Does nothing harmful when no popup is open, so callers need not check first.
void LocalWeatherDashboardView::closeDayDetail()
{
    m_selectedDay.reset();
    if (m_dayPopup) {
        // Closing merely schedules the deletion. The explicit delete carries it out now, so that
        // the destroyed handler has run before a caller goes on to select another day.
        m_dayPopup->close();
        delete m_dayPopup;
    }
}

// Called by the notice on the card and by the day popup. The forecast itself is not fetched again.
void LocalWeatherDashboardView::retryHourlyForecast()
{
    ++m_hourlyRetryCount;
    restartHourlyTask();
}

// Rebuilds the forecast area from the current state. It makes no requests of its own, though a
// newly made map may. Callers set the state, the forecast and the hourly fields first and then
// call this.
void LocalWeatherDashboardView::render()
{
    // The map keeps running across renders (its tasks, zoom and particles) while it still fits.
    while (QLayoutItem* item = m_forecastLayout->takeAt(0)) {
        // Taking an item from the layout leaves its widget a child of the area, still visible,
        // hence the hide. Deletion waits for the event loop, since a button inside such a widget
        // may be what led here.
        QWidget* widget = item->widget();
        if (widget != nullptr && widget != m_map) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it leaves the widget alone.
        delete item;
    }
    if (m_state != LoadState::loaded || !m_forecast) {
        // A wind map waits hidden for the place's forecast (which says whether it still fits); another
        // map goes.
        if (m_map && dynamic_cast<GFSWindMapView*>(m_map.data()) != nullptr && !m_mapKey.empty()) {
            m_map->hide();
        } else {
            if (m_map) {
                m_map->hide();
                m_map->deleteLater();
            }
            m_map = nullptr;
            m_mapKey.clear();
        }
    }
    switch (m_state) {
    case LoadState::loading:
        m_forecastLayout->addWidget(weatherStatusRow(weatherText("Loading local forecast…"),
            QStringLiteral("cloud.sun"), m_palette, m_fontScale, m_forecastArea));
        return;
    case LoadState::failed:
        m_forecastLayout->addWidget(weatherStatusRow(m_failureText.empty()
                ? weatherText("Forecast unavailable · retrying")
                : weatherText("Forecast unavailable · %1").arg(QString::fromStdString(m_failureText)),
            QStringLiteral("wifi.slash"), m_palette, m_fontScale, m_forecastArea));
        return;
    case LoadState::loaded:
        break;
    }
    if (!m_forecast) {
        return;
    }
    // Read once, so that the table, the day labels and the umbrella advice all judge by the same
    // moment.
    const Date now = m_services.clock->now();
    if (const auto* jma = m_forecast->jmaForecast()) {
        m_forecastLayout->addWidget(jmaSection(*jma, now));
    } else {
        m_forecastLayout->addWidget(openMeteoSection(*m_forecast->openMeteoForecast(), now));
    }
    m_forecastLayout->addWidget(umbrellaRow(*m_forecast, now));
    // mapView() gives back either the kept map, which the loop above took out of the layout, or a
    // new one; in both cases it has to be added again.
    m_forecastLayout->addWidget(mapView(*m_forecast));
}

// One column of a forecast table: hour, symbol, then temperature and precipitation side by side.
// The texts arrive already formatted, so both kinds of forecast share it.
QWidget* LocalWeatherDashboardView::tableCell(const QString& hour, const QString& symbol, const QColor& symbolColor,
    const QString& temperature, const QString& precipitation, const QString& help)
{
    auto* cell = new QWidget(m_forecastArea);
    cell->setObjectName(QStringLiteral("weatherTableCell"));
    // Lets a plain widget paint the background of its style sheet. The selector by object name
    // keeps that background off the labels inside, so the name and the selector must change
    // together.
    cell->setAttribute(Qt::WA_StyledBackground);
    cell->setStyleSheet(QStringLiteral("#weatherTableCell { background: %1; border-radius: 7px; }")
                            .arg(withOpacity(m_palette.ink, 0.06).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(2);
    const QColor ink = palette().color(QPalette::WindowText);
    auto* hourLabel = weatherLabel(hour, weatherFont(7, QFont::DemiBold, m_fontScale, true), ink, cell);
    hourLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(hourLabel);
    layout->addWidget(new WeatherSymbolView(symbol, 14 * m_fontScale, symbolColor, cell, m_palette.precipitationAccent),
        0, Qt::AlignHCenter);
    QHBoxLayout* values = nullptr;
    auto* valueRow = row(cell, 3, &values);
    values->addStretch(1);
    values->addWidget(weatherLabel(temperature, weatherFont(7, QFont::Medium, m_fontScale, true),
        withOpacity(m_palette.ink, smallSecondaryTextOpacity), valueRow));
    values->addWidget(weatherLabel(precipitation, weatherFont(7, QFont::DemiBold, m_fontScale, true),
        smallLegibleCardShade(m_palette.precipitationAccent, m_palette), valueRow));
    values->addStretch(1);
    layout->addWidget(valueRow);
    // Qt guesses from a tooltip's text whether it is rich text, so the text is prepared for that
    // here; the accessible name gets the plain form.
    cell->setToolTip(displayTextForAutoFormat(help));
    cell->setAccessibleName(hour + QLatin1Char(' ') + displayText(help));
    // Expanding cells share out the width of the row, whatever the number of hours.
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return cell;
}

// One entry of the day strip, for both kinds of forecast. An empty `detail` leaves out the second
// line, as the JMA section does; the worldwide section passes the day's high and low.
QWidget* LocalWeatherDashboardView::dayButton(
    Date date, const QString& symbol, const QColor& symbolColor, const QString& label, const QString& detail)
{
    // The date is captured by value, because the click comes long after the forecast rows of this
    // call are out of reach.
    auto* button = new ClickableRow([this, date] { selectDay(date); }, m_forecastArea);
    button->setObjectName(QStringLiteral("weatherDayButton"));
    button->setAttribute(Qt::WA_StyledBackground);
    button->setStyleSheet(QStringLiteral("#weatherDayButton { background: %1; border-radius: 9px; }")
                              .arg(withOpacity(m_palette.ink, 0.035).name(QColor::HexArgb)));
    button->setToolTip(weatherText("Show forecast for this date"));
    button->setAccessibleName(label);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addStretch(1);
    layout->addWidget(
        new WeatherSymbolView(symbol, 10 * m_fontScale, symbolColor, button, m_palette.precipitationAccent));
    const QColor ink = withOpacity(m_palette.ink, 0.62);
    QVBoxLayout* texts = nullptr;
    auto* textColumn = column(button, 0, &texts);
    texts->addWidget(weatherLabel(label, tracked(weatherFont(7, QFont::DemiBold, m_fontScale), 0.2), ink, textColumn));
    if (!detail.isEmpty()) {
        texts->addWidget(weatherLabel(detail, weatherFont(7, QFont::Normal, m_fontScale, true),
            withOpacity(m_palette.ink, smallSecondaryTextOpacity), textColumn));
    }
    layout->addWidget(textColumn);
    layout->addStretch(1);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return button;
}

// Builds the section for a JMA forecast: titles, a table, the day strip and the source. In hourly
// mode the table comes from the separately fetched hours, while the day strip stays with the JMA
// periods, so the source line names both.
QWidget* LocalWeatherDashboardView::jmaSection(const JMAForecast& forecast, Date now)
{
    QVBoxLayout* layout = nullptr;
    auto* section = column(m_forecastArea, 6, &layout);
    section->setObjectName(QStringLiteral("jmaForecastSection"));
    const WeatherForecastInterval interval = m_services.interval->peek();
    const QColor ink52 = withOpacity(m_palette.ink, secondaryTextOpacity);
    const QColor smallInk = withOpacity(m_palette.ink, smallSecondaryTextOpacity);

    // Header: area and issue time, the hourly attribution when shown, the JMA badge.
    QHBoxLayout* header = nullptr;
    auto* headerRow = row(section, 6, &header);
    QVBoxLayout* titles = nullptr;
    auto* titleColumn = column(headerRow, 1, &titles);
    titles->addWidget(weatherLabel(QString::fromStdString(forecast.displayAreaName()).toUpper(),
        tracked(weatherFont(9, QFont::DemiBold, m_fontScale), 0.7), ink52, titleColumn));
    titles->addWidget(weatherLabel(weatherText("Issued %1").arg(weatherIssuedTimeText(forecast.issuedAt)),
        weatherFont(7, QFont::Normal, m_fontScale), smallInk, titleColumn));
    header->addWidget(titleColumn);
    header->addStretch(1);
    // True once the hourly data is really there, not just chosen. While it loads, or after it
    // failed, the section credits the JMA alone.
    const bool showsHourly = interval == WeatherForecastInterval::hourly && m_hourlyForecast;
    if (showsHourly) {
        header->addWidget(weatherAttributionBadge(*m_hourlyForecast, m_palette, m_fontScale, headerRow));
    }
    auto* badge = weatherLabel(
        weatherText("JMA"), weatherFont(8, QFont::Bold, m_fontScale), withOpacity(m_palette.ink, 0.68), headerRow);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 7px; padding: 3px 6px; }")
                             .arg(withOpacity(m_palette.ink, 0.1).name(QColor::HexArgb)));
    header->addWidget(badge);
    layout->addWidget(headerRow);

    layout->addWidget(
        weatherLabel(showsHourly ? weatherText("Hourly: Open-Meteo · Daily: JMA") : weatherText("Forecast: JMA"),
            weatherFont(7, QFont::Medium, m_fontScale), smallInk, section));

    // Table block.
    const auto threeHourTable = [&]() -> QWidget* {
        // Shared by two branches below: the three-hour interval, and the hourly interval when its
        // data could not be fetched.
        QVBoxLayout* table = nullptr;
        auto* block = column(section, 4, &table);
        QHBoxLayout* tableHeader = nullptr;
        auto* tableHeaderRow = row(block, 6, &tableHeader);
        const QFont headerFont = tracked(weatherFont(7, QFont::DemiBold, m_fontScale), 0.45);
        tableHeader->addWidget(weatherLabel(weatherText("TODAY · 3-HOUR FORECAST"), headerFont,
            withOpacity(m_palette.ink, smallSecondaryTextOpacity), tableHeaderRow));
        tableHeader->addStretch(1);
        if (const auto mention = forecast.precipitationMention(now)) {
            const QColor accent = withOpacity(m_palette.precipitationAccent, 0.82);
            // row() overwrites `tableHeader` with the badge's own layout. The outer layout is
            // therefore fetched from tableHeaderRow again further down; adding through
            // `tableHeader` there would put the badge into itself.
            auto* mentionBadge = row(tableHeaderRow, 3, &tableHeader);
            mentionBadge->setObjectName(QStringLiteral("weatherMentionBadge"));
            auto* badgeLayout = static_cast<QHBoxLayout*>(mentionBadge->layout());
            badgeLayout->addWidget(new WeatherSymbolView(
                QString::fromLatin1(jmaWeatherCategorySymbolName(*mention)), 8 * m_fontScale, accent, mentionBadge));
            badgeLayout->addWidget(
                weatherLabel(*mention == JMAWeatherCategory::thunderstorms ? weatherText("THUNDERSTORMS POSSIBLE")
                                                                           : weatherText("RAIN POSSIBLE"),
                    headerFont, accent, mentionBadge));
            static_cast<QHBoxLayout*>(tableHeaderRow->layout())->addWidget(mentionBadge);
        } else {
            static_cast<QHBoxLayout*>(tableHeaderRow->layout())
                ->addWidget(weatherLabel(weatherText("JMA"), headerFont,
                    withOpacity(m_palette.ink, smallSecondaryTextOpacity), tableHeaderRow));
        }
        table->addWidget(tableHeaderRow);
        const auto rows = threeHourRows(forecast, now);
        // An issue with no rows left for the table gets a status line, so the block does not end
        // as a bare heading.
        if (rows.empty()) {
            table->addWidget(weatherStatusRow(weatherText("3-hour forecast unavailable"),
                QStringLiteral("clock.badge.xmark"), m_palette, m_fontScale, block));
        } else {
            QHBoxLayout* cells = nullptr;
            auto* cellRow = row(block, 4, &cells);
            for (const auto& period : rows) {
                // The category is read from the period's text and decides symbol and colour
                // together; the full text goes into the tooltip.
                const auto category = jmaWeatherCategoryOfHourlyText(period.weatherText);
                // Hours of the JMA table are labelled in Japan's time zone, not in the zone of the
                // card as the hourly table is.
                cells->addWidget(tableCell(weatherHourLabel(period.date, japanTimeZone),
                    QString::fromLatin1(jmaWeatherCategorySymbolName(category)), categoryColor(category, m_palette),
                    temperatureText(period.temperatureCelsius), precipitationText(period.precipitationProbability),
                    QString::fromStdString(period.weatherText)));
            }
            table->addWidget(cellRow);
        }
        return block;
    };
    // Four cases: the three-hour table when chosen; the hourly table when its data has arrived;
    // the three-hour table with a retry notice when the fetch failed; a loading row of fixed
    // height otherwise. The order matters, since the last case stands for neither data nor
    // failure.
    if (interval == WeatherForecastInterval::threeHourly) {
        layout->addWidget(threeHourTable());
    } else if (m_hourlyForecast) {
        QVBoxLayout* table = nullptr;
        auto* block = column(section, 4, &table);
        QHBoxLayout* tableHeader = nullptr;
        auto* tableHeaderRow = row(block, 6, &tableHeader);
        const QFont headerFont = tracked(weatherFont(7, QFont::DemiBold, m_fontScale), 0.35);
        tableHeader->addWidget(weatherLabel(weatherText("TODAY · HOURLY FORECAST"), headerFont,
            withOpacity(m_palette.ink, smallSecondaryTextOpacity), tableHeaderRow));
        tableHeader->addStretch(1);
        tableHeader->addWidget(weatherLabel(QString::fromStdString(m_hourlyForecast->currentCondition), headerFont,
            withOpacity(m_palette.ink, smallSecondaryTextOpacity), tableHeaderRow));
        table->addWidget(tableHeaderRow);
        QHBoxLayout* cells = nullptr;
        auto* cellRow = row(block, 4, &cells);
        // The rows are picked and labelled in the same zone, so the hours chosen for the table and
        // their labels agree.
        for (const auto& period : hourlyRows(*m_hourlyForecast, now, m_zone, interval)) {
            cells->addWidget(tableCell(weatherHourLabel(period.date, m_zone), QString::fromStdString(period.symbolName),
                withOpacity(m_palette.ink, 0.76), temperatureText(period.temperatureCelsius),
                QLocale().toString(period.precipitationProbability) + QLatin1Char('%'),
                QString::fromStdString(period.condition)));
        }
        table->addWidget(cellRow);
        layout->addWidget(block);
    } else if (m_hourlyFailed) {
        layout->addWidget(threeHourTable());
        layout->addWidget(hourlyForecastFallbackNotice([this] { retryHourlyForecast(); }, m_fontScale, section));
    } else {
        auto* frame = new QWidget(section);
        frame->setFixedHeight(54);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        // The status row's text sits in the middle of the frame, as it would in a row of its own height
        // centred there, without the row reaching over the day strip below.
        auto* status = weatherStatusRow(
            weatherText("Loading hourly forecast…"), QStringLiteral("cloud.sun"), m_palette, m_fontScale, frame);
        status->setFixedHeight(frame->height());
        frameLayout->addWidget(status);
        layout->addWidget(frame);
    }

    // Day strip.
    const std::size_t days
        = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, m_inputs.forecastDays)), forecast.periods.size());
    QHBoxLayout* strip = nullptr;
    auto* stripRow = row(section, 4, &strip);
    stripRow->setObjectName(QStringLiteral("weatherDayStrip"));
    // A negative number of days counts as 0, and a number beyond the list is cut to it: 7 days
    // wanted with 3 periods give 3 buttons, so the index stays in range.
    for (std::size_t i = 0; i < days; ++i) {
        const auto& period = forecast.periods[i];
        // A category named in the forecast's text wins; the weather code decides only when the
        // text mentions none.
        const JMAWeatherCategory category
            = jmaWeatherCategoryMentioned(period.weatherText).value_or(jmaWeatherCategory(period.weatherCode));
        strip->addWidget(dayButton(period.start, QString::fromLatin1(jmaWeatherCategorySymbolName(category)),
            categoryColor(category, m_palette), weatherDayLabel(period.start, i == 0, japanTimeZone, now), {}));
    }
    layout->addWidget(stripRow);

    // The longer lines cover the same days as the strip, one wrapped line for each.
    if (m_inputs.showsDetails) {
        for (std::size_t i = 0; i < days; ++i) {
            const auto& period = forecast.periods[i];
            auto* detail = weatherLabel(weatherDayLabel(period.start, false, japanTimeZone, now) + QStringLiteral(" · ")
                    + QString::fromStdString(period.weatherText),
                weatherFont(12, QFont::Normal, m_fontScale), palette().color(QPalette::WindowText), section);
            detail->setWordWrap(true);
            layout->addWidget(detail);
        }
    }

    // Footer.
    QHBoxLayout* footer = nullptr;
    auto* footerRow = row(section, 4, &footer);
    const QFont footerFont = weatherFont(7, QFont::Normal, m_fontScale);
    const QColor ink36 = withOpacity(m_palette.ink, smallSecondaryTextOpacity);
    // front() needs at least one period; without any, the footer shows the source alone.
    if (!forecast.periods.empty()) {
        // Where the source leaves it too little room (a long forecast, a large text size) it ends in "…";
        // its tooltip holds it whole.
        auto* headline = new DesktopEllipsisLabel(displayText(forecast.periods.front().weatherText), footerRow);
        headline->setFont(footerFont);
        QPalette shade = headline->palette();
        shade.setColor(QPalette::WindowText, ink36);
        headline->setPalette(shade);
        headline->setAttribute(Qt::WA_TranslucentBackground);
        headline->setToolTip(displayTextForAutoFormat(forecast.periods.front().weatherText));
        // The stretch gives the headline whatever width the source label leaves, which pushes the
        // source to the right edge.
        footer->addWidget(headline, 1);
    }
    footer->addSpacing(4);
    footer->addWidget(weatherLabel(
        weatherText("Source: Japan Meteorological Agency · %1").arg(QString::fromStdString(forecast.publishingOffice)),
        footerFont, ink36, footerRow));
    layout->addWidget(footerRow);
    return section;
}

// Builds the section for a worldwide forecast. Both intervals draw on the hours the forecast
// already holds, so there is no loading or failure case as in jmaSection().
QWidget* LocalWeatherDashboardView::openMeteoSection(const OpenMeteoForecast& forecast, Date now)
{
    QVBoxLayout* layout = nullptr;
    auto* section = column(m_forecastArea, 6, &layout);
    section->setObjectName(QStringLiteral("openMeteoForecastSection"));
    const WeatherForecastInterval interval = m_services.interval->peek();
    const QColor ink58 = withOpacity(m_palette.ink, 0.58);

    QHBoxLayout* header = nullptr;
    auto* headerRow = row(section, 6, &header);
    header->addWidget(weatherLabel(QString::fromStdString(m_inputs.locationName).toUpper(),
        tracked(weatherFont(9, QFont::DemiBold, m_fontScale), 0.7), ink58, headerRow));
    header->addStretch(1);
    header->addWidget(weatherAttributionBadge(forecast, m_palette, m_fontScale, headerRow));
    layout->addWidget(headerRow);
    layout->addWidget(weatherLabel(weatherText("Forecast: Open-Meteo"), weatherFont(7, QFont::Medium, m_fontScale),
        withOpacity(m_palette.ink, smallSecondaryTextOpacity), section));

    QVBoxLayout* table = nullptr;
    auto* block = column(section, 4, &table);
    QHBoxLayout* tableHeader = nullptr;
    auto* tableHeaderRow = row(block, 6, &tableHeader);
    const QFont headerFont = tracked(weatherFont(7, QFont::DemiBold, m_fontScale), 0.35);
    tableHeader->addWidget(
        weatherLabel(interval == WeatherForecastInterval::hourly ? weatherText("TODAY · HOURLY FORECAST")
                                                                 : weatherText("TODAY · 3-HOUR FORECAST"),
            headerFont, withOpacity(m_palette.ink, smallSecondaryTextOpacity), tableHeaderRow));
    tableHeader->addStretch(1);
    tableHeader->addWidget(weatherLabel(QString::fromStdString(forecast.currentCondition), headerFont,
        withOpacity(m_palette.ink, smallSecondaryTextOpacity), tableHeaderRow));
    table->addWidget(tableHeaderRow);
    QHBoxLayout* cells = nullptr;
    auto* cellRow = row(block, 4, &cells);
    // The interval is passed on to hourlyRows(), which picks the rows; the cells are made the same
    // way for hourly and three-hourly display.
    for (const auto& period : hourlyRows(forecast, now, m_zone, interval)) {
        cells->addWidget(tableCell(weatherHourLabel(period.date, m_zone), QString::fromStdString(period.symbolName),
            withOpacity(m_palette.ink, 0.76), temperatureText(period.temperatureCelsius),
            QLocale().toString(period.precipitationProbability) + QLatin1Char('%'),
            QString::fromStdString(period.condition)));
    }
    table->addWidget(cellRow);
    layout->addWidget(block);

    const std::size_t days
        = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, m_inputs.forecastDays)), forecast.daily.size());
    // The large line shows the current temperature and condition, followed by one line a day,
    // above the day strip.
    if (m_inputs.showsDetails) {
        layout->addWidget(weatherLabel(temperatureText(forecast.currentTemperatureCelsius) + QStringLiteral(" · ")
                + QString::fromStdString(forecast.currentCondition),
            weatherFont(18, QFont::Medium, m_fontScale), palette().color(QPalette::WindowText), section));
        for (std::size_t i = 0; i < days; ++i) {
            const auto& day = forecast.daily[i];
            auto* detail = weatherLabel(weatherDayLabel(day.date, false, m_zone, now) + QStringLiteral(" · ")
                    + QString::fromStdString(day.condition) + QStringLiteral(" · ")
                    + temperatureText(day.highTemperatureCelsius) + QStringLiteral(" / ")
                    + temperatureText(day.lowTemperatureCelsius),
                weatherFont(12, QFont::Normal, m_fontScale), palette().color(QPalette::WindowText), section);
            detail->setWordWrap(true);
            layout->addWidget(detail);
        }
    }

    QHBoxLayout* strip = nullptr;
    auto* stripRow = row(section, 4, &strip);
    stripRow->setObjectName(QStringLiteral("weatherDayStrip"));
    // Only the first button passes true to weatherDayLabel(). The second line reads high, then
    // low, such as "12.5°C / 4°C"; a missing value appears as a dash.
    for (std::size_t i = 0; i < days; ++i) {
        const auto& day = forecast.daily[i];
        strip->addWidget(dayButton(day.date, QString::fromStdString(day.symbolName), withOpacity(m_palette.ink, 0.62),
            weatherDayLabel(day.date, i == 0, m_zone, now),
            temperatureText(day.highTemperatureCelsius) + QStringLiteral(" / ")
                + temperatureText(day.lowTemperatureCelsius)));
    }
    layout->addWidget(stripRow);
    return section;
}

// Draws the umbrella advice for the forecast and moment given. Verdict, symbol, colour and strike
// all follow isRecommended, so they cannot contradict one another.
QWidget* LocalWeatherDashboardView::umbrellaRow(const ServerlessWeatherForecast& forecast, Date now)
{
    const UmbrellaAdvice advice = umbrellaAdvice(forecast, now);
    const QColor color = advice.isRecommended ? smallLegibleCardShade(m_palette.precipitationAccent, m_palette)
                                              : withOpacity(m_palette.ink, secondaryTextOpacity);
    const QFont font = weatherFont(9, QFont::Medium, m_fontScale, true);
    auto* icon
        = new WeatherSymbolView(advice.isRecommended ? QStringLiteral("umbrella.fill") : QStringLiteral("umbrella"),
            10 * m_fontScale, color, m_forecastArea);
    // The strike sets the negative advice apart by shape and not by colour alone.
    if (!advice.isRecommended) {
        icon->setStruck(withOpacity(m_palette.ink, 0.58));
    }
    const QString verdict
        = advice.isRecommended ? weatherText("Umbrella recommended") : weatherText("No umbrella needed");
    auto* verdictLabel = weatherLabel(verdict, font, color, m_forecastArea);
    verdictLabel->setObjectName(QStringLiteral("umbrellaVerdict"));
    const QString detail
        = umbrellaDetailText(advice.maximumProbability, advice.sourceLabel, advice.mention.has_value());
    // The detail never widens the card past its column: it wraps at its words where even a line of its
    // own is too narrow for it.
    auto* detailLabel = weatherLabel(detail, font, color, m_forecastArea);
    detailLabel->setObjectName(QStringLiteral("umbrellaDetail"));
    detailLabel->setWordWrap(true);
    detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The row takes over the icon and both labels and decides by its width whether the detail
    // shares the verdict's line.
    auto* widget = new UmbrellaAdviceRow(m_forecastArea, icon, verdictLabel, detailLabel);
    widget->setObjectName(QStringLiteral("umbrellaAdviceRow"));
    widget->setAccessibleName(verdict + QLatin1Char(' ') + detail);
    return widget;
}

// Returns the map that suits the chosen layer and the kind of forecast, keeping the current one
// when its key still matches. The caller has to put the result into the layout.
QWidget* LocalWeatherDashboardView::mapView(const ServerlessWeatherForecast& forecast)
{
    const WeatherMapLayer layer = m_services.mapLayer->peek();
    const bool precipitation = layer == WeatherMapLayer::precipitation;
    const bool isJMA = forecast.isJMA();
    // The key tells when a map can be kept. Wind and hybrid share "wind", so changing between them
    // over a JMA forecast stays at "wind:jma" and keeps the map; precipitation gives
    // "precipitation:jma" and a new one.
    const std::string key = std::string(precipitation ? "precipitation" : "wind") + (isJMA ? ":jma" : ":apple");
    // Gives an empty list for a JMA forecast. It refers to `forecast` by reference, so it must not
    // outlive this call; the chart is handed the resulting list.
    const auto periods = [&forecast] {
        std::vector<PrecipitationPeriod> hourly;
        if (const auto* openMeteo = forecast.openMeteoForecast()) {
            for (const auto& period : openMeteo->hourly) {
                hourly.push_back({period.date, period.precipitationProbability});
            }
        }
        return hourly;
    };
    // A kept map may have been hidden while the place was loading, so it is shown again. The chart
    // draws the forecast's own hours and needs the new ones; the other maps are left running as
    // they are.
    if (m_map && key == m_mapKey) {
        if (auto* timeline = dynamic_cast<WorldwidePrecipitationTimelineView*>(m_map.data())) {
            timeline->setHourly(periods());
        }
        m_map->show();
        return m_map;
    }
    // The new map is made below while the old one still exists, since its deletion waits for the
    // event loop. Hiding it keeps the two from being visible together.
    if (m_map) {
        m_map->hide();
        m_map->deleteLater();
    }
    m_mapKey = key;
    // A map does not switch itself: it writes the shared setting, whose observer then calls
    // applyMapLayer().
    const auto selectLayer = [setting = m_services.mapLayer](WeatherMapLayer chosen) { setting->set(chosen); };
    // A map made again (another layer) starts from the newest frame any of this view's maps fetched.
    const auto radarUpdate = [this](const JMARadarFrame& frame, Date fetchedAt) {
        // Kept in the inputs, where both the radar view and the wind map look for their first
        // frame, and then passed to the host if it listens.
        m_inputs.initialRadarFrame = frame;
        m_inputs.initialRadarFetchedAt = fetchedAt;
        if (m_inputs.onRadarUpdate) {
            m_inputs.onRadarUpdate(frame, fetchedAt);
        }
    };
    if (precipitation && isJMA) {
        JMAPrecipitationRadarView::Inputs inputs;
        inputs.palette = m_palette;
        inputs.fontScale = m_fontScale;
        inputs.selectedLayer = layer;
        inputs.latitude = m_inputs.latitude;
        inputs.longitude = m_inputs.longitude;
        inputs.mapHeight = m_inputs.mapSize.height();
        inputs.initialFrame = m_inputs.initialRadarFrame;
        inputs.initialFrameFetchedAt = m_inputs.initialRadarFetchedAt;
        inputs.onFrameUpdate = radarUpdate;
        inputs.onSelectedLayerChange = selectLayer;
        m_map = new JMAPrecipitationRadarView(
            std::move(inputs), {m_services.clock, m_services.radarClient, m_services.snapshotter}, m_forecastArea);
    } else if (precipitation) {
        WorldwidePrecipitationTimelineView::Inputs inputs;
        inputs.palette = m_palette;
        inputs.fontScale = m_fontScale;
        inputs.selectedLayer = layer;
        inputs.hourly = periods();
        inputs.chartHeight = chartHeight();
        inputs.onSelectedLayerChange = selectLayer;
        m_map = new WorldwidePrecipitationTimelineView(std::move(inputs), *m_services.clock, m_forecastArea);
    } else {
        GFSWindMapInputs inputs;
        inputs.palette = m_palette;
        inputs.fontScale = m_fontScale;
        inputs.selectedLayer = layer;
        inputs.precipitationTitle = isJMA ? QStringLiteral("RAIN") : QStringLiteral("PRECIP");
        inputs.latitude = m_inputs.latitude;
        inputs.longitude = m_inputs.longitude;
        inputs.initialField = m_inputs.initialWindField;
        inputs.initialBaseMap = m_inputs.initialWindBaseMap;
        inputs.refreshesData = m_inputs.refreshesData;
        inputs.mapSize = m_inputs.mapSize;
        inputs.zoomStep = 2;
        // The rain frames come from the JMA radar, so a wind map beside a worldwide forecast gets
        // neither a first frame nor the callback.
        if (isJMA) {
            inputs.initialRainFrame = m_inputs.initialRadarFrame;
            inputs.initialRainFrameFetchedAt = m_inputs.initialRadarFetchedAt;
            inputs.onRadarUpdate = radarUpdate;
        }
        inputs.onSelectedLayerChange = selectLayer;
        auto* wind = new GFSWindMapView(std::move(inputs),
            {m_services.clock, m_services.windClient, m_services.radarClient, m_services.snapshotter, std::nullopt},
            m_forecastArea);
        // setMapActive() may have been called before this map existed, so the remembered value is
        // applied here.
        wind->setActive(m_mapActive);
        m_map = wind;
    }
    m_map->setObjectName(QStringLiteral("weatherMap"));
    return m_map;
}

// Brings the map in line with the layer setting, in place if the wind map can show the layer,
// otherwise through a full render().
void LocalWeatherDashboardView::applyMapLayer()
{
    // Without a loaded forecast no map is on show, and its absence leaves render() nothing to
    // choose a map by.
    if (m_state != LoadState::loaded || !m_forecast) {
        return;
    }
    const WeatherMapLayer layer = m_services.mapLayer->peek();
    auto* wind = dynamic_cast<GFSWindMapView*>(m_map.data());
    if (wind != nullptr && layer != WeatherMapLayer::precipitation) {
        // Wind and hybrid are both the wind map's.
        wind->setSelectedLayer(layer);
        return;
    }
    // Going to or from precipitation changes the key, so mapView() replaces the map during this
    // redraw.
    render();
}

// How much height the map can give up before it reaches its minimum: a hint of 240 with a minimum
// of 160 yields 80.
int LocalWeatherDashboardView::mapYieldableHeight() const
{
    // isVisibleTo() asks whether the map would be seen if this view were shown, so the answer
    // holds before the card appears. A wind map hidden during loading counts as 0.
    if (!m_map || !m_map->isVisibleTo(this)) {
        return 0;
    }
    return std::max(0, m_map->sizeHint().height() - m_map->minimumSizeHint().height());
}

void LocalWeatherDashboardView::setMapSize(QSizeF size)
{
    if (size == m_inputs.mapSize) {
        return;
    }
    // Stored even when there is no map yet, because mapView() reads the size when it makes one.
    m_inputs.mapSize = size;
    // The map takes its new shape in place: the wind map keeps its zoom step and the field it shows until
    // the new area's arrives, the radar its frame and zoom, the chart its hours.
    if (auto* wind = dynamic_cast<GFSWindMapView*>(m_map.data())) {
        wind->setMapSize(size);
    } else if (auto* radar = dynamic_cast<JMAPrecipitationRadarView*>(m_map.data())) {
        radar->setMapHeight(size.height());
    } else if (auto* timeline = dynamic_cast<WorldwidePrecipitationTimelineView*>(m_map.data())) {
        timeline->setChartHeight(chartHeight());
    }
}

// Affects the wind map alone; the radar and the chart are not told.
void LocalWeatherDashboardView::setMapActive(bool active)
{
    // Remembered so that a wind map made later starts out in the same state.
    m_mapActive = active;
    if (auto* wind = dynamic_cast<GFSWindMapView*>(m_map.data())) {
        wind->setActive(active);
    }
}

} // namespace quillfen
