#include "Quillfen/WeatherMaps/Views/GFSWindMapView.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/CardRefresh.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"
#include "Quillfen/WeatherMaps/BaseMap.h"
#include "Quillfen/WeatherMaps/GFSWindClient.h"
#include "Quillfen/WeatherMaps/RadarSnapshotRenderer.h"
#include "Quillfen/WeatherMaps/Views/WeatherLayerButtons.h"
#include "Quillfen/WeatherMaps/Views/WeatherMapViewSupport.h"
#include "platform/Appearance/DesktopMotion.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace quillfen {

using namespace std::chrono_literals;

namespace {
constexpr double headerHeight = 18;
constexpr double spacing = 6;
constexpr double legendLineHeight = 10;
// The least height of the card's map when its column is short of room.
constexpr double minimumMapHeight = 72;
// 8 frames a second: the particles are slow streaks of eight trail points (a trail point every
// 0.093 s), which advance by about a sixth of their length a frame at this pace and so still move on
// smoothly, at a quarter of the cost of 30.
constexpr int frameInterval = 1000 / 8;

// The widest stretch of `band` that no rectangle of `covered` crosses at any of its heights: the wallpaper's
// band shows there alone, whole, never in slivers beside the program's windows. Empty when all is covered.
QRectF widestOpenStretch(const QRectF& band, const QRegion& covered)
{
    std::vector<std::pair<double, double>> blocked;
    for (const QRect& rect : covered) {
        if (rect.bottom() + 1 > band.top() && rect.top() < band.bottom()) {
            blocked.emplace_back(rect.left(), rect.right() + 1);
        }
    }
    std::sort(blocked.begin(), blocked.end());
    QRectF widest;
    double left = band.left();
    const auto consider = [&](double right) {
        if (right - left > widest.width()) {
            widest = QRectF(left, band.top(), right - left, band.height());
        }
    };
    for (const auto& [start, end] : blocked) {
        consider(std::min(start, band.right()));
        left = std::max(left, end);
    }
    consider(band.right());
    return widest;
}

QString hourMinuteText(Date date)
{
    // Hour and minute only, with the AM/PM marker where the locale uses one.
    const QLocale locale;
    const bool twelveHour = locale.timeFormat(QLocale::ShortFormat).contains(QStringLiteral("AP"), Qt::CaseInsensitive);
    return locale.toString(
        weatherLocalDateTime(date).time(), twelveHour ? QStringLiteral("h:mm AP") : QStringLiteral("HH:mm"));
}
} // namespace

namespace {
std::vector<WindMapPixelRun> pixelRuns(const QImage& image, const std::function<bool(int alpha)>& test)
{
    std::vector<WindMapPixelRun> runs;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            if (!test(qAlpha(row[x]))) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && test(qAlpha(row[x]))) {
                ++x;
            }
            runs.push_back({y, start, x});
        }
    }
    return runs;
}

// `to` weighted by `weight` (0...255) and `from` by the rest, channel by channel (premultiplied pixels).
QRgb mixed(QRgb from, QRgb to, int weight)
{
    const auto channel = [weight](int a, int b) { return a + ((b - a) * weight + 127) / 255; };
    return qRgba(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)), channel(qBlue(from), qBlue(to)),
        channel(qAlpha(from), qAlpha(to)));
}

// `over` laid on `under`, source over (premultiplied pixels).
QRgb laidOver(QRgb under, QRgb over)
{
    const int rest = 255 - qAlpha(over);
    const auto channel = [rest](int a, int b) { return b + (a * rest + 127) / 255; };
    return qRgba(channel(qRed(under), qRed(over)), channel(qGreen(under), qGreen(over)),
        channel(qBlue(under), qBlue(over)), channel(qAlpha(under), qAlpha(over)));
}

} // namespace

std::vector<WindMapPixelRun> windMapPixelRuns(const QImage& image, bool translucent)
{
    return translucent ? pixelRuns(image, [](int alpha) { return alpha < 255; })
                       : pixelRuns(image, [](int alpha) { return alpha > 0; });
}

void finishWindMapFrame(QImage& frame, const QImage& under, const QImage& cornerMask,
    const std::vector<WindMapPixelRun>& cornerRuns, const QImage& over, const std::vector<WindMapPixelRun>& overRuns)
{
    // The particles cut to the rounded corners: there the frame goes back towards the picture alone by
    // what the corner leaves out (the same as laying the cut particles on the picture).
    for (const WindMapPixelRun& run : cornerRuns) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(run.y));
        const auto* picture = reinterpret_cast<const QRgb*>(under.constScanLine(run.y));
        const auto* mask = reinterpret_cast<const QRgb*>(cornerMask.constScanLine(run.y));
        for (int x = run.from; x < run.to; ++x) {
            row[x] = mixed(picture[x], row[x], qAlpha(mask[x]));
        }
    }
    // What lies over the particles.
    for (const WindMapPixelRun& run : overRuns) {
        auto* row = reinterpret_cast<QRgb*>(frame.scanLine(run.y));
        const auto* top = reinterpret_cast<const QRgb*>(over.constScanLine(run.y));
        for (int x = run.from; x < run.to; ++x) {
            row[x] = laidOver(row[x], top[x]);
        }
    }
}

