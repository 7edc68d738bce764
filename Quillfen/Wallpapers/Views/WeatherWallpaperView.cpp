/*
 * Shows a live weather map as the desktop wallpaper, one panel per request, each made of a layer
 * window holding one view. The panel appears as soon as it is created but stays empty until it is
 * activated, which builds the map; deactivating deletes the map, so its existence is the active
 * state. While it exists, the map follows the weather place, the forecast-area list and the
 * windows covering it. Changes to the picture are announced to the shared desktop ground, which
 * fetches pieces of it through a callback.
 */
#include "Quillfen/Wallpapers/Views/WeatherWallpaperView.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopGround.h"
#include "Quillfen/Dashboard/Views/DesktopPanel.h"
#include "Quillfen/Wallpapers/Views/DesktopLayerWindowsQt.h"
#include "Quillfen/Weather/JMAForecastArea.h"
#include "Quillfen/Weather/JMAForecastAreaStore.h"
#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace quillfen {

namespace {

// Tells the controller when the window system shows or hides the panel's window.
class ExposureWatcher final : public QObject {
public:
    ExposureWatcher(std::function<void()> changed, QObject* parent)
        : QObject(parent)
        , m_changed(std::move(changed))
    {
    }
    // Only observes: the event still goes on to the window through the base class result.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_changed) {
            m_changed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

// Holds the window and, inside it, the view. Deleting the window also deletes the view and the
// exposure watcher, which are its children, and the guarded pointers then read null.
class QtWeatherWallpaperPanel final : public WeatherWallpaperPanel {
public:
    QtWeatherWallpaperPanel(AppModel& model, const ScreenDescription& screen, std::function<void()> visibilityChanged)
        : m_window(new DesktopLayerWidget(
            QStringLiteral("Zentrova Weather Wallpaper"), Qt::transparent, 0, DesktopLayerContent::picture))
    {
        // Where no compositing manager shows the desktop around a centred map.
        m_window->setBackdrop(opaqueDesktopBackdrop(model));
        m_window->setObjectName(QStringLiteral("weatherWallpaperPanel"));
        auto* layout = new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new WeatherWallpaperView(model, m_window);
        layout->addWidget(m_view);
        m_window->winId();
        // Installed before the window is shown so that its first exposure is reported too; the
        // native window has to exist by then, hence the winId() call.
        m_window->windowHandle()->installEventFilter(new ExposureWatcher(std::move(visibilityChanged), m_window));
        m_window->showLayer(screen, wallpaperWindowLevel);
    }
    ~QtWeatherWallpaperPanel() override { delete m_window.data(); }

    bool isVisible() const override
    {
        // Being shown is not enough: Qt must also report the native window as exposed.
        return m_window && m_window->isVisible() && m_window->windowHandle() && m_window->windowHandle()->isExposed();
    }
    void setActive(bool active) override
    {
        if (m_view) {
            m_view->setActive(active);
        }
    }
    void orderOut() override
    {
        if (m_window) {
            m_window->orderOut();
        }
    }

private:
    QPointer<DesktopLayerWidget> m_window;
    QPointer<WeatherWallpaperView> m_view;
};

} // namespace

bool weatherWallpaperPlaceHasRadar(double latitude, double longitude)
{
    const auto areas = JMAForecastAreaStore::shared()->areasIfReady();
    return areas && *areas && JMAForecastArea::area(latitude, longitude, *areas->value()).has_value();
}

WeatherWallpaperView::WeatherWallpaperView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("weatherWallpaperView"));
    setAttribute(Qt::WA_TranslucentBackground);
    // A new place moves the map that shows (a map made later reads the place then).
    model.weatherPlace.observe(this, [this] { followPlace(); });
    // The program's area list may still be read when the map is made: the place is followed again once
    // it is.
    JMAForecastAreaStore::shared()->whenReady(this, [this] { followPlace(); });
    // The program's windows over the wallpaper read their ground from it, and its legend and label give
    // way to them.
    DesktopGround::shared().addWallpaper(this, [this](const QRect& area) { return pictureWithin(area); });
    connect(&DesktopGround::shared(), &DesktopGround::clearWindowsChanged, this, [this] { followCover(); });
}

