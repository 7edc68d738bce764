#include "Quillfen/Weather/Views/WeatherWorkspaceView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Dashboard/Views/DesktopViewKit.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/WindowCoverage.h"
#include "Quillfen/Weather/Views/WeatherViewStyle.h"
#include "Quillfen/WeatherMaps/WeatherMapLayerSetting.h"

#include <QEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

LocalWeatherDashboardView::Inputs placeInputs(AppModel& model)
{
    LocalWeatherDashboardView::Inputs inputs;
    inputs.locationName = model.weatherLocationName.peek();
    inputs.latitude = model.weatherLatitude.peek();
    inputs.longitude = model.weatherLongitude.peek();
    inputs.timeZoneIdentifier = model.weatherTimeZoneIdentifier.peek();
    inputs.forecastDays = model.weatherForecastDays.peek();
    // The place's own kept forecast (never another place's); what is fetched is kept for the place it
    // was asked for, whatever the weather shows by the time it comes.
    const std::string place = AppModel::weatherPlaceKey(inputs.latitude, inputs.longitude);
    if (const auto found = model.cachedWeatherForecasts.find(place); found != model.cachedWeatherForecasts.end()) {
        inputs.initialForecast = found->second.forecast;
        inputs.initialForecastFetchedAt = found->second.fetchedAt;
    }
    inputs.onForecastUpdate = [&model, place](const ServerlessWeatherForecast& forecast, Date fetchedAt) {
        model.cacheWeatherForecast(place, forecast, fetchedAt);
    };
    inputs.initialRadarFrame = model.cachedRadarFrame;
    inputs.initialRadarFetchedAt = model.cachedRadarFetchedAt;
    inputs.onRadarUpdate = [&model](const JMARadarFrame& frame, Date fetchedAt) {
        model.cachedRadarFrame = frame;
        model.cachedRadarFetchedAt = fetchedAt;
    };
    return inputs;
}

// Whether a weather panel is active: the dashboard columns are shown and no module fills the desktop.
// The Dera Dovodov page is the module that fills it, so it is active whenever it is shown. Neither is
// while the screens are dark (the screen saver, a locked session) or while other windows cover its
// window whole: its map then stands still.
bool panelIsActive(const AppModel& model, bool isFullDesktop, const QWidget& view)
{
    if (model.screensAreDark.peek()) {
        return false;
    }
    if (const QWindow* window = view.window()->windowHandle(); WindowCoverage::shared().isCovered(window)) {
        return false;
    }
    return isFullDesktop || (model.showsDesktopTemperaturePanel.peek() && !model.fullDesktopModule.peek().has_value());
}

// Calls `update` whenever the dashboard columns are shown or hidden, a module comes to fill the desktop
// or leaves it, the screens go dark or light up, or a window of the program is covered or seen again.
void observePanelActivity(
    AppModel& model, QObject* context, std::function<void()> update, std::vector<ObserverConnection>& observations)
{
    observations.push_back(model.showsDesktopTemperaturePanel.observe(update));
    observations.push_back(model.fullDesktopModule.observe(update));
    observations.push_back(model.screensAreDark.observe(update));
    QObject::connect(&WindowCoverage::shared(), &WindowCoverage::changed, context, update);
}

// Asks, once the view's window is shown, to be told when other windows cover it.
void watchCoverage(QWidget* view)
{
    QTimer::singleShot(0, view, [view] {
        if (QWindow* window = view->window()->windowHandle()) {
            WindowCoverage::shared().watch(window);
        }
    });
}

// Calls `rebuild` (once, on the next turn) whenever the place or the day count changes: a new place, and
// a new day count with it, is shown (and its forecast asked for) once.
std::vector<ObserverConnection> observePlace(AppModel& model, QObject* context, std::function<void()> rebuild)
{
    auto pending = std::make_shared<bool>(false);
    auto schedule = [context, rebuild, pending] {
        if (*pending) {
            return;
        }
        *pending = true;
        QTimer::singleShot(0, context, [rebuild, pending] {
            *pending = false;
            rebuild();
        });
    };
    std::vector<ObserverConnection> observations;
    observations.push_back(model.weatherPlace.observe(schedule));
    observations.push_back(model.weatherForecastDays.observe(schedule));
    return observations;
}

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

WeatherViewServices weatherViewServices(AppModel& model)
{
    // The model's clock (not owned: the model outlives its views) decides which rows are past.
    const std::shared_ptr<Clock> clock(std::shared_ptr<Clock>(), &model.clock());
    auto client = std::make_shared<const ServerlessWeatherClient>(std::make_shared<JMAForecastClient>(),
        std::make_shared<OpenMeteoWeatherService>(std::shared_ptr<HttpTransport>(), std::string(), clock),
        JMAForecastAreaStore::shared());
    return WeatherViewServices{std::move(client), &HourlyWeatherForecastCache::shared(),
        &WeatherWarningClient::shared(), &model.clock(), &WeatherForecastIntervalSetting::of(model.defaults()),
        &WeatherMapLayerSetting::of(model.defaults()), nullptr, std::nullopt, nullptr};
}

