/*
 * An outer view keeps fetching the newest frame and hands it to a child map, which turns it into a
 * picture. Both work through cancellable coroutines that look at their token after every wait
 * before touching a member. The first frame creates the map and a cover stacked over it; later
 * frames are only passed on to the same map. A change of frame, zoom, darkness or snapshot size
 * ends in `restartRender`, which drops the running render and starts another behind a short delay.
 * The cover goes away with the first finished picture or when the grace time ends, whichever comes
 * first.
 */
#include "Quillfen/WeatherMaps/Views/JMAPrecipitationRadarView.h"

#include "Quillfen/Dashboard/DesktopColumnLegibility.h"
#include "Quillfen/Foundation/CardRefresh.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/WeatherMaps/Views/WeatherLayerButtons.h"
#include "Quillfen/WeatherMaps/Views/WeatherMapViewSupport.h"
#include "Quillfen/WeatherMaps/WeatherMapFraming.h"

#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillfen {

using namespace std::chrono_literals;

namespace {
// These three heights fix the vertical layout and are shared by `mapArea`, `sizeHint` and the
// painting. With a map height of 180 the map covers y 24 to 204, the legend 210 to 220, and the
// hint is 220.
constexpr double headerHeight = 18;
constexpr double spacing = 6;
constexpr double legendHeight = 10;

// The "Loading radar map…" cover over the map until its first picture shows; clicks pass through.
class RadarMapCover final : public QWidget {
public:
    RadarMapCover(const DesktopDashboardPalette& palette, QWidget* parent)
        : QWidget(parent)
        , m_palette(palette)
    {
        // Without this the cover would swallow clicks meant for the zoom buttons of the map
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintWeatherPlaceholder(painter, rect(), m_palette, true, QStringLiteral("Loading radar map\u2026"), 0);
    }

private:
    DesktopDashboardPalette m_palette;
};

// The rounded shape of a map area (radius 9) as a widget mask.
QRegion roundedMask(const QSize& size)
{
    // The mask is in widget coordinates and does not follow a resize, so it has to be set again
    // after each change of geometry. The radius must stay equal to that of the outline in the
    // view's `paintEvent`.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 9, 9);
    return QRegion(path.toFillPolygon().toPolygon());
}
} // namespace

// On dark wallpaper the factor mixes the colour itself, on light wallpaper only its opacity. A
// factor of 0.5 gives the opaque (0.59, 0.84, 1) on dark and (0.18, 0.68, 1) at half opacity on
// light.
QColor radarLegendSwatchColor(RadarIntensityBand band, bool isForDarkWallpaper)
{
    // The band's numeric value is the index, so the order of the enum and of `bandFactors` must
    // agree.
    const double f = RadarSnapshotRenderer::bandFactors[static_cast<std::size_t>(band)];
    if (isForDarkWallpaper) {
        return QColor::fromRgbF(static_cast<float>(1 - 0.82 * f), static_cast<float>(1 - 0.32 * f), 1.0f);
    }
    return QColor::fromRgbF(0.18f, 0.68f, 1.0f, static_cast<float>(f));
}

// The map.

JapanRadarMap::JapanRadarMap(const DesktopDashboardPalette& palette, double fontScale, JMARadarFrame frame,
    double latitude, double longitude, JMAPrecipitationRadarServices services, QWidget* parent)
    : QWidget(parent)
    , m_palette(palette)
    , m_fontScale(fontScale)
    , m_frame(std::move(frame))
    , m_latitude(latitude)
    , m_longitude(longitude)
    , m_services(services)
    , m_client(services.radarClient ? *services.radarClient : JMARadarClient::standard())
{
    m_zoomControl = new WeatherZoomControl(
        QStringLiteral("Zoom out radar map"), QStringLiteral("Zoom in radar map"), fontScale, this);
    m_zoomControl->onZoomOut = [this] { zoomOut(); };
    m_zoomControl->onZoomIn = [this] { zoomIn(); };
    updateControls();
}

JapanRadarMap::~JapanRadarMap()
{
    // Both coroutines hold `this`. Cancelling makes them return after their current wait instead
    // of writing to a destroyed widget.
    m_renderTask.cancel();
    m_indicatorTask.cancel();
}

void JapanRadarMap::setFrame(const JMARadarFrame& frame)
{
    m_frame = frame;
    restartRender();
}

