#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/WeatherMaps/GFSWindField.h"
#include "Quillfen/WeatherMaps/JMARadarClient.h"
#include "Quillfen/WeatherMaps/WeatherMapFraming.h"
#include "Quillfen/WeatherMaps/WindParticles.h"
#include "platform/X11/X11WindowPixels.h"

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quillfen {

class Clock;
class GFSWindClient;
class MapSnapshotter;
class WeatherLayerButtons;
class WeatherZoomControl;

// A run of pixels of one row, [from, to).
struct WindMapPixelRun {
    int y = 0;
    int from = 0;
    int to = 0;
};

// The runs of each row of `image` where its pixels are translucent (`translucent`: alpha below full) or
// drawn at all (alpha above none).
std::vector<WindMapPixelRun> windMapPixelRuns(const QImage& image, bool translucent);

// Finishes a frame of the map that holds `under` (the picture) with the particles laid on it, all
// premultiplied 32-bit ARGB of one size: as if the particles had been cut to `cornerMask` (its
// translucent runs `cornerRuns`) before they were laid on the picture, then `over` (drawn in its runs
// `overRuns`) laid on top.
void finishWindMapFrame(QImage& frame, const QImage& under, const QImage& cornerMask,
    const std::vector<WindMapPixelRun>& cornerRuns, const QImage& over, const std::vector<WindMapPixelRun>& overRuns);

// What the wind map shows and for whom.
struct GFSWindMapInputs {
    DesktopDashboardPalette palette = DesktopDashboardPalette::defaultPalette();
    double fontScale = 1;
    WeatherMapLayer selectedLayer = WeatherMapLayer::wind;
    // "RAIN" where the JMA radar exists, "PRECIP" elsewhere.
    QString precipitationTitle = QStringLiteral("RAIN");
    double latitude = 0;
    double longitude = 0;
    std::optional<GFSWindField> initialField;
    QImage initialBaseMap;
    // False: only the initial values are shown, nothing is fetched.
    bool refreshesData = true;
    // The map's height and the aspect ratio of everything fetched; the width follows the container. An
    // empty size (the owner not laid out yet) fetches nothing until `setMapSize` gives one.
    QSizeF mapSize{330, 180};
    bool isWallpaper = false;
    int zoomStep = 2;
    // The rain frame the last radar view fetched, and when: one younger than the rain's refresh interval
    // is drawn without asking for the frame list, which is asked for when the interval ends.
    std::optional<JMARadarFrame> initialRainFrame;
    std::optional<Date> initialRainFrameFetchedAt;
    // Told after each successful rain refresh.
    std::function<void(const JMARadarFrame&, Date)> onRadarUpdate;
    // Told when the map changes the selected layer (a layer button, or a title without radar).
    std::function<void(WeatherMapLayer)> onSelectedLayerChange;
};

// Where the wind map gets its data; anything left empty is the process's standard service.
struct GFSWindMapServices {
    Clock* clock = nullptr; // required
    GFSWindClient* windClient = nullptr;
    std::optional<JMARadarClient> radarClient;
    MapSnapshotter* snapshotter = nullptr;
    // A fixed wish for less motion; none follows the desktop's (DesktopMotion) as it changes.
    std::optional<bool> reducesMotion;
};

// The animated wind map: a grey base map of the place with wind particles of the GFS 10 m wind on
// top, in the hybrid layer over the JMA rain composite instead; a validity badge, a speed legend, the
// source lines and a three-step zoom. It fetches the wind field every 3 hours, the rain every 300 s
// and the base map once per framing, in tasks that restart when what they depend on changes. The
// particles move at 8 frames a second while the map is shown and active (its panel shown, the
// screens lit, its window not covered whole); what does not move is drawn once and kept. In a card on
// an X11 window each frame is laid straight on the window's pixels where nothing covers the map, so a
// frame repaints nothing of the window and waits for no answer from the X server.
class GFSWindMapView : public QWidget {
public:
    GFSWindMapView(GFSWindMapInputs inputs, GFSWindMapServices services, QWidget* parent = nullptr);
    ~GFSWindMapView() override;

    // Whether the panel that shows the map is active (on screen and not paused by its owner).
    void setActive(bool active);
    void setSelectedLayer(WeatherMapLayer layer);
    void setPrecipitationTitle(const QString& title);
    // A new place: the old place's field and pictures are dropped and the new place's fetched.
    void setPlace(double latitude, double longitude);
    void setZoomStep(int zoomStep);
    // The map's own size (its area follows the new shape; the field shown stays until the new one comes).
    void setMapSize(QSizeF size);
    void setReducesMotion(bool reducesMotion);
    void setPalette(const DesktopDashboardPalette& palette);
    // The parts of the view that the program's own windows cover (view coordinates): the wallpaper's
    // legend band and the map's label give way to them.
    void setCoveredArea(const QRegion& covered);

    void zoomIn();
    void zoomOut();

    // What the map shows now.
    WeatherMapLayer selectedLayer() const { return m_inputs.selectedLayer; }
    bool showsRainOverlay() const;
    int zoomStep() const { return m_inputs.zoomStep; }
    MapRegion mapRegion() const;
    const std::optional<GFSWindField>& field() const { return m_field; }
    bool failed() const { return m_failed; }
    bool rainFailed() const { return m_rainFailed; }
    const std::optional<JMARadarFrame>& rainFrame() const { return m_rainFrame; }
    bool hasBaseMap() const { return !m_baseMap.isNull(); }
    bool isAnimating() const { return m_frameTimer.isActive(); }
    // The frames of the particles shown so far, painted or laid on the window.
    int framesShown() const { return m_framesShown; }
    // Of those, the ones laid straight on the window.
    int framesLaidOnWindow() const { return m_framesLaidDirectly; }
    QString validityBadgeText() const;
    QString rainStatusText() const;
    const WeatherLayerButtons* layerButtons() const { return m_layerButtons; }
    const WeatherZoomControl* zoomControl() const { return m_zoomControl; }

    // Draws the map picture and one particle frame at `date` into `area` (what each animation frame costs).
    void paintMap(QPainter& painter, const QRectF& area, Date date);

    QSize sizeHint() const override;
    // The height of `sizeHint`; any width that holds the layer buttons (the map takes the width it is given).
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF mapArea() const;
    double legendHeight() const;
    void paintLegend(QPainter& painter, const QRectF& area) const;
    void restartTasks(bool force);
    void updateAnimation();
    void updateControls();
    void applyTitleRule();
    QCoro::Task<> refreshWindField(CancellationToken token);
    QCoro::Task<> refreshRain(CancellationToken token);
    QCoro::Task<> refreshBaseMap(CancellationToken token);
    // Draws again the layers that change only with the map (its picture under the particles, the
    // credit and the frame over them, the rounded corners the particles are cut to) when the area, the
    // picture or the style changed.
    void refreshMapLayers(const QRectF& area, double radius, qreal ratio);
    // Composes one frame of the particles on the map's layers into the frame layer.
    void composeParticleFrame(const QRectF& area, double drawnHeight, qreal ratio, Date date);
    // In a card (not the wallpaper) the view paints its whole rectangle, on the backdrop.
    bool paintsOpaquely() const { return !m_inputs.isWallpaper; }
    // The map's corner radius, and the height its picture is drawn at in `area` (a card's map keeps its
    // own height while the view is briefly lower).
    double cornerRadius() const { return m_inputs.isWallpaper ? 0 : 9; }
    double drawnHeight(const QRectF& area) const
    {
        return m_inputs.isWallpaper ? area.height() : std::max(area.height(), m_inputs.mapSize.height());
    }
    // The widgets under the view, from its parent up to its window.
    std::vector<QWidget*> ancestorsUpToWindow() const;
    // Watches the widgets under the view (its ancestors) for what changes their look beneath it.
    void watchAncestors();
    void stopWatchingAncestors();
    // Shows the next frame of the particles straight on the window's pixels, where they are not covered;
    // false where that cannot be done (a repaint shows it then).
    bool layFrameOnWindow();
    // Draws the view's controls that lie over the map (`area`) into the controls layer.
    void refreshControlsLayer(const QRect& area);
    // The part of `rect` (the view's coordinates) that the ancestors show and no widget above covers.
    QRegion unhiddenRegion(const QRect& rect) const;
    // Lays a picture of the map on the view: over what is there, or in a card in its place.
    void layMapPicture(QPainter& painter, QPointF at, const QImage& picture) const;
    // The kept backdrop is to be drawn again, and the view with it.
    void backdropChanged();
    // Draws what the ancestors paint beneath the view into the backdrop when it is out of date.
    void refreshBackdrop(qreal ratio);

    GFSWindMapInputs m_inputs;
    GFSWindMapServices m_services;
    bool m_reducesMotion = false;
    JMARadarClient m_radarClient;
    bool m_active = true;

    std::optional<GFSWindField> m_field;
    bool m_failed = false;
    QRegion m_covered;
    QImage m_baseMap;
    QImage m_rainImage;
    std::optional<JMARadarFrame> m_rainFrame;
    bool m_rainFailed = false;
    WindParticleTrajectoryCache m_trajectories;

    std::string m_windIdentity;
    std::string m_pictureIdentity;
    TaskHandle m_windTask;
    TaskHandle m_rainTask;
    TaskHandle m_baseMapTask;
    QTimer m_frameTimer;
    std::optional<X11WindowPixels> m_windowPixels; // of the window the frames are laid on
    std::uint32_t m_windowPixelsAsked = 0; // the window they were asked for
    bool m_framesLaidOnWindow = false; // since the view was last painted
    int m_framesShown = 0;
    int m_framesLaidDirectly = 0;
    QImage m_backdrop;
    bool m_backdropCurrent = false;
    bool m_drawingBackdrop = false;
    std::vector<QPointer<QWidget>> m_watchedAncestors;
    QImage m_underLayer; // the picture under the particles, on the backdrop where there is one
    QImage m_overLayer;
    QImage m_cornerMask;
    QImage m_frameLayer;
    std::vector<WindMapPixelRun> m_cornerRuns; // where the corner mask leaves out some of a pixel
    std::vector<WindMapPixelRun> m_overRuns; // where the layer over the particles draws
    // The view's controls over the map as they last painted, for the frames laid on the window.
    QImage m_controlsLayer;
    std::vector<WindMapPixelRun> m_controlsRuns;
    bool m_controlsCurrent = false;
    bool m_drawingControls = false;
    std::vector<WindParticleStroke> m_strokes; // the last frame's, their room kept for the next
    // What the kept layers were drawn for: their size in pixels and pixel ratio, the picture, the ink,
    // the font scale and how much shorter than asked the map is shown.
    struct LayersIdentity {
        QSize pixels;
        qreal ratio = 0;
        qint64 picture = 0;
        QRgb ink = 0;
        double fontScale = 0;
        double shortfall = 0;
        qint64 backdrop = 0;
        bool operator==(const LayersIdentity&) const = default;
    };
    LayersIdentity m_layersIdentity;

    WeatherLayerButtons* m_layerButtons = nullptr;
    WeatherZoomControl* m_zoomControl = nullptr;
};

} // namespace quillfen