// Renders the view and its map into an image at the screen's pixel density: an area of 200 by 100
// at a ratio of 2 gives 400 by 200 pixels. The null image is returned without a map, while hidden,
// or where the area misses the map.
QImage WeatherWallpaperView::pictureWithin(const QRect& area)
{
    if (m_map == nullptr || !isVisible() || !window()->isVisible()) {
        return {};
    }
    const QRect local(mapFromGlobal(area.topLeft()), area.size());
    if (!local.intersects(mapRect().toAlignedRect())) {
        return {};
    }
    const qreal ratio = devicePixelRatioF();
    QImage picture((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    render(&picture, QPoint(), QRegion(local));
    return picture;
}

// Moves the covered region from global to map coordinates: with the map's corner at x 300, a
// window starting at x 500 covers the map from x 200. The offset depends on the map's position, so
// this also runs after each placement.
void WeatherWallpaperView::followCover()
{
    if (m_map == nullptr) {
        return;
    }
    m_map->setCoveredArea(DesktopGround::shared().clearWindowsArea().translated(-m_map->mapToGlobal(QPoint(0, 0))));
}

// Runs when the place changes and once the area list is ready, as a map made before then counted
// its place as outside the radar areas. Without a map there is nothing to do, because activation
// reads the place afresh.
void WeatherWallpaperView::followPlace()
{
    if (m_map == nullptr || !m_model) {
        return;
    }
    const WeatherPlace& place = m_model->weatherPlace.peek();
    const bool radar = weatherWallpaperPlaceHasRadar(place.latitude, place.longitude);
    m_map->setPlace(place.latitude, place.longitude);
    // Title and layer change only when radar coverage does, so moving between two places of the
    // same kind leaves both as they are.
    if (radar != m_radar) {
        m_radar = radar;
        m_map->setPrecipitationTitle(radar ? QStringLiteral("RAIN") : QStringLiteral("PRECIP"));
        m_map->setSelectedLayer(radar ? WeatherMapLayer::hybrid : WeatherMapLayer::wind);
    }
    DesktopGround::shared().notifyWallpaperChanged();
}

WeatherWallpaperView::~WeatherWallpaperView() = default;

// Centres the map in the view: a map 1000 wide in a view 1920 wide starts at x 460. Halves are
// possible, so callers that need whole pixels round the rectangle outward.
QRectF WeatherWallpaperView::mapRect() const
{
    if (!m_model) {
        return {};
    }
    const QSizeF size = weatherWallpaperMapSize(m_model->desktopWeatherWallpaper.peek(), QSizeF(this->size()));
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void WeatherWallpaperView::setActive(bool active)
{
    if (active == isActive() || !m_model) {
        return;
    }
    if (!active) {
        delete m_map;
        // Cleared before the notice goes out, so that a listener asking for the picture gets the
        // null image and not a deleted map.
        m_map = nullptr;
        update();
        DesktopGround::shared().notifyWallpaperChanged();
        return;
    }
    AppModel& model = *m_model;
    const WeatherPlace& place = model.weatherPlace.peek();
    const bool radar = weatherWallpaperPlaceHasRadar(place.latitude, place.longitude);
    // Remembered so that followPlace can tell whether a later place differs in coverage.
    m_radar = radar;
    GFSWindMapInputs inputs;
    inputs.palette = DesktopDashboardPalette::forDarkDesktopAppearance(model.usesDarkDesktopAppearance.peek());
    inputs.selectedLayer = radar ? WeatherMapLayer::hybrid : WeatherMapLayer::wind;
    inputs.precipitationTitle = radar ? QStringLiteral("RAIN") : QStringLiteral("PRECIP");
    inputs.latitude = place.latitude;
    inputs.longitude = place.longitude;
    inputs.refreshesData = true;
    inputs.mapSize = mapRect().size();
    inputs.isWallpaper = true;
    inputs.onRadarUpdate = [](const JMARadarFrame&, Date) {};
    GFSWindMapServices services;
    services.clock = &model.clock();
    m_map = new GFSWindMapView(std::move(inputs), std::move(services), this);
    m_map->setObjectName(QStringLiteral("weatherWallpaperMap"));
    m_map->setActive(true);
    // The map gets its geometry and mask before it is shown, so it does not first appear at a
    // default size with square corners.
    placeMap();
    m_map->show();
    update();
    DesktopGround::shared().notifyWallpaperChanged();
}

void WeatherWallpaperView::placeMap()
{
    if (m_map == nullptr || !m_model) {
        return;
    }
    const QRect area = mapRect().toAlignedRect();
    m_map->setGeometry(area);
    const double radius = weatherWallpaperCornerRadius(m_model->desktopWeatherWallpaper.peek());
    if (radius > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), area.size()), radius, radius);
        // The map is a child widget and covers what the view paints, so its corners must be cut by
        // a mask of its own, in its own coordinates. The mask is cleared when the radius is zero,
        // or an earlier rounding would remain.
        m_map->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    } else {
        m_map->clearMask();
    }
    followCover();
}

void WeatherWallpaperView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeMap();
}

// Paints the ground beneath the map with the same radius. While inactive nothing is drawn, which
// leaves the view transparent.
void WeatherWallpaperView::paintEvent(QPaintEvent*)
{
    if (m_map == nullptr || !m_model) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = weatherWallpaperCornerRadius(m_model->desktopWeatherWallpaper.peek());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_model->usesDarkDesktopAppearance.peek() ? Qt::black : Qt::white);
    painter.drawRoundedRect(mapRect(), radius, radius);
}

QtWeatherWallpaperPanels::QtWeatherWallpaperPanels(AppModel& model)
    : m_model(&model)
{
}

// Gives null once the model is gone, so callers must check the result.
std::unique_ptr<WeatherWallpaperPanel> QtWeatherWallpaperPanels::create(
    const ScreenDescription& screen, std::function<void()> visibilityChanged)
{
    if (!m_model) {
        return nullptr;
    }
    return std::make_unique<QtWeatherWallpaperPanel>(*m_model, screen, std::move(visibilityChanged));
}

} // namespace quillfen