void JapanRadarMap::setPalette(const DesktopDashboardPalette& palette)
{
    m_palette = palette;
    // The render key holds only the darkness of the palette, so a change of ink alone starts no
    // render; the `update` below is what repaints it.
    restartRender();
    update();
}

void JapanRadarMap::zoomIn()
{
    // Steps move by two between -2, 0 and 2, which are tile zooms 4, 6 and 8. At the limit the
    // clamp leaves the step unchanged, so the key stays equal and no new render begins.
    m_zoomStep = std::min(normalizedRadarZoomStep(m_zoomStep) + 2, 2);
    restartRender();
}

void JapanRadarMap::zoomOut()
{
    m_zoomStep = std::max(normalizedRadarZoomStep(m_zoomStep) - 2, -2);
    restartRender();
}

std::string JapanRadarMap::renderKey() const
{
    // The snapshot size is used rather than the raw widget size, so a resize that yields the same
    // snapshot size keeps the picture and `paintEvent` just scales it. Any new input of `render`
    // that changes the picture belongs in this key, otherwise its change would be ignored.
    const PictureSize size = radarSnapshotSize(width(), height());
    return m_frame.baseTime + "-" + m_frame.validTime + "-" + shortestDecimal(m_latitude) + "-"
        + shortestDecimal(m_longitude) + "-" + std::to_string(m_zoomStep) + "-dark"
        + (m_palette.isForDarkWallpaper ? "true" : "false") + "-" + shortestDecimal(size.width) + "x"
        + shortestDecimal(size.height);
}

void JapanRadarMap::restartRender()
{
    const std::string key = renderKey();
    // Repeated calls are cheap: geometry changes and explicit calls may both ask for the same
    // picture, and the second one ends here.
    if (key == m_renderKey && m_renderTask.isValid()) {
        return;
    }
    m_renderKey = key;
    // The old run is cancelled before its successor starts, so two runs never compete to write
    // `m_image` and the state flags.
    m_renderTask.cancel();
    m_renderTask = TaskHandle::start([this](CancellationToken token) { return render(token); });
}

void JapanRadarMap::showZoomLoadingIndicator(bool shown)
{
    m_showsZoomLoadingIndicator = shown;
    // The spinner is drawn, not a widget: the map says what it means.
    setAccessibleDescription(shown ? QStringLiteral("Loading radar zoom\u2026") : QString());
}

void JapanRadarMap::updateControls()
{
    // Both buttons are disabled for the whole render, including its initial delay, and the limit
    // on each side is passed on separately.
    const bool outLimit = m_zoomStep == -2;
    const bool inLimit = m_zoomStep == 2;
    m_zoomControl->setStates(!outLimit && !m_isRendering, !inLimit && !m_isRendering, m_isRendering, outLimit, inLimit);
    update();
}

// One run waits, draws and publishes a picture. A cancelled run returns without calling `finish`,
// because by then the flags belong to the run that replaced it or the widget is gone. Only a run
// that was not cancelled resets `m_isRendering`.
QCoro::Task<> JapanRadarMap::render(CancellationToken token)
{
    m_failed = false;
    m_isRendering = true;
    // A replaced run may have left the spinner on, since it skips `finish`; each new run therefore
    // starts by clearing it.
    showZoomLoadingIndicator(false);
    updateControls();
    Clock* clock = m_services.clock;
    m_indicatorTask.cancel();
    // The spinner is only for a zoom change over an existing picture. A new frame or size at the
    // same step renders silently, and before the first picture there is nothing to put it on.
    if (!m_image.isNull() && m_lastRenderedZoomStep && *m_lastRenderedZoomStep != m_zoomStep) {
        m_indicatorTask = TaskHandle::start([this, clock](CancellationToken indicatorToken) -> QCoro::Task<> {
            const CancellationToken sleepToken = indicatorToken;
            // A render that ends within 180 ms shows no spinner, as `finish` cancels this task
            // first. The 200 ms delay below is longer, so a zoom shows it shortly before the
            // drawing starts.
            if (co_await clock->sleep(180ms, sleepToken) && !indicatorToken.isCancelled()) {
                showZoomLoadingIndicator(true);
                update();
            }
        });
    }
    const auto finish = [this] {
        m_indicatorTask.cancel();
        showZoomLoadingIndicator(false);
        m_isRendering = false;
        updateControls();
    };
    const CancellationToken debounceToken = token;
    // Changes that come in quick succession, such as the steps of a resize, each cancel the run
    // before it in this wait, so only the last one asks for a picture.
    if (!co_await clock->sleep(200ms, debounceToken) || token.isCancelled()) {
        // The view may be gone: a cancelled run touches nothing.
        co_return;
    }
    // Zoom, size and frame are read after the delay, so the picture matches the latest values.
    const int step = normalizedRadarZoomStep(m_zoomStep);
    const MapRegion region{m_latitude, m_longitude, latitudeSpanForZoomStep(step), longitudeSpanForZoomStep(step)};
    const PictureSize size = radarSnapshotSize(width(), height());
    // This counts renders that got past the delay, including those later cancelled or failed,
    // while `m_imageRevision` counts finished pictures only.
    ++m_renderCount;
    auto rendering = RadarSnapshotRenderer::render(
        m_frame, 6 + step, m_palette.isForDarkWallpaper, false, region, size, m_client, m_services.snapshotter, token);
    const auto picture = co_await std::move(rendering);
    if (token.isCancelled()) {
        co_return;
    }
    if (picture) {
        // The step is stored together with the picture, so the next run can tell whether the
        // picture on screen belongs to another zoom.
        m_image = picture.value();
        ++m_imageRevision;
        m_lastRenderedZoomStep = m_zoomStep;
        if (onMapReady) {
            onMapReady();
        }
    } else if (picture.error().code != WeatherMapsURLError::Code::cancelled) {
        m_failed = true;
    }
    finish();
}

