/*
 * Chooses the forecast hours that the precipitation chart shows and computes the height and
 * opacity of their bars.
 */
#include "Quillfen/WeatherMaps/LocalWeatherDashboardPieces.h"

#include <algorithm>

namespace quillfen {

std::vector<PrecipitationPeriod> upcomingPrecipitationPeriods(const std::vector<PrecipitationPeriod>& hourly, Date now)
{
    std::vector<PrecipitationPeriod> upcoming;
    for (const auto& period : hourly) {
        if (period.date >= now) {
            upcoming.push_back(period);
            if (upcoming.size() == 8) {
                break;
            }
        }
    }
    return upcoming;
}

// In a chart 118 high, 50 percent gives 50 and 0 percent gives the minimum of 3, so a dry hour
// still shows a bar.
double precipitationBarHeight(int probability, double chartHeight)
{
    return std::max(probability / 100.0 * (chartHeight - 18), 3.0);
}

double precipitationBarOpacity(int probability)
{
    return probability / 130.0 + 0.12;
}

} // namespace quillfen
