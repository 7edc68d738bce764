#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/WeatherMaps/GFSWindField.h"
#include "Quillfen/WeatherMaps/JMARadarClient.h"
#include "Quillfen/WeatherMaps/RadarSnapshotRenderer.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillfen {

class Clock;
class MapSnapshotter;
class WeatherLayerButtons;
class WeatherZoomControl;

// Where the radar views get their data; anything left empty is the process's standard service.
struct JMAPrecipitationRadarServices {
    Clock* clock = nullptr; // required
    std::optional<JMARadarClient> radarClient;
    MapSnapshotter* snapshotter = nullptr;
};

// The zoomable radar picture of a nowcast frame around a place, in three zoom steps (tile zoom 6 + step).
// It renders at the snapshot size of its own size, 0.2 s after the last change of frame, place, zoom,
// size or wallpaper darkness.
class JapanRadarMap : public QWidget {
public:
    JapanRadarMap(const DesktopDashboardPalette& palette, double fontScale, JMARadarFrame frame, double latitude,
        double longitude, JMAPrecipitationRadarServices services, QWidget* parent = nullptr);
    ~JapanRadarMap() override;

    void setFrame(const JMARadarFrame& frame);
    // Starts a render when the render key (frame, place, zoom step, darkness, size) changed.
    void restartRender();
    void setPalette(const DesktopDashboardPalette& palette);
    void zoomIn();
    void zoomOut();

    std::function<void()> onMapReady;

    int zoomStep() const { return m_zoomStep; }
    bool failed() const { return m_failed; }
    bool isRendering() const { return m_isRendering; }
    bool showsZoomLoadingIndicator() const { return m_showsZoomLoadingIndicator; }
    int imageRevision() const { return m_imageRevision; }
    bool hasImage() const { return !m_image.isNull(); }
    int renderCount() const { return m_renderCount; }
    std::string renderKey() const;
    const WeatherZoomControl* zoomControl() const { return m_zoomControl; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateControls();
    void showZoomLoadingIndicator(bool shown);
    QCoro::Task<> render(CancellationToken token);

    DesktopDashboardPalette m_palette;
    double m_fontScale;
    JMARadarFrame m_frame;
    double m_latitude;
    double m_longitude;
    JMAPrecipitationRadarServices m_services;
    JMARadarClient m_client;

    QImage m_image;
    bool m_failed = false;
    int m_zoomStep = 2;
    bool m_isRendering = false;
    bool m_showsZoomLoadingIndicator = false;
    std::optional<int> m_lastRenderedZoomStep;
    int m_imageRevision = 0;
    int m_renderCount = 0;
    std::string m_renderKey;
    TaskHandle m_renderTask;
    TaskHandle m_indicatorTask;
    WeatherZoomControl* m_zoomControl = nullptr;
};

// The Japan precipitation nowcast of the local weather dashboard: layer buttons and the observation
// time, the radar map of the newest frame (fetched when shown and 300 s after each fetch, unless the
// initial frame was fetched less than 300 s before), and the
// legend of the four rain bands with the source line.
class JMAPrecipitationRadarView : public QWidget {
public:
    enum class LoadState { loading, loaded, failed };

    struct Inputs {
        DesktopDashboardPalette palette = DesktopDashboardPalette::defaultPalette();
        double fontScale = 1;
        WeatherMapLayer selectedLayer = WeatherMapLayer::precipitation;
        double latitude = 0;
        double longitude = 0;
        double mapHeight = 180;
        // The frame the last radar view fetched, and when: one younger than the refresh interval is shown
        // at once and the next fetch waits for the rest of the interval.
        std::optional<JMARadarFrame> initialFrame;
        std::optional<Date> initialFrameFetchedAt;
        std::function<void(const JMARadarFrame&, Date)> onFrameUpdate;
        std::function<void(WeatherMapLayer)> onSelectedLayerChange;
    };

    JMAPrecipitationRadarView(Inputs inputs, JMAPrecipitationRadarServices services, QWidget* parent = nullptr);
    ~JMAPrecipitationRadarView() override;

    // The map's new height, taken in place: the frame shown stays and is drawn again at the new size.
    void setMapHeight(double height);

    LoadState state() const { return m_state; }
    const std::optional<JMARadarFrame>& frame() const { return m_frame; }
    const std::optional<std::string>& renderedFrameID() const { return m_renderedFrameID; }
    QString statusText() const;
    const JapanRadarMap* map() const { return m_map; }
    JapanRadarMap* map() { return m_map; }
    const WeatherLayerButtons* layerButtons() const { return m_layerButtons; }

    QSize sizeHint() const override;
    // The height of `sizeHint`; any width that holds the layer buttons (the map takes the width it is given).
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF mapArea() const;
    QCoro::Task<> refreshLoop(CancellationToken token);
    QCoro::Task<> graceTask(CancellationToken token, std::string validTime);
    // A frame to show; `fetchedAt` is told to `onFrameUpdate` (nothing: a kept frame, not told again).
    void frameArrived(const JMARadarFrame& frame, std::optional<Date> fetchedAt);
    void updateCover();

    Inputs m_inputs;
    JMAPrecipitationRadarServices m_services;
    JMARadarClient m_client;
    LoadState m_state = LoadState::loading;
    std::optional<JMARadarFrame> m_frame;
    std::optional<std::string> m_renderedFrameID;
    TaskHandle m_refreshTask;
    TaskHandle m_graceTask;
    std::string m_graceKey;
    JapanRadarMap* m_map = nullptr;
    QWidget* m_cover = nullptr;
    WeatherLayerButtons* m_layerButtons = nullptr;
};

// The colour of a rain band's legend swatch: on dark wallpaper the opaque (1 - 0.82 f, 1 - 0.32 f, 1),
// on light wallpaper (0.18, 0.68, 1) at opacity f, with the band's factor f.
QColor radarLegendSwatchColor(RadarIntensityBand band, bool isForDarkWallpaper);

} // namespace quillfen