void JapanRadarMap::resizeEvent(QResizeEvent*)
{
    m_zoomControl->move(width() - 3 - m_zoomControl->width(), height() - 3 - m_zoomControl->height());
    restartRender();
}

void JapanRadarMap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    painter.fillRect(area, weatherInk(m_palette.ink, 0.055));
    if (!m_image.isNull()) {
        // Aspect ratio kept, overflow cut.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
            scaled.width(), scaled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    } else if (m_failed) {
        painter.setPen(weatherInk(m_palette.ink, 0.5));
        painter.setFont(weatherFont(9, 1.0));
        painter.drawText(area, Qt::AlignCenter,
            weatherSymbolGlyph(QStringLiteral("map")) + QStringLiteral("  Radar map unavailable"));
    }
    if (m_showsZoomLoadingIndicator) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 122));
        painter.drawEllipse(area.center(), 14, 14);
        paintWeatherSpinner(painter, area.center(), 6, QColor(255, 255, 255, 230), 0);
    }
    // The credit is painted last so that neither picture nor spinner hides it.
    paintWeatherMapCredit(painter, QPointF(3, height() - 3), m_fontScale);
}

// The radar view.

JMAPrecipitationRadarView::JMAPrecipitationRadarView(
    Inputs inputs, JMAPrecipitationRadarServices services, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_services(services)
    , m_client(services.radarClient ? *services.radarClient : JMARadarClient::standard())
{
    m_layerButtons = new WeatherLayerButtons(
        m_inputs.palette, m_inputs.fontScale, QStringLiteral("RAIN"), m_inputs.selectedLayer, this);
    m_layerButtons->onSelect = [this](WeatherMapLayer layer) {
        m_inputs.selectedLayer = layer;
        if (m_inputs.onSelectedLayerChange) {
            m_inputs.onSelectedLayerChange(layer);
        }
    };
    setAccessibleName(QStringLiteral("Japan precipitation nowcast"));
    // The height is fixed to `sizeHint`, which is why `setMapHeight` has to call `updateGeometry`
    // for a new height to take effect.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The loop starts last because it can call `frameArrived` before its first wait, and that
    // needs the inputs and services in place.
    m_refreshTask = TaskHandle::start([this](CancellationToken token) { return refreshLoop(token); });
}

JMAPrecipitationRadarView::~JMAPrecipitationRadarView()
{
    m_refreshTask.cancel();
    m_graceTask.cancel();
}

QCoro::Task<> JMAPrecipitationRadarView::refreshLoop(CancellationToken token)
{
    Clock* clock = m_services.clock;
    // A frame another radar view fetched within the interval is shown; the list is asked for again when
    // the interval ends.
    if (const auto wait = remainingRefreshInterval(m_inputs.initialFrameFetchedAt, clock->now(), 300s);
        wait && m_inputs.initialFrame) {
        frameArrived(*m_inputs.initialFrame, std::nullopt);
        const CancellationToken sleepToken = token;
        if (!co_await clock->sleep(*wait, sleepToken) || token.isCancelled()) {
            co_return;
        }
    }
    while (!token.isCancelled()) {
        // The coroutine keeps its own copy of the client, so the pending request does not depend
        // on a member of a view that may be destroyed meanwhile.
        const JMARadarClient client = m_client;
        auto request = client.latestFrame(token);
        const auto frame = co_await std::move(request);
        if (token.isCancelled()) {
            co_return;
        }
        if (frame) {
            frameArrived(frame.value(), clock->now());
        } else if (frame.error().code != WeatherMapsURLError::Code::cancelled && m_state != LoadState::loaded) {
            m_state = LoadState::failed;
            update();
        }
        const CancellationToken sleepToken = token;
        if (!co_await clock->sleep(300s, sleepToken) || token.isCancelled()) {
            co_return;
        }
    }
}

void JMAPrecipitationRadarView::frameArrived(const JMARadarFrame& frame, std::optional<Date> fetchedAt)
{
    m_state = LoadState::loaded;
    m_frame = frame;
    // The map and cover are built once, with this view as their Qt parent, which also deletes
    // them. Later frames reuse them, so the zoom step and the last picture survive a refresh.
    if (m_map == nullptr) {
        m_map = new JapanRadarMap(
            m_inputs.palette, m_inputs.fontScale, frame, m_inputs.latitude, m_inputs.longitude, m_services, this);
        // A new frame cancels the render of the old one, so a picture that arrives here belongs to
        // the current `m_frame`.
        m_map->onMapReady = [this] {
            if (m_frame) {
                m_renderedFrameID = m_frame->validTime;
                updateCover();
            }
        };
        m_map->setGeometry(mapArea().toAlignedRect());
        m_map->setMask(roundedMask(m_map->size()));
        m_map->show();
        // The cover is created after the map because Qt stacks later siblings on top.
        m_cover = new RadarMapCover(m_inputs.palette, this);
        m_cover->setGeometry(m_map->geometry());
        m_cover->setMask(roundedMask(m_cover->size()));
        m_cover->show();
        // If showing the map has already started this render through its resize event, the key
        // matches and this call does nothing.
        m_map->restartRender();
    } else {
        m_map->setFrame(frame);
    }
    if (m_inputs.onFrameUpdate && fetchedAt) {
        m_inputs.onFrameUpdate(frame, *fetchedAt);
    }
    // The grace task is keyed by the frame's valid time.
    if (m_graceKey != frame.validTime) {
        m_graceKey = frame.validTime;
        m_graceTask.cancel();
        // The string is copied because `frame` is a reference that may be gone when the coroutine
        // resumes.
        const std::string validTime = frame.validTime;
        m_graceTask
            = TaskHandle::start([this, validTime](CancellationToken token) { return graceTask(token, validTime); });
    }
    update();
}

// This limits how long the cover can hide a slow or failed first render. Of the 1250 ms, the
// render's own delay takes 200, leaving about 1050 for the picture; after that the bare map shows,
// with its own background or failure text.
QCoro::Task<> JMAPrecipitationRadarView::graceTask(CancellationToken token, std::string validTime)
{
    const CancellationToken sleepToken = token;
    if (!co_await m_services.clock->sleep(1250ms, sleepToken) || token.isCancelled()) {
        co_return;
    }
    m_renderedFrameID = validTime;
    updateCover();
}

void JMAPrecipitationRadarView::updateCover()
{
    if (m_cover != nullptr) {
        // `m_renderedFrameID` is never emptied again, so the cover does not return for later
        // frames.
        m_cover->setVisible(m_state == LoadState::loaded && !m_renderedFrameID);
    }
    update();
}

QString JMAPrecipitationRadarView::statusText() const
{
    switch (m_state) {
    case LoadState::loaded:
        // `frameArrived` sets `m_frame` together with `loaded`, so there is a value to read in
        // this state.
        return weatherClockText(m_frame->observedAt);
    case LoadState::loading:
        return QStringLiteral("LIVE");
    case LoadState::failed:
        return weatherSymbolGlyph(QStringLiteral("wifi.slash"));
    }
    return {};
}

void JMAPrecipitationRadarView::setMapHeight(double height)
{
    if (height == m_inputs.mapHeight) {
        return;
    }
    m_inputs.mapHeight = height;
    // The view's layout gives it the new height, and its resize the map its new area.
    updateGeometry();
    update();
}

QRectF JMAPrecipitationRadarView::mapArea() const
{
    return QRectF(0, headerHeight + spacing, width(), m_inputs.mapHeight);
}

QSize JMAPrecipitationRadarView::minimumSizeHint() const
{
    return weatherMapMinimumSize(sizeHint(), m_layerButtons);
}

QSize JMAPrecipitationRadarView::sizeHint() const
{
    // Rounding up keeps a fractional map height from cutting the legend: a height of 180.5 gives
    // 221, not 220.
    return {330, static_cast<int>(std::ceil(headerHeight + spacing + m_inputs.mapHeight + spacing + legendHeight))};
}

void JMAPrecipitationRadarView::resizeEvent(QResizeEvent*)
{
    m_layerButtons->setGeometry(0, 0, m_layerButtons->sizeHint().width(), static_cast<int>(headerHeight));
    // The map and cover are made in the same call of `frameArrived`, so this check stands for
    // both.
    if (m_map != nullptr) {
        m_map->setGeometry(mapArea().toAlignedRect());
        m_map->setMask(roundedMask(m_map->size()));
        m_cover->setGeometry(m_map->geometry());
        m_cover->setMask(roundedMask(m_cover->size()));
        m_map->restartRender();
    }
}

void JMAPrecipitationRadarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(weatherFont(9, m_inputs.fontScale, QFont::DemiBold, true));
    painter.setPen(weatherInk(m_inputs.palette.ink, secondaryTextOpacity));
    painter.drawText(QRectF(0, 0, width(), headerHeight), Qt::AlignRight | Qt::AlignVCenter, statusText());

    const QRectF area = mapArea();
    // Both placeholders appear only while there is no map, since the map comes with `loaded` and
    // that state is not left again.
    if (m_state == LoadState::loading) {
        paintWeatherPlaceholder(painter, area, m_inputs.palette, true, QStringLiteral("Loading Japan radar\u2026"), 0);
    } else if (m_state == LoadState::failed) {
        paintWeatherPlaceholder(
            painter, area, m_inputs.palette, false, QStringLiteral("Radar unavailable \u00B7 retrying"), 0);
    }
    // The map is a child below; its rounded clip and outline are drawn over it by the cover below.
    painter.setPen(QPen(weatherInk(m_inputs.palette.ink, 0.13), 0.5));
    painter.setBrush(Qt::NoBrush);
    // The inset is half the pen width, so the 0.5 wide line stays inside the map area.
    painter.drawRoundedRect(area.adjusted(0.25, 0.25, -0.25, -0.25), 9, 9);

    // Legend.
    const QRectF legend(0, area.bottom() + spacing, width(), legendHeight);
    const QFont font = weatherFont(7, m_inputs.fontScale, QFont::Medium);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(weatherInk(m_inputs.palette.ink, smallSecondaryTextOpacity));
    double x = 0;
    painter.drawText(
        QRectF(x, legend.top(), 60, legend.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("LIGHT"));
    // `x` runs along the scale. If LIGHT is 25 wide, the four swatches start at 30, 53, 76 and 99,
    // and HEAVY at 122.
    x += metrics.horizontalAdvance(QStringLiteral("LIGHT")) + 5;
    for (const RadarIntensityBand band : allRadarIntensityBands) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(radarLegendSwatchColor(band, m_inputs.palette.isForDarkWallpaper));
        painter.drawRoundedRect(QRectF(x, legend.center().y() - 1.5, 18, 3), 1.5, 1.5);
        x += 18 + 5;
    }
    painter.setPen(weatherInk(m_inputs.palette.ink, smallSecondaryTextOpacity));
    painter.drawText(
        QRectF(x, legend.top(), 60, legend.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("HEAVY"));
    // The source takes what the scale leaves of the line: with large text it is shortened, never drawn over
    // the scale.
    const double scaleEnd = x + metrics.horizontalAdvance(QStringLiteral("HEAVY")) + 8;
    painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter,
        metrics.elidedText(QStringLiteral("Source: JMA \u00B7 colors modified by Zentrova"), Qt::ElideRight,
            std::max(legend.right() - scaleEnd, 0.0)));
}

} // namespace quillfen
