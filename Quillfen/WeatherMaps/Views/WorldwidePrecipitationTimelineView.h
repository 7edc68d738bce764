#pragma once

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"
#include "Quillfen/WeatherMaps/GFSWindField.h"
#include "Quillfen/WeatherMaps/LocalWeatherDashboardPieces.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace quillfen {

class Clock;

// The precipitation view outside Japan: the layer buttons with "PRECIP", "Worldwide", a bar chart of the
// precipitation probability of the next (up to eight) hours and a line saying it is a forecast, not
// radar imagery. It fetches nothing; the host hands it newer hours with `setHourly`.
class WorldwidePrecipitationTimelineView : public QWidget {
public:
    struct Inputs {
        DesktopDashboardPalette palette = DesktopDashboardPalette::defaultPalette();
        double fontScale = 1;
        WeatherMapLayer selectedLayer = WeatherMapLayer::precipitation;
        std::vector<PrecipitationPeriod> hourly;
        // The map size's height when the host shows details, else 66.
        double chartHeight = 66;
        std::function<void(WeatherMapLayer)> onSelectedLayerChange;
    };

    WorldwidePrecipitationTimelineView(Inputs inputs, Clock& clock, QWidget* parent = nullptr);

    void setHourly(std::vector<PrecipitationPeriod> hourly);
    // The chart's new height, taken in place.
    void setChartHeight(double height);
    std::vector<PrecipitationPeriod> upcomingPeriods() const;

    QSize sizeHint() const override;
    // The height of `sizeHint`; any width that holds the layer buttons (the map takes the width it is given).
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Inputs m_inputs;
    Clock& m_clock;
    QWidget* m_layerButtons = nullptr;
};

} // namespace quillfen
