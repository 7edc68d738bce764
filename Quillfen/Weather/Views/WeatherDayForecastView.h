#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Weather/LocalWeatherPresentation.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillfen {

// The day the user picked in the dashboard.
struct SelectedWeatherDay {
    Date date;
    bool operator==(const SelectedWeatherDay&) const = default;
};

// The rows of one day at the chosen spacing, with their source, the interval picker and, for a JMA
// place at hourly spacing, the worldwide hourly rows (or the agency's 3-hour rows with a retry notice
// when those failed). 360 points wide. A change (the spacing, the hourly rows) updates the widgets it has:
// the picker keeps its focus and the rows their scroll position.
class WeatherDayForecastView : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        ServerlessWeatherForecast forecast;
        Date date;
        std::string timeZoneIdentifier; // the place's, used for a worldwide forecast
        std::optional<OpenMeteoForecast> hourlyForecast;
        bool hourlyFailed = false;
        std::function<void()> onRetry;
    };

    WeatherDayForecastView(Inputs inputs, WeatherForecastIntervalSetting& interval,
        const DesktopDashboardPalette& palette, double fontScale, QWidget* parent = nullptr);

    // New hourly state from the dashboard; the open view follows it.
    void setHourly(std::optional<OpenMeteoForecast> hourlyForecast, bool hourlyFailed);

private:
    struct Row {
        QWidget* line = nullptr;
        QLabel* time = nullptr;
        class WeatherSymbolView* symbol = nullptr;
        QLabel* condition = nullptr;
        QLabel* temperature = nullptr;
        QLabel* precipitation = nullptr;
    };

    void render();
    Row makeRow();

    Inputs m_inputs;
    WeatherForecastIntervalSetting& m_interval;
    DesktopDashboardPalette m_palette;
    double m_fontScale;
    QVBoxLayout* m_layout;
    QLabel* m_title = nullptr;
    QLabel* m_jmaSource = nullptr;
    QWidget* m_openMeteoSource = nullptr;
    QHBoxLayout* m_openMeteoSourceLayout = nullptr;
    QLabel* m_openMeteoSourceText = nullptr;
    QWidget* m_badge = nullptr;
    std::string m_badgeURL;
    QWidget* m_fallback = nullptr;
    QLabel* m_message = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    std::vector<Row> m_rows;
    ObserverConnection m_observation;
};

// The fallback notice of the hourly rows: "Hourly forecast unavailable · showing JMA 3-hour forecast" and
// a "Retry" button.
QWidget* hourlyForecastFallbackNotice(std::function<void()> onRetry, double fontScale, QWidget* parent);
// The worldwide provider's attribution: a link to its licence page, "Open-Meteo" in a capsule.
QWidget* weatherAttributionBadge(
    const OpenMeteoForecast& forecast, const DesktopDashboardPalette& palette, double fontScale, QWidget* parent);

} // namespace quillfen