GFSWindMapView::GFSWindMapView(GFSWindMapInputs inputs, GFSWindMapServices services, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_services(services)
    , m_radarClient(services.radarClient ? *services.radarClient : JMARadarClient::standard())
{
    // In a card the view covers its rectangle with the backdrop of what lies under it: a frame then
    // repaints the view alone.
    if (paintsOpaquely()) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Still at the frame of reduced motion while the desktop asks for less motion, moving again from the
    // present time once it no longer does.
    if (m_services.reducesMotion) {
        m_reducesMotion = *m_services.reducesMotion;
    } else {
        m_reducesMotion = desktopReducesMotion();
        connect(&DesktopMotion::shared(), &DesktopMotion::reducesMotionChanged, this,
            [this](bool reduces) { setReducesMotion(reduces); });
    }
    m_frameTimer.setInterval(frameInterval);
    // A few milliseconds either way let the frames share their wakeups with the program's other timers.
    m_frameTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (!layFrameOnWindow()) {
            update(mapArea().toAlignedRect());
        }
    });
    if (!m_inputs.isWallpaper) {
        m_layerButtons = new WeatherLayerButtons(
            m_inputs.palette, m_inputs.fontScale, m_inputs.precipitationTitle, m_inputs.selectedLayer, this);
        m_layerButtons->onSelect = [this](WeatherMapLayer layer) {
            m_inputs.selectedLayer = layer;
            if (m_inputs.onSelectedLayerChange) {
                m_inputs.onSelectedLayerChange(layer);
            }
            restartTasks(false);
            update();
        };
        m_zoomControl = new WeatherZoomControl(
            QStringLiteral("Zoom out wind map"), QStringLiteral("Zoom in wind map"), m_inputs.fontScale, this);
        m_zoomControl->onZoomOut = [this] { zoomOut(); };
        m_zoomControl->onZoomIn = [this] { zoomIn(); };
        m_zoomControl->installEventFilter(this);
        for (QWidget* part : m_zoomControl->findChildren<QWidget*>()) {
            part->installEventFilter(this);
        }
    }
    if (m_inputs.initialField) {
        m_field = m_inputs.initialField;
    }
    m_baseMap = m_inputs.initialBaseMap;
    applyTitleRule();
    updateControls();
    setSizePolicy(QSizePolicy::Expanding, m_inputs.isWallpaper ? QSizePolicy::Fixed : QSizePolicy::Maximum);
    restartTasks(true);
    watchAncestors();
}

GFSWindMapView::~GFSWindMapView()
{
    stopWatchingAncestors();
    m_windTask.cancel();
    m_rainTask.cancel();
    m_baseMapTask.cancel();
}

bool GFSWindMapView::showsRainOverlay() const
{
    return m_inputs.selectedLayer == WeatherMapLayer::hybrid && m_inputs.precipitationTitle == QStringLiteral("RAIN");
}

MapRegion GFSWindMapView::mapRegion() const
{
    return windMapRegion(
        m_inputs.latitude, m_inputs.longitude, m_inputs.zoomStep, m_inputs.mapSize.width(), m_inputs.mapSize.height());
}

void GFSWindMapView::setActive(bool active)
{
    m_active = active;
    updateAnimation();
}

void GFSWindMapView::setSelectedLayer(WeatherMapLayer layer)
{
    m_inputs.selectedLayer = layer;
    if (m_layerButtons != nullptr) {
        m_layerButtons->setSelection(layer);
    }
    applyTitleRule();
    restartTasks(false);
    update();
}

void GFSWindMapView::setPrecipitationTitle(const QString& title)
{
    m_inputs.precipitationTitle = title;
    if (m_layerButtons != nullptr) {
        m_layerButtons->setPrecipitationTitle(title);
    }
    applyTitleRule();
    restartTasks(false);
    update();
}

void GFSWindMapView::setPlace(double latitude, double longitude)
{
    if (latitude == m_inputs.latitude && longitude == m_inputs.longitude) {
        return;
    }
    m_inputs.latitude = latitude;
    m_inputs.longitude = longitude;
    // What is shown, and what the map was given when it was made, is the old place's: the new place's
    // map, wind and rain are fetched, and the loading state shows until they come.
    m_inputs.initialField.reset();
    m_inputs.initialBaseMap = QImage();
    m_inputs.initialRainFrame.reset();
    m_inputs.initialRainFrameFetchedAt.reset();
    m_field.reset();
    m_failed = false;
    m_baseMap = QImage();
    restartTasks(false);
    updateAnimation();
    update();
}

void GFSWindMapView::setZoomStep(int zoomStep)
{
    m_inputs.zoomStep = zoomStep;
    updateControls();
    restartTasks(false);
    update();
}

void GFSWindMapView::setMapSize(QSizeF size)
{
    if (size == m_inputs.mapSize) {
        return;
    }
    m_inputs.mapSize = size;
    updateGeometry();
    restartTasks(false);
    update();
}

void GFSWindMapView::setReducesMotion(bool reducesMotion)
{
    if (reducesMotion == m_reducesMotion) {
        return;
    }
    m_reducesMotion = reducesMotion;
    updateAnimation();
    update();
}

