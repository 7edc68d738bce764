#pragma once

#include <vector>

#include "core/Date.h"

namespace quillfen {

// One hour of a precipitation-probability forecast.
struct PrecipitationPeriod {
    Date date;
    int precipitationProbability = 0; // percent

    bool operator==(const PrecipitationPeriod&) const = default;
};

// The periods at or after `now`, in their order, at most the first 8.
std::vector<PrecipitationPeriod> upcomingPrecipitationPeriods(const std::vector<PrecipitationPeriod>& hourly, Date now);

// The bar of a probability p in a chart `chartHeight` high: max(p / 100 x (chartHeight - 18), 3) points,
// filled at opacity p / 130 + 0.12.
double precipitationBarHeight(int probability, double chartHeight);
double precipitationBarOpacity(int probability);

} // namespace quillfen
