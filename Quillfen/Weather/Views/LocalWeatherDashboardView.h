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

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace quillfen {

// What the weather views reach: the forecast service, the hourly cache, the warnings client, the clock
// and the settings store of the interval.
struct WeatherViewServices {
    std::shared_ptr<const ServerlessWeatherClient> client;
    HourlyWeatherForecastCache* hourlyCache = nullptr;
    WeatherWarningClient* warnings = nullptr;
    Clock* clock = nullptr;
    WeatherForecastIntervalSetting* interval = nullptr;
};

// The body of the weather module for one place: header with the interval picker, the forecast
// (agency inside its areas, Open-Meteo elsewhere) with today's rows, the day strip and the umbrella
// advice, the map, and the warnings. It refreshes its forecast every 10,800 s (a failed refresh keeps the
// forecast shown), hands each new forecast to its owner, and opens a day in a popup.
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
        std::optional<ServerlessWeatherForecast> initialForecast;
        std::optional<Date> initialForecastFetchedAt;
        bool refreshesData = true;
        bool showsDetails = false;
        QSizeF mapSize{330, 150};
        std::function<void()> onExpand;
        std::function<void()> onFullDesktop;
    };

    LocalWeatherDashboardView(Inputs inputs, WeatherViewServices services, const DesktopDashboardPalette& palette,
        double fontScale, QWidget* parent = nullptr);
    ~LocalWeatherDashboardView() override;

    LoadState state() const { return m_state; }
    const std::optional<ServerlessWeatherForecast>& forecast() const { return m_forecast; }
    const std::optional<AppleWeatherForecast>& hourlyForecast() const { return m_hourlyForecast; }
    bool hourlyFailed() const { return m_hourlyFailed; }
    int hourlyRetryCount() const { return m_hourlyRetryCount; }
    const std::optional<SelectedWeatherDay>& selectedDay() const { return m_selectedDay; }

    // The day strip's action: opens the day's detail.
    void selectDay(Date date);
    // The hourly rows' retry.
    void retryHourlyForecast();

private:
    QCoro::Task<> loadForecast(CancellationToken token);
    QCoro::Task<> refreshForecasts(CancellationToken token);
    void restartHourlyTask();
    QCoro::Task<> loadHourlyForecast(CancellationToken token);
    void render();
    void buildHeader(QVBoxLayout* layout);
    QWidget* jmaSection(const JMAForecast& forecast, Date now);
    QWidget* appleSection(const AppleWeatherForecast& forecast, Date now);
    QWidget* umbrellaRow(const ServerlessWeatherForecast& forecast, Date now);
    QWidget* mapPlaceholder();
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
    std::optional<ServerlessWeatherForecast> m_forecast;
    std::optional<AppleWeatherForecast> m_hourlyForecast;
    bool m_hourlyFailed = false;
    int m_hourlyRetryCount = 0;
    int m_forecastRevision = 0;
    std::optional<SelectedWeatherDay> m_selectedDay;

    QWidget* m_forecastArea = nullptr;
    QVBoxLayout* m_forecastLayout = nullptr;
    QPointer<QWidget> m_dayPopup;
    QPointer<WeatherDayForecastView> m_dayView;
    TaskHandle m_forecastTask;
    TaskHandle m_hourlyTask;
    ObserverConnection m_intervalObservation;
};

} // namespace quillfen