void GFSWindMapView::setPalette(const DesktopDashboardPalette& palette)
{
    m_inputs.palette = palette;
    restartTasks(false);
    update();
}

void GFSWindMapView::setCoveredArea(const QRegion& covered)
{
    if (covered == m_covered) {
        return;
    }
    m_covered = covered;
    update();
}

void GFSWindMapView::zoomIn()
{
    setZoomStep(std::min(effectiveZoomStep(m_inputs.zoomStep) + 2, 2));
}

void GFSWindMapView::zoomOut()
{
    setZoomStep(std::max(effectiveZoomStep(m_inputs.zoomStep) - 2, -2));
}

void GFSWindMapView::applyTitleRule()
{
    if (m_inputs.selectedLayer == WeatherMapLayer::hybrid && m_inputs.precipitationTitle != QStringLiteral("RAIN")) {
        m_inputs.selectedLayer = WeatherMapLayer::wind;
        if (m_layerButtons != nullptr) {
            m_layerButtons->setSelection(WeatherMapLayer::wind);
        }
        if (m_inputs.onSelectedLayerChange) {
            m_inputs.onSelectedLayerChange(WeatherMapLayer::wind);
        }
    }
    setAccessibleName(
        showsRainOverlay() ? QStringLiteral("Wind and rain map") : QStringLiteral("Animated wind forecast map"));
}

void GFSWindMapView::updateControls()
{
    if (m_zoomControl != nullptr) {
        const bool outLimit = m_inputs.zoomStep == -2;
        const bool inLimit = m_inputs.zoomStep == 2;
        m_zoomControl->setStates(!outLimit, !inLimit, false, outLimit, inLimit);
    }
}

void GFSWindMapView::updateAnimation()
{
    // The particles move once a field is there; before, the loading indicator turns while one is on its
    // way (none comes to a map that does not fetch, nor after a failure).
    const bool loading = !m_field && !m_failed && m_inputs.refreshesData;
    const bool animate = m_active && isVisible() && (m_field || loading) && !m_reducesMotion;
    if (animate && !m_frameTimer.isActive()) {
        m_frameTimer.start();
    } else if (!animate && m_frameTimer.isActive()) {
        m_frameTimer.stop();
        // The window's own copy of the view (what it shows again when uncovered) takes the last frame.
        if (m_framesLaidOnWindow) {
            m_framesLaidOnWindow = false;
            update(mapArea().toAlignedRect());
        }
    }
}

QRegion GFSWindMapView::unhiddenRegion(const QRect& rect) const
{
    // Within every ancestor, less what lies above the view there: the siblings after it, and after each
    // ancestor, in their parents' stacking order.
    QRegion region(rect);
    const QWidget* child = this;
    QPoint origin(0, 0); // the parent's top left in the view's coordinates
    while (!child->isWindow() && child->parentWidget() != nullptr) {
        const QWidget* parent = child->parentWidget();
        origin -= child->pos();
        region &= QRect(origin, parent->size());
        const QObjectList& siblings = parent->children();
        for (auto i = siblings.indexOf(const_cast<QWidget*>(child)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings.at(i));
            if (sibling != nullptr && !sibling->isWindow() && sibling->isVisible()) {
                region -= sibling->geometry().translated(origin);
            }
        }
        child = parent;
    }
    return region;
}

bool GFSWindMapView::layFrameOnWindow()
{
    // Only a moving map in a card whose kept layers are current; the rest goes through a repaint.
    if (!paintsOpaquely() || !m_field || !m_backdropCurrent || m_underLayer.isNull()) {
        return false;
    }
    // A card fading in (an effect on the view or a widget it lies in) is drawn by Qt through the effect.
    for (const QWidget* widget = this; widget != nullptr && !widget->isWindow(); widget = widget->parentWidget()) {
        if (widget->graphicsEffect() != nullptr) {
            return false;
        }
    }
    const qreal ratio = devicePixelRatioF();
    QWidget* native = nativeParentWidget();
    if (native == nullptr || ratio != std::round(ratio) || native->devicePixelRatioF() != ratio) {
        return false;
    }
    const auto window = static_cast<std::uint32_t>(native->internalWinId());
    if (window == 0) {
        return false;
    }
    if (m_windowPixelsAsked != window) {
        m_windowPixelsAsked = window;
        m_windowPixels = X11WindowPixels::of(window);
    }
    if (!m_windowPixels) {
        return false;
    }
    const QRectF area = mapArea();
    const LayersIdentity before = m_layersIdentity;
    refreshMapLayers(area, cornerRadius(), ratio);
    if (!(before == m_layersIdentity)) {
        return false; // the layers changed: the view is painted whole
    }
    composeParticleFrame(area, drawnHeight(area), ratio, m_services.clock->now());
    // The view's own controls over the map (the zoom buttons) lie on the frame as they last painted.
    const QRect aligned = area.toAlignedRect();
    if (!m_controlsCurrent) {
        refreshControlsLayer(aligned);
    }
    finishWindMapFrame(m_frameLayer, m_underLayer, m_cornerMask, {}, m_controlsLayer, m_controlsRuns);
    const QPoint offset = mapTo(native, QPoint(0, 0));
    const int scale = static_cast<int>(ratio);
    QRegion shown;
    for (const QRect& rect : unhiddenRegion(aligned).translated(offset)) {
        shown += QRect(rect.topLeft() * scale, rect.size() * scale);
    }
    if (!m_windowPixels->put(m_frameLayer, (aligned.topLeft() + offset) * scale, shown)) {
        return false;
    }
    m_framesLaidOnWindow = true;
    ++m_framesShown;
    ++m_framesLaidDirectly;
    return true;
}

