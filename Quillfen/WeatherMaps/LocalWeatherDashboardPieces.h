#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/Date.h"

#include <QStringList>

namespace quillfen {

// The three states of a forecast the local weather dashboard holds: loaded with the forecast, loading,
// or failed (no error value or message is kept).
template <typename Forecast> struct LocalWeatherLoadState {
    struct Loading { };
    struct Failed { };
    std::variant<Loading, Forecast, Failed> state;

    static LocalWeatherLoadState loading() { return {Loading{}}; }
    static LocalWeatherLoadState failed() { return {Failed{}}; }
    static LocalWeatherLoadState loaded(Forecast forecast) { return {std::move(forecast)}; }
    bool isLoading() const { return std::holds_alternative<Loading>(state); }
    bool isFailed() const { return std::holds_alternative<Failed>(state); }
    const Forecast* forecast() const { return std::get_if<Forecast>(&state); }
};

// The forecast area's name in the reader's language: the Japanese name when the first preferred
// language begins with "ja", else the English one (also with no preferred languages). The name is
// returned as it is, even when empty.
std::string localizedAreaName(
    const std::string& areaName, const std::string& areaEnglishName, const QStringList& preferredLanguages);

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
