#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Weather/HourlyWeatherForecastCache.h"
#include "Quillfen/Weather/ServerlessWeatherClient.h"
#include "Quillfen/Weather/Views/WeatherDayForecastView.h"
#include "Quillfen/Weather/WeatherForecastInterval.h"
#include "Quillfen/Weather/WeatherWarningClient.h"
#include "Quillfen/WeatherMaps/GFSWindField.h"
#include "Quillfen/WeatherMaps/JMARadarClient.h"

#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace quillfen {

class GFSWindClient;
class MapSnapshotter;
class WeatherMapLayerSetting;
class WeatherWarningsView;

// What the weather views reach: the forecast service, the hourly cache, the warnings client, the clock,
// the interval and map layer settings, and the weather maps' services (left empty: the process's
// standard wind client, radar client and base-map snapshotter).
struct WeatherViewServices {
    std::shared_ptr<const ServerlessWeatherClient> client;
    HourlyWeatherForecastCache* hourlyCache = nullptr;
    WeatherWarningClient* warnings = nullptr;
    Clock* clock = nullptr;
    WeatherForecastIntervalSetting* interval = nullptr;
    WeatherMapLayerSetting* mapLayer = nullptr;
    GFSWindClient* windClient = nullptr;
    std::optional<JMARadarClient> radarClient;
    MapSnapshotter* snapshotter = nullptr;
};

// The body of the weather module for one place: header with the interval picker, the forecast
// (agency inside its areas, Open-Meteo elsewhere) with today's rows, the day strip and the umbrella
// advice, the map, and the warnings. It refreshes its forecast every 10,800 s (a failed refresh keeps the
// forecast shown), hands each new forecast and radar frame to its owner, and opens a day in a popup.
// The map follows the stored map layer: the precipitation layer shows the radar inside the agency's
// areas and the precipitation chart elsewhere, the wind and hybrid layers the wind map.
class LocalWeatherDashboardView : public QWidget {
    Q_OBJECT

public:
    enum class LoadState { loading, loaded, failed };

    struct Inputs {
        std::string locationName;
        double latitude = 0;
        double longitude = 0;
        std::string timeZoneIdentifier;
        int forecastDays = 2;
        std::function<void(const ServerlessWeatherForecast&, Date)> onForecastUpdate;
        // Told about each radar frame the radar view or the wind map of an agency forecast fetched.
        std::function<void(const JMARadarFrame&, Date)> onRadarUpdate;
        // The radar frame the last radar view fetched and when (the radar views show it while it is newer
        // than their refresh interval).
        std::optional<JMARadarFrame> initialRadarFrame;
        std::optional<Date> initialRadarFetchedAt;
        std::optional<ServerlessWeatherForecast> initialForecast;
        std::optional<Date> initialForecastFetchedAt;
        std::optional<GFSWindField> initialWindField;
        QImage initialWindBaseMap;
        bool refreshesData = true;
        bool showsDetails = false;
        // An empty size (an owner not laid out yet): the wind map asks for nothing until `setMapSize`
        // gives it one.
        QSizeF mapSize{330, 150};
        std::function<void()> onExpand;
        std::function<void()> onFullDesktop;
    };

    LocalWeatherDashboardView(Inputs inputs, WeatherViewServices services, const DesktopDashboardPalette& palette,
        double fontScale, QWidget* parent = nullptr);
    ~LocalWeatherDashboardView() override;

    // Another place (or day count): its name, coordinates, zone, kept forecast and the owner's hook are
    // taken from `place`, the old place's forecast and warnings leave at once, and the new place's are
    // shown as they come. The widgets stay: the wind map moves to the place, its zoom kept.
    void setPlace(Inputs place);

    LoadState state() const { return m_state; }
    // What the failed card says after "Forecast unavailable · " (empty: "retrying").
    const std::string& failureText() const { return m_failureText; }
    const std::optional<ServerlessWeatherForecast>& forecast() const { return m_forecast; }
    const std::optional<OpenMeteoForecast>& hourlyForecast() const { return m_hourlyForecast; }
    bool hourlyFailed() const { return m_hourlyFailed; }
    int hourlyRetryCount() const { return m_hourlyRetryCount; }
    const std::optional<SelectedWeatherDay>& selectedDay() const { return m_selectedDay; }
    // The map shown below the forecast (the radar view, the precipitation chart or the wind map), if any.
    QWidget* map() const { return m_map; }

    // Whether the panel that shows the dashboard is active; the wind map moves only while it is.
    void setMapActive(bool active);
    bool mapActive() const { return m_mapActive; }
    // How much of its asked height the map gives up in a card short of room (the card's wind map keeps
    // at least 72 points).
    int mapYieldableHeight() const;
    // The size of the map, as the owner fits it to its room, taken in place: the wind map's area follows
    // the new shape (its zoom step stays), the radar and the chart take the new height.
    void setMapSize(QSizeF size);
    QSizeF mapSize() const { return m_inputs.mapSize; }

    // The day strip's action: opens the day's detail.
    void selectDay(Date date);
    // The hourly rows' retry.
    void retryHourlyForecast();

private:
    // The precipitation chart's height: the map's in the detailed view, a strip otherwise.
    double chartHeight() const { return m_inputs.showsDetails ? m_inputs.mapSize.height() : 66; }
    QCoro::Task<> loadForecast(CancellationToken token);
    QCoro::Task<> refreshForecasts(CancellationToken token);
    void restartHourlyTask();
    QCoro::Task<> loadHourlyForecast(CancellationToken token);
    void render();
    void buildHeader(QVBoxLayout* layout);
    QWidget* jmaSection(const JMAForecast& forecast, Date now);
    QWidget* openMeteoSection(const OpenMeteoForecast& forecast, Date now);
    QWidget* umbrellaRow(const ServerlessWeatherForecast& forecast, Date now);
    // The map of the forecast for the stored layer: the one shown when it still fits, else a new one.
    QWidget* mapView(const ServerlessWeatherForecast& forecast);
    void applyMapLayer();
    QWidget* dayButton(
        Date date, const QString& symbol, const QColor& symbolColor, const QString& label, const QString& detail);
    QWidget* tableCell(const QString& hour, const QString& symbol, const QColor& symbolColor,
        const QString& temperature, const QString& precipitation, const QString& help);
    void closeDayDetail();

    Inputs m_inputs;
    WeatherViewServices m_services;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    std::string m_zone;

    LoadState m_state = LoadState::loading;
    std::string m_failureText;
    std::optional<ServerlessWeatherForecast> m_forecast;
    std::optional<OpenMeteoForecast> m_hourlyForecast;
    bool m_hourlyFailed = false;
    int m_hourlyRetryCount = 0;
    int m_forecastRevision = 0;
    std::optional<SelectedWeatherDay> m_selectedDay;

    QPointer<QWidget> m_map;
    std::string m_mapKey;
    bool m_mapActive = true;
    WeatherWarningsView* m_warnings = nullptr;
    QWidget* m_forecastArea = nullptr;
    QVBoxLayout* m_forecastLayout = nullptr;
    QPointer<QWidget> m_dayPopup;
    QPointer<WeatherDayForecastView> m_dayView;
    TaskHandle m_forecastTask;
    TaskHandle m_hourlyTask;
    ObserverConnection m_intervalObservation;
    ObserverConnection m_mapLayerObservation;
};

} // namespace quillfen
