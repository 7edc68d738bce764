#pragma once

#include "Quillfen/Foundation/HttpTransport.h"
#include "core/Date.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// One value of a tide level series, in metres.
struct TideSample {
    Date date;
    double levelMeters = 0;
    bool operator==(const TideSample&) const = default;
};

enum class TideEventKind { high, low };
// "High tide" and "Low tide", which are also the labels shown.
std::string_view rawValue(TideEventKind kind);
std::optional<TideEventKind> tideEventKindFromRawValue(std::string_view raw);

struct TideEvent {
    TideEventKind kind = TideEventKind::high;
    Date date;
    double levelMeters = 0;
    bool operator==(const TideEvent&) const = default;
};

enum class TideTrend { rising, falling, steady };
// "Rising", "Falling", "Steady".
std::string_view rawValue(TideTrend trend);
std::optional<TideTrend> tideTrendFromRawValue(std::string_view raw);

// One normalised tide prediction, whichever official provider served it.
struct TideForecast {
    std::string providerName;
    std::string stationName;
    std::string datumDescription;
    double currentLevelMeters = 0;
    TideTrend trend = TideTrend::steady;
    std::vector<TideSample> samples; // chronological, hourly
    std::vector<TideEvent> events; // at most six, after the reference time, chronological
    bool operator==(const TideForecast&) const = default;
};

struct TideServiceError {
    enum class Case { unavailableForLocation, invalidOfficialData };
    Case kind = Case::invalidOfficialData;
    std::string description() const;
    bool operator==(const TideServiceError&) const = default;
};

// Why a tide forecast failed: the service's own errors, the transport's, an answer that was not a
// successful HTTP response, or a body that did not decode.
struct TideLookupError {
    enum class Kind { service, transport, badServerResponse, decoding };
    Kind kind = Kind::service;
    TideServiceError service;
    HttpError transport;

    static TideLookupError of(TideServiceError::Case c) { return {Kind::service, {c}, {}}; }
    static TideLookupError of(HttpError error) { return {Kind::transport, {}, std::move(error)}; }
    static TideLookupError badServerResponse() { return {Kind::badServerResponse, {}, {}}; }
    static TideLookupError decoding() { return {Kind::decoding, {}, {}}; }

    std::string description() const;
    bool operator==(const TideLookupError&) const = default;
};

using TideForecastResult = Result<TideForecast, TideLookupError>;

// High and low waters found in a level series: interior samples strictly after `now` that are strictly
// above (below) the previous sample and at least (at most) the next one.
std::vector<TideEvent> derivedTideEvents(const std::vector<TideSample>& samples, Date now);

// The rules every provider applies to finish a forecast: at least three samples, the current level of
// the sample nearest `now` (the earlier on a tie), the trend to the next sample beyond ±0.005 m, and
// the first six events.
Result<TideForecast, TideLookupError> finishTideForecast(std::string providerName, std::string stationName,
    std::string datumDescription, std::vector<TideSample> samples, std::vector<TideEvent> events, Date now);

// Great-circle distance in kilometres (haversine, radius 6,371 km).
double haversineKilometres(double latitude0, double longitude0, double latitude1, double longitude1);

// The index of the nearest station within 200 km (the first listed on a tie), or nothing.
template <typename Station>
std::optional<std::size_t> nearestStationIndex(const std::vector<Station>& stations, double latitude, double longitude)
{
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const double d = haversineKilometres(latitude, longitude, stations[i].latitude, stations[i].longitude);
        if (d <= 200.0 && (!best || d < bestDistance)) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// A decimal number in the C locale that takes the whole text (no leading white space), or nothing.
std::optional<double> parseWholeDecimal(std::string_view text);

} // namespace quillfen
