#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Weather/WeatherForecastInterval.h"

#include <QToolButton>
#include <QWidget>

namespace quillfen {

// The segmented control of the forecast interval: "1 hour" and "3 hours", 120 points wide, bound to
// the setting (every picker and every view bound to it follows a change at once).
class WeatherForecastIntervalPicker : public QWidget {
    Q_OBJECT

public:
    WeatherForecastIntervalPicker(WeatherForecastIntervalSetting& setting, const DesktopDashboardPalette& palette,
        double fontScale, QWidget* parent = nullptr);

private:
    void refresh();

    WeatherForecastIntervalSetting& m_setting;
    QToolButton* m_hourly;
    QToolButton* m_threeHourly;
    ObserverConnection m_observation;
};

} // namespace quillfen