void GFSWindMapView::restartTasks(bool force)
{
    // A map without its size yet asks for nothing: the answers would be for a box it never shows.
    if (m_inputs.mapSize.isEmpty()) {
        return;
    }
    const std::string wind = shortestDecimal(m_inputs.latitude) + "," + shortestDecimal(m_inputs.longitude) + ","
        + std::to_string(m_inputs.zoomStep) + "," + shortestDecimal(m_inputs.mapSize.width()) + "x"
        + shortestDecimal(m_inputs.mapSize.height());
    const std::string picture
        = wind + (m_inputs.palette.isForDarkWallpaper ? ",dark" : ",light") + (showsRainOverlay() ? ",rain" : ",plain");
    if (force || wind != m_windIdentity) {
        m_windIdentity = wind;
        m_windTask.cancel();
        m_windTask = TaskHandle::start([this](CancellationToken token) { return refreshWindField(token); });
    }
    if (force || picture != m_pictureIdentity) {
        m_pictureIdentity = picture;
        m_rainTask.cancel();
        m_baseMapTask.cancel();
        m_rainTask = TaskHandle::start([this](CancellationToken token) { return refreshRain(token); });
        m_baseMapTask = TaskHandle::start([this](CancellationToken token) { return refreshBaseMap(token); });
    }
}