WeatherCard::WeatherCard(AppModel& model, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_palette(palette)
    , m_fontScale(fontScale)
{
    setObjectName(QStringLiteral("weatherCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 6);
    // In a card shorter than its content every row keeps its height (the bottom is cut) rather than all
    // of them being squeezed over one another.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // A new place is shown by the dashboard the card has.
    m_observations = observePlace(model, this, [this] {
        if (m_dashboard) {
            m_dashboard->setPlace(placeInputs(m_model));
        } else {
            rebuild();
        }
    });
    observePanelActivity(
        model, this, [this] { updateMapActivity(); }, m_observations);
    rebuild();
}

bool WeatherCard::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        scheduleHeightReport();
    }
    if (event->type() == QEvent::Show) {
        watchCoverage(this);
    }
    return handled;
}

void WeatherCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleHeightReport();
}

void WeatherCard::scheduleHeightReport()
{
    if (m_heightReportPending) {
        return;
    }
    m_heightReportPending = true;
    QTimer::singleShot(0, this, [this] {
        m_heightReportPending = false;
        reportHeight();
    });
}

void WeatherCard::reportHeight()
{
    if (!isVisible() || layout() == nullptr || width() <= 0) {
        return;
    }
    // What the rows ask for at this width, less what the map gives up when the card is short of room:
    // the rows keep their heights, the map its least.
    const int asked
        = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    const int needed = asked - (m_dashboard ? m_dashboard->mapYieldableHeight() : 0);
    const bool showsForecast = m_dashboard && m_dashboard->state() == LocalWeatherDashboardView::LoadState::loaded;
    if (needed > 0 && m_model.weatherDashboardShowsForecast.peek() != showsForecast) {
        m_model.weatherDashboardShowsForecast = showsForecast;
    }
    if (needed > 0 && m_model.weatherDashboardHeight.peek() != static_cast<double>(needed)) {
        m_model.weatherDashboardHeight = static_cast<double>(needed);
    }
}

void WeatherCard::updateMapActivity()
{
    if (m_dashboard) {
        m_dashboard->setMapActive(panelIsActive(m_model, false, *this));
    }
}

void WeatherCard::rebuild()
{
    clear(layout());
    auto inputs = placeInputs(m_model);
    inputs.mapSize = QSizeF(302, 108); // the card's map, whatever the column's width
    inputs.onExpand = [&model = m_model] { model.expandModule(DesktopModule::weather); };
    inputs.onFullDesktop = [&model = m_model] { model.showFullDesktopModule(DesktopModule::weather); };
    m_dashboard
        = new LocalWeatherDashboardView(std::move(inputs), weatherViewServices(m_model), m_palette, m_fontScale, this);
    layout()->addWidget(m_dashboard);
    updateMapActivity();
}

WeatherWorkspaceView::WeatherWorkspaceView(
    AppModel& model, bool isFullDesktop, double fontScale, QSizeF size, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_isFullDesktop(isFullDesktop)
    , m_fontScale(fontScale)
    , m_mapSize(isFullDesktop ? QSizeF(std::max(size.width() - 64, 1.0), std::max(size.height() - 360, 280.0))
                              : QSizeF(std::max(size.width(), 1.0), std::max(size.height() - 300, 280.0)))
{
    setObjectName(QStringLiteral("weatherWorkspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_observations = observePlace(model, this, [this] {
        if (m_dashboard) {
            m_dashboard->setPlace(placeInputs(m_model));
        } else {
            rebuild();
        }
    });
    m_observations.push_back(
        model.usesDarkDesktopAppearance.observe([this] { QTimer::singleShot(0, this, [this] { rebuild(); }); }));
    observePanelActivity(
        model, this, [this] { updateMapActivity(); }, m_observations);
    rebuild();
}

void WeatherWorkspaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchCoverage(this);
    scheduleMapFit();
}

void WeatherWorkspaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleMapFit();
}

bool WeatherWorkspaceView::eventFilter(QObject* watched, QEvent* event)
{
    // The sections changed what they take (a forecast, warnings, rows still loading), or the room did.
    if ((watched == m_dashboard && event->type() == QEvent::LayoutRequest)
        || (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)) {
        scheduleMapFit();
    }
    return QWidget::eventFilter(watched, event);
}

void WeatherWorkspaceView::scheduleMapFit()
{
    // The Dera Dovodov page is made before it is laid out, and its sections fill as their data comes.
    if (!m_isFullDesktop || m_fitPending) {
        return;
    }
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        fitMap();
    });
}