QCoro::Task<> GFSWindMapView::refreshWindField(CancellationToken token)
{
    if (m_inputs.initialField) {
        m_field = m_inputs.initialField;
        updateAnimation();
    }
    if (!m_inputs.refreshesData) {
        co_return;
    }
    Clock* clock = m_services.clock;
    GFSWindClient* client = m_services.windClient != nullptr ? m_services.windClient : &GFSWindClient::shared();
    while (!token.isCancelled()) {
        const MapRegion region = mapRegion();
        auto request = client->windField(
            region.latitude, region.longitude, region.latitudeSpan, region.longitudeSpan, clock->now(), token);
        const auto result = co_await std::move(request);
        if (token.isCancelled()) {
            co_return;
        }
        if (result) {
            m_field = result.value();
            m_failed = false;
        } else if (result.error().cancelled) {
            co_return;
        } else if (!m_field) {
            m_failed = true;
        }
        updateAnimation();
        update();
        const CancellationToken sleepToken = token;
        if (!co_await clock->sleep(std::chrono::seconds(10'800), sleepToken) || token.isCancelled()) {
            co_return;
        }
    }
}

QCoro::Task<> GFSWindMapView::refreshRain(CancellationToken token)
{
    m_rainImage = QImage();
    m_rainFrame.reset();
    m_rainFailed = false;
    update();
    if (!showsRainOverlay() || !m_inputs.refreshesData || token.isCancelled()) {
        co_return;
    }
    Clock* clock = m_services.clock;
    // A frame another radar view fetched within the interval is drawn; the list is asked for again when
    // the interval ends.
    std::optional<JMARadarFrame> kept;
    if (remainingRefreshInterval(m_inputs.initialRainFrameFetchedAt, clock->now(), 300s) && m_inputs.initialRainFrame) {
        kept = m_inputs.initialRainFrame;
    }
    while (true) {
        const CancellationToken debounceToken = token;
        // A cancelled run may belong to a view that is gone: it touches nothing.
        if (!co_await clock->sleep(200ms, debounceToken) || token.isCancelled()) {
            co_return;
        }
        const JMARadarClient radar = m_radarClient;
        std::optional<JMARadarFrame> frame = kept;
        if (!frame) {
            auto frameRequest = radar.latestFrame(token);
            const auto fetched = co_await std::move(frameRequest);
            if (token.isCancelled()) {
                co_return;
            }
            if (fetched) {
                frame = fetched.value();
            }
        }
        bool succeeded = false;
        if (frame) {
            const MapRegion region = mapRegion();
            const PictureSize size = radarRenderSize(m_inputs.mapSize.width(), m_inputs.mapSize.height());
            auto render = RadarSnapshotRenderer::render(*frame, effectiveZoomStep(m_inputs.zoomStep) + 6,
                m_inputs.palette.isForDarkWallpaper, true, region, size, radar, m_services.snapshotter, token);
            const auto image = co_await std::move(render);
            if (token.isCancelled()) {
                co_return;
            }
            if (image) {
                m_rainImage = image.value();
                m_rainFrame = *frame;
                m_rainFailed = false;
                succeeded = true;
                if (m_inputs.onRadarUpdate && !kept) {
                    m_inputs.onRadarUpdate(*frame, clock->now());
                }
            }
        }
        if (!succeeded) {
            m_rainFailed = true;
        }
        update();
        // A kept frame's interval runs from its fetch.
        const std::chrono::nanoseconds wait = kept
            ? remainingRefreshInterval(m_inputs.initialRainFrameFetchedAt, clock->now(), 300s)
                  .value_or(std::chrono::nanoseconds(0))
            : std::chrono::nanoseconds(300s);
        kept.reset();
        const CancellationToken sleepToken = token;
        if (!co_await clock->sleep(wait, sleepToken) || token.isCancelled()) {
            co_return;
        }
    }
}

QCoro::Task<> GFSWindMapView::refreshBaseMap(CancellationToken token)
{
    if (!m_inputs.initialBaseMap.isNull()) {
        m_baseMap = m_inputs.initialBaseMap;
    }
    if (!m_inputs.refreshesData || showsRainOverlay()) {
        co_return;
    }
    Clock* clock = m_services.clock;
    const CancellationToken debounceToken = token;
    // A cancelled run may belong to a view that is gone: it touches nothing.
    if (!co_await clock->sleep(200ms, debounceToken) || token.isCancelled()) {
        co_return;
    }
    const MapRegion region = mapRegion();
    const PictureSize size = radarRenderSize(m_inputs.mapSize.width(), m_inputs.mapSize.height());
    MapSnapshotter& snapshotter
        = m_services.snapshotter != nullptr ? *m_services.snapshotter : CoastlineMapSnapshotter::shared();
    const auto image = baseMapSnapshot(region.latitude, region.longitude, region.latitudeSpan, region.longitudeSpan,
        size.width, size.height, m_inputs.palette.isForDarkWallpaper, snapshotter);
    if (image && !token.isCancelled()) {
        m_baseMap = image.value();
        update();
    }
}

QString GFSWindMapView::validityBadgeText() const
{
    if (m_field) {
        return weatherClockText(m_field->validAt);
    }
    if (m_failed) {
        return weatherSymbolGlyph(QStringLiteral("wifi.slash"));
    }
    return QStringLiteral("GFS");
}

QString GFSWindMapView::rainStatusText() const
{
    if (m_rainFailed) {
        return QStringLiteral("Rain unavailable \u00B7 retrying");
    }
    if (!m_rainFrame) {
        return QStringLiteral("Loading\u2026");
    }
    return QStringLiteral("Source: JMA \u00B7 colors modified by Zentrova");
}

double GFSWindMapView::legendHeight() const
{
    return showsRainOverlay() ? 2 * legendLineHeight + spacing : legendLineHeight;
}

QRectF GFSWindMapView::mapArea() const
{
    if (m_inputs.isWallpaper) {
        return QRectF(rect());
    }
    // In a card with less room than the map asks for, the map gives up height down to its least.
    const double asked = m_inputs.mapSize.height();
    const double room = height() - headerHeight - 2 * spacing - legendHeight();
    return QRectF(0, headerHeight + spacing, width(), std::clamp(room, std::min(minimumMapHeight, asked), asked));
}

QSize GFSWindMapView::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    const double yielded
        = m_inputs.isWallpaper ? 0 : m_inputs.mapSize.height() - std::min(minimumMapHeight, m_inputs.mapSize.height());
    return weatherMapMinimumSize(QSize(hint.width(), hint.height() - static_cast<int>(yielded)), m_layerButtons);
}

QSize GFSWindMapView::sizeHint() const
{
    if (m_inputs.isWallpaper) {
        return m_inputs.mapSize.toSize();
    }
    const double height = headerHeight + spacing + m_inputs.mapSize.height() + spacing + legendHeight();
    return {static_cast<int>(m_inputs.mapSize.width()), static_cast<int>(std::ceil(height))};
}

void GFSWindMapView::resizeEvent(QResizeEvent*)
{
    backdropChanged();
    if (m_zoomControl != nullptr) {
        const QRectF area = mapArea();
        m_zoomControl->move(static_cast<int>(area.right() - 3 - m_zoomControl->width()),
            static_cast<int>(area.bottom() - 3 - m_zoomControl->height()));
    }
    if (m_layerButtons != nullptr) {
        m_layerButtons->setGeometry(0, 0, m_layerButtons->sizeHint().width(), static_cast<int>(headerHeight));
    }
}

void GFSWindMapView::showEvent(QShowEvent*)
{
    watchAncestors();
    m_backdropCurrent = false;
    updateAnimation();
}

void GFSWindMapView::moveEvent(QMoveEvent*)
{
    backdropChanged();
}

bool GFSWindMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        watchAncestors();
        backdropChanged();
    }
    return QWidget::event(event);
}

std::vector<QWidget*> GFSWindMapView::ancestorsUpToWindow() const
{
    std::vector<QWidget*> ancestors;
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr;
         ancestor = ancestor->isWindow() ? nullptr : ancestor->parentWidget()) {
        ancestors.push_back(ancestor);
    }
    return ancestors;
}

void GFSWindMapView::stopWatchingAncestors()
{
    for (const QPointer<QWidget>& ancestor : m_watchedAncestors) {
        if (ancestor) {
            ancestor->removeEventFilter(this);
        }
    }
    m_watchedAncestors.clear();
}

void GFSWindMapView::watchAncestors()
{
    stopWatchingAncestors();
    if (!paintsOpaquely()) {
        return;
    }
    for (QWidget* ancestor : ancestorsUpToWindow()) {
        ancestor->installEventFilter(this);
        m_watchedAncestors.emplace_back(ancestor);
    }
}

void GFSWindMapView::refreshControlsLayer(const QRect& area)
{
    // Drawn by the controls themselves, as they paint over the map (each picture of a widget has Qt
    // go through the whole window first: done once, not at every frame).
    m_controlsLayer = QImage(m_frameLayer.size(), QImage::Format_ARGB32_Premultiplied);
    m_controlsLayer.setDevicePixelRatio(m_frameLayer.devicePixelRatio());
    m_controlsLayer.fill(Qt::transparent);
    m_drawingControls = true;
    for (QObject* object : children()) {
        auto* control = qobject_cast<QWidget*>(object);
        if (control != nullptr && control->isVisible() && control->geometry().intersects(area)) {
            control->render(&m_controlsLayer, control->pos() - area.topLeft(), QRegion(), QWidget::DrawChildren);
        }
    }
    m_drawingControls = false;
    m_controlsRuns = windMapPixelRuns(m_controlsLayer, false);
    m_controlsCurrent = true;
}

bool GFSWindMapView::eventFilter(QObject* watched, QEvent* event)
{
    // A control of the view's that Qt repaints (hovered, pressed, enabled), moves or hides changes what
    // lies on the frames.
    if (auto* control = qobject_cast<QWidget*>(watched);
        control != nullptr && control != this && isAncestorOf(control) && !m_drawingControls) {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            m_controlsCurrent = false;
            break;
        default:
            break;
        }
        return false;
    }
    auto* ancestor = qobject_cast<QWidget*>(watched);
    if (m_drawingBackdrop || ancestor == nullptr || !ancestor->isAncestorOf(this)) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint: {
        // Qt leaves the view out of what it repaints under it, so an ancestor that changed its look
        // beneath the view shows as a repaint next to or around it.
        const QRect here(mapTo(ancestor, QPoint(0, 0)), size());
        if (static_cast<QPaintEvent*>(event)->region().intersects(here.adjusted(-1, -1, 1, 1))) {
            backdropChanged();
        }
        break;
    }
    case QEvent::Move:
        // A window moved on the screen keeps its look.
        if (!ancestor->isWindow()) {
            backdropChanged();
        }
        break;
    case QEvent::Resize:
        backdropChanged();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        backdropChanged();
        break;
    default:
        break;
    }
    return false;
}

void GFSWindMapView::backdropChanged()
{
    m_backdropCurrent = false;
    if (paintsOpaquely()) {
        update();
    }
}