void WeatherWorkspaceView::fitMap()
{
    if (!m_scroll || !m_dashboard || !isVisible()) {
        return;
    }
    const QSize room = m_scroll->viewport()->size();
    if (room.isEmpty()) {
        return;
    }
    // What the sections other than the map take at the width they have.
    const QLayout* column = m_dashboard->layout();
    const int asked
        = column->hasHeightForWidth() ? column->totalHeightForWidth(room.width()) : column->totalSizeHint().height();
    const QWidget* map = m_dashboard->map();
    const double others
        = asked - (map != nullptr && map->isVisibleTo(m_dashboard) ? m_dashboard->mapSize().height() : 0.0);
    const double largest = std::max(height() - 360.0, 280.0);
    const QSizeF fitted(std::max(room.width(), 1), std::clamp(room.height() - others, 280.0, largest));
    if (m_mapFitted && std::abs(fitted.width() - m_mapSize.width()) < 1
        && std::abs(fitted.height() - m_mapSize.height()) < 1) {
        return;
    }
    m_mapFitted = true;
    m_mapSize = fitted;
    m_dashboard->setMapSize(fitted);
}

void WeatherWorkspaceView::updateMapActivity()
{
    if (m_dashboard) {
        m_dashboard->setMapActive(panelIsActive(m_model, m_isFullDesktop, *this));
    }
}

void WeatherWorkspaceView::rebuild()
{
    clear(layout());
    const DesktopDashboardPalette& palette
        = DesktopDashboardPalette::forDarkDesktopAppearance(m_model.usesDarkDesktopAppearance.peek());
    auto* content = new QWidget(this);
    QPalette colors = content->palette();
    colors.setColor(QPalette::WindowText, withOpacity(palette.ink, 0.82));
    colors.setColor(QPalette::ButtonText, withOpacity(palette.ink, 0.82));
    content->setPalette(colors);
    auto* column = new QVBoxLayout(content);
    const int padding = m_isFullDesktop ? 32 : 0;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(16);
    if (m_isFullDesktop) {
        // The way back, at the trailing end; the weather view below heads itself with its title.
        auto* titleRow = new QWidget(content);
        auto* row = new QHBoxLayout(titleRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        auto* exit = new QPushButton(systemSymbolGlyph(QStringLiteral("arrow.down.right.and.arrow.up.left"))
                + QLatin1Char(' ') + weatherText("Exit Dera Dovodov"),
            titleRow);
        exit->setObjectName(QStringLiteral("exitFullDesktopButton"));
        exit->setFlat(true);
        connect(exit, &QPushButton::clicked, this, [this] { m_model.exitFullDesktopModule(); });
        row->addWidget(exit);
        column->addWidget(titleRow);
    }
    auto* scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Content taller than the page shows its scroll bar: what lies below the page's edge is seen to be
    // there, and can be reached without a wheel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page's ground shows through; the scroll bar is a thin handle of the ink.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; } ")
        + thinScrollBarStyle({.handle = withOpacity(palette.ink, 0.3),
            .width = 12,
            .radius = 4,
            .margin = QStringLiteral("0 0 0 4px")}));
    scroll->viewport()->setAutoFillBackground(false);
    auto inputs = placeInputs(m_model);
    inputs.showsDetails = true;
    // The Dera Dovodov page's map has no size (and asks for no data) until the page's first fit.
    inputs.mapSize = m_isFullDesktop && !m_mapFitted ? QSizeF() : m_mapSize;
    if (!m_isFullDesktop) {
        inputs.onFullDesktop = [&model = m_model] { model.showFullDesktopModule(DesktopModule::weather); };
    }
    m_dashboard
        = new LocalWeatherDashboardView(std::move(inputs), weatherViewServices(m_model), palette, m_fontScale, scroll);
    scroll->setWidget(m_dashboard);
    updateMapActivity();
    column->addWidget(scroll, 1);
    m_content = content;
    m_scroll = scroll;
    m_dashboard->installEventFilter(this);
    scroll->viewport()->installEventFilter(this);
    layout()->addWidget(content);
    scheduleMapFit();
}

void registerWeatherCards()
{
    registerDesktopModuleContent(
        DesktopModule::weather,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            if (context.expanded) {
                return new WeatherWorkspaceView(
                    context.model, false, context.fontScale, QSizeF(context.width, 760), parent);
            }
            return new WeatherCard(context.model, context.palette, context.fontScale, parent);
        },
        // The weather view draws its own header: its title, place picker and buttons.
        DesktopModuleCardHeading{std::nullopt, true});
    // Dera Dovodov shows the workspace's own form over the whole screen.
    FullDesktopModuleContent fullDesktop;
    fullDesktop.makePage = [](AppModel& model, QWidget* parent) -> QWidget* {
        const QSizeF size = parent ? QSizeF(parent->size()) : QSizeF(1280, 800);
        return new WeatherWorkspaceView(model, true, scale(model.appFontSize.peek()), size, parent);
    };
    registerFullDesktopModuleContent(DesktopModule::weather, std::move(fullDesktop));
}

} // namespace quillfen