void GFSWindMapView::refreshBackdrop(qreal ratio)
{
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_backdropCurrent && m_backdrop.size() == pixels && m_backdrop.devicePixelRatio() == ratio) {
        return;
    }
    QImage backdrop(pixels, QImage::Format_ARGB32_Premultiplied);
    backdrop.setDevicePixelRatio(ratio);
    backdrop.fill(Qt::transparent);
    const std::vector<QWidget*> ancestors = ancestorsUpToWindow();
    // Each ancestor paints itself alone, from the window down, as Qt paints them under the view: the
    // window with its background, the others with theirs only where they fill it.
    m_drawingBackdrop = true;
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor) {
        const QRect here(mapTo(*ancestor, QPoint(0, 0)), size());
        (*ancestor)->render(&backdrop, QPoint(0, 0), QRegion(here),
            (*ancestor)->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    m_drawingBackdrop = false;
    m_backdrop = backdrop;
    m_backdropCurrent = true;
}

void GFSWindMapView::hideEvent(QHideEvent*)
{
    updateAnimation();
}

void GFSWindMapView::refreshMapLayers(const QRectF& area, double radius, qreal ratio)
{
    const QImage& picture = showsRainOverlay() && !m_rainImage.isNull() ? m_rainImage : m_baseMap;
    const QSize pixels = (area.size() * ratio).toSize();
    if (paintsOpaquely()) {
        refreshBackdrop(ratio);
    }
    // Compared at every frame: numbers, not text.
    const LayersIdentity identity{pixels, ratio, picture.cacheKey(), m_inputs.palette.ink.rgba(), m_inputs.fontScale,
        area.height() - m_inputs.mapSize.height(), paintsOpaquely() ? m_backdrop.cacheKey() : 0};
    if (identity == m_layersIdentity && !m_underLayer.isNull()) {
        return;
    }
    m_layersIdentity = identity;
    const QRectF local(QPointF(0, 0), area.size());
    QPainterPath rounded;
    rounded.addRoundedRect(local, radius, radius);
    const auto layer = [&] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    m_underLayer = layer();
    {
        QPainter painter(&m_underLayer);
        if (paintsOpaquely()) {
            // The picture lies on what is under the view there: the frame covers its area whole.
            const QRect under(QPointF(mapArea().topLeft() * ratio).toPoint(), pixels);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPointF(0, 0), m_backdrop.copy(under));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(rounded);
        painter.fillRect(local, weatherInk(m_inputs.palette.ink, 0.055));
        // A map shown shorter than it is drawn keeps its proportions: its middle shows.
        const double height = drawnHeight(local);
        const QRectF drawn(0, local.center().y() - height / 2, local.width(), height);
        if (!picture.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(drawn, picture);
        }
    }
    m_overLayer = layer();
    {
        QPainter painter(&m_overLayer);
        painter.setRenderHint(QPainter::Antialiasing);
        paintWeatherMapCredit(painter, QPointF(3, local.bottom() - 3), m_inputs.fontScale);
        if (!m_inputs.isWallpaper) {
            painter.setPen(QPen(weatherInk(m_inputs.palette.ink, 0.13), 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(local.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
        }
    }
    // Where a frame differs from the picture with the particles laid on it: the rounded corners (the
    // particles cut to them) and what lies over the particles.
    m_cornerRuns.clear();
    m_cornerMask = QImage();
    if (radius > 0) {
        m_cornerMask = layer();
        QPainter painter(&m_cornerMask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded, Qt::white);
        painter.end();
        m_cornerRuns = windMapPixelRuns(m_cornerMask, true);
    }
    m_overRuns = windMapPixelRuns(m_overLayer, false);
    m_frameLayer = layer();
    m_controlsCurrent = false;
}

void GFSWindMapView::composeParticleFrame(const QRectF& area, double drawnHeight, qreal ratio, Date date)
{
    const WindMapViewport viewport = windMapViewport(mapRegion());
    const WindParticlePreparation& preparation = m_trajectories.preparation(*m_field, viewport);
    windParticleStrokes(
        area.width(), drawnHeight, preparation, *m_field, viewport, windParticleTime(date, m_reducesMotion), m_strokes);
    // The frame starts as the picture under the particles, and each stroke goes straight into its pixels,
    // each pixel covered by its distance from the line (a fraction of what the painter's stroking
    // costs); through the painter where that cannot draw it.
    std::memcpy(m_frameLayer.bits(), m_underLayer.constBits(), static_cast<std::size_t>(m_underLayer.sizeInBytes()));
    const double shift = (area.height() / 2 - drawnHeight / 2) * ratio;
    std::optional<QPainter> fallback;
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    for (const WindParticleStroke& stroke : m_strokes) {
        const QPointF ends[2] = {QPointF(stroke.fromX * ratio, stroke.fromY * ratio + shift),
            QPointF(stroke.toX * ratio, stroke.toY * ratio + shift)};
        const double width = stroke.width * ratio;
        const QRgb colour = stroke.colour.rgba();
        if (wallpaperdrawing::strokeByDistance(m_frameLayer, ends, 2, width, colour)
            || wallpaperdrawing::strokeHairline(m_frameLayer, ends, 2, width, colour)) {
            continue;
        }
        if (!fallback) {
            fallback.emplace(&m_frameLayer);
            fallback->setRenderHint(QPainter::Antialiasing);
            fallback->setClipRect(QRectF(QPointF(0, 0), area.size()));
        }
        pen.setColor(stroke.colour);
        pen.setWidthF(stroke.width);
        fallback->setPen(pen);
        fallback->drawLine(
            QPointF(stroke.fromX, stroke.fromY + shift / ratio), QPointF(stroke.toX, stroke.toY + shift / ratio));
    }
    fallback.reset();
    finishWindMapFrame(m_frameLayer, m_underLayer, m_cornerMask, m_cornerRuns, m_overLayer, m_overRuns);
}

void GFSWindMapView::layMapPicture(QPainter& painter, QPointF at, const QImage& picture) const
{
    // In a card the picture already holds what lies under it: it replaces the pixels there.
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(paintsOpaquely() ? QPainter::CompositionMode_Source : mode);
    painter.drawImage(at, picture);
    painter.setCompositionMode(mode);
}

void GFSWindMapView::paintMap(QPainter& painter, const QRectF& area, Date date)
{
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    refreshMapLayers(area, cornerRadius(), ratio);
    if (m_field) {
        // One picture laid on the window per frame: the layers and the particles composed in a layer of
        // the map's size first.
        composeParticleFrame(area, drawnHeight(area), ratio, date);
        layMapPicture(painter, area.topLeft(), m_frameLayer);
        return;
    }
    layMapPicture(painter, area.topLeft(), m_underLayer);
    // The label gives way to the program's windows over it.
    painter.save();
    if (!m_covered.isEmpty()) {
        painter.setClipRegion(QRegion(area.toAlignedRect()) - m_covered, Qt::IntersectClip);
    }
    if (m_failed) {
        painter.setPen(weatherInk(m_inputs.palette.ink, smallSecondaryTextOpacity));
        painter.setFont(weatherFont(9, 1.0));
        painter.drawText(area, Qt::AlignCenter,
            weatherSymbolGlyph(QStringLiteral("wind")) + QStringLiteral("  ")
                + QCoreApplication::translate("Localizable", "Wind forecast unavailable"));
    } else {
        paintWeatherSpinner(
            painter, area.center(), 6, weatherInk(m_inputs.palette.ink, 0.65), std::fmod(date.sinceReference, 1.0));
    }
    painter.restore();
    painter.drawImage(area.topLeft(), m_overLayer);
}

void GFSWindMapView::paintLegend(QPainter& painter, const QRectF& area) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont medium = weatherFont(7, m_inputs.fontScale, QFont::Medium);
    painter.setFont(medium);
    const QFontMetricsF metrics(medium);
    const QColor ink = weatherInk(m_inputs.palette.ink, smallSecondaryTextOpacity);
    double x = area.left();
    const QRectF line1(area.left(), area.top(), area.width(), legendLineHeight);
    painter.setPen(ink);
    painter.drawText(
        QRectF(x, line1.top(), 100, line1.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("CALM"));
    x += metrics.horizontalAdvance(QStringLiteral("CALM")) + 5;
    for (int i = 0; i < 4; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(weatherInk(windSpeedColor(i / 3.0), 0.5));
        painter.drawRoundedRect(QRectF(x, line1.center().y() - 1.5, 18, 3), 1.5, 1.5);
        x += 18 + 5;
    }
    painter.setPen(ink);
    painter.drawText(
        QRectF(x, line1.top(), 100, line1.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("FAST"));
    // The source takes what the scale leaves of the line: with large text it is shortened, never drawn
    // over the scale.
    const double scaleEnd = x + metrics.horizontalAdvance(QStringLiteral("FAST")) + 8;
    const QString source = metrics.elidedText(QStringLiteral("Source: NOAA/NCEP GFS \u00B7 forecast"), Qt::ElideRight,
        std::max(line1.right() - scaleEnd, 0.0));
    painter.drawText(line1, Qt::AlignRight | Qt::AlignVCenter, source);
    if (showsRainOverlay()) {
        const QRectF line2(area.left(), line1.bottom() + spacing, area.width(), legendLineHeight);
        painter.setFont(weatherFont(7, m_inputs.fontScale));
        painter.setPen(weatherInk(m_inputs.palette.ink, smallSecondaryTextOpacity));
        // The frame's time keeps its place at the end; the status takes what it leaves, shortened with
        // large text rather than drawn over the time.
        const QFontMetricsF rainMetrics(painter.font());
        double statusRoom = line2.width();
        if (m_rainFrame) {
            const QString time = hourMinuteText(m_rainFrame->observedAt);
            painter.drawText(line2, Qt::AlignRight | Qt::AlignVCenter, time);
            statusRoom -= rainMetrics.horizontalAdvance(time) + 8;
        }
        painter.drawText(line2, Qt::AlignLeft | Qt::AlignVCenter,
            rainMetrics.elidedText(
                QStringLiteral("RAIN \u00B7 ") + rainStatusText(), Qt::ElideRight, std::max(statusRoom, 0.0)));
    }
    painter.restore();
}

void GFSWindMapView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Date now = m_services.clock->now();
    const QRectF area = mapArea();
    // An animation frame repaints the map alone: the badge and the legend around it stay as drawn.
    const bool mapAlone = !m_inputs.isWallpaper && area.toAlignedRect().contains(event->rect());
    if (paintsOpaquely() && !mapAlone) {
        // What lies under the view, where the map's frame does not cover it.
        refreshBackdrop(devicePixelRatioF());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), m_backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    paintMap(painter, area, now);
    m_framesLaidOnWindow = false;
    if (m_field) {
        ++m_framesShown;
    }
    if (mapAlone) {
        return;
    }
    const QFont badgeFont = weatherFont(9, m_inputs.fontScale, QFont::DemiBold, true);
    if (m_inputs.isWallpaper) {
        const double panelHeight = 8 + 14 + spacing + legendHeight() + 8;
        // The band gives way to the program's windows over it: it takes the widest stretch between them,
        // its texts laid out there, and none of it shows under them or cut beside them.
        const QRectF panel
            = widestOpenStretch(QRectF(24, height() - 24 - panelHeight, width() - 48, panelHeight), m_covered);
        if (panel.width() < 16) {
            return;
        }
        painter.setClipRect(panel, Qt::IntersectClip);
        painter.fillRect(
            panel, m_inputs.palette.isForDarkWallpaper ? QColor(0, 0, 0, 204) : QColor(255, 255, 255, 204));
        painter.setFont(weatherFont(11, m_inputs.fontScale));
        painter.setPen(m_inputs.palette.ink);
        painter.drawText(
            QRectF(panel.left(), panel.top() + 8, panel.width(), 14), Qt::AlignCenter, validityBadgeText());
        paintLegend(
            painter, QRectF(panel.left() + 8, panel.top() + 8 + 14 + spacing, panel.width() - 16, legendHeight()));
        return;
    }
    painter.setFont(badgeFont);
    painter.setPen(weatherInk(m_inputs.palette.ink, secondaryTextOpacity));
    painter.drawText(QRectF(0, 0, width(), headerHeight), Qt::AlignRight | Qt::AlignVCenter, validityBadgeText());
    paintLegend(painter, QRectF(0, area.bottom() + spacing, width(), legendHeight()));
}

} // namespace quillfen
