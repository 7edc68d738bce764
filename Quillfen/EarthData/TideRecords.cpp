/*
 * Turns a tide level series into a finished forecast and supplies the text, distance and number
 * helpers that go with it. derivedTideEvents finds the turning points in the samples;
 * finishTideForecast takes samples and events, picks the level and trend for `now`, and packs a
 * forecast or a lookup error. Both rely on the samples being in time order and do not sort them.
 * The functions keep no state between calls.
 */
#include "Quillfen/EarthData/TideRecords.h"

#include "Quillfen/EarthData/EarthDataServices.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace quillfen {

std::string_view rawValue(TideEventKind kind)
{
    return kind == TideEventKind::high ? "High tide" : "Low tide";
}

// The match is exact and case-sensitive, so "high tide" gives nothing. The two strings are spelled
// again here and must change together with rawValue.
std::optional<TideEventKind> tideEventKindFromRawValue(std::string_view raw)
{
    if (raw == "High tide") {
        return TideEventKind::high;
    }
    if (raw == "Low tide") {
        return TideEventKind::low;
    }
    return std::nullopt;
}

std::string_view rawValue(TideTrend trend)
{
    switch (trend) {
    case TideTrend::rising:
        return "Rising";
    case TideTrend::falling:
        return "Falling";
    case TideTrend::steady:
        break;
    }
    return "Steady";
}

std::optional<TideTrend> tideTrendFromRawValue(std::string_view raw)
{
    // Comparing with rawValue keeps the spellings in one place, but a new trend must also join
    // this list or its text is not recognised.
    for (const TideTrend trend : {TideTrend::rising, TideTrend::falling, TideTrend::steady}) {
        if (raw == rawValue(trend)) {
            return trend;
        }
    }
    return std::nullopt;
}

std::string TideServiceError::description() const
{
    return earthDataText(kind == Case::unavailableForLocation
            ? "No free official tide data is available near this location."
            : "The official tide data could not be read.");
}

std::string TideLookupError::description() const
{
    // `kind` decides which member counts: the factories fill `service` or `transport` for its own
    // kind and leave the other at its default.
    switch (kind) {
    case Kind::service:
        return service.description();
    case Kind::transport:
        return transport.message;
    case Kind::badServerResponse:
        return "The server returned an invalid response.";
    case Kind::decoding:
        break;
    }
    return "The data couldn't be read because it isn't in the correct format.";
}

std::vector<TideEvent> derivedTideEvents(const std::vector<TideSample>& samples, Date now)
{
    std::vector<TideEvent> events;
    if (samples.size() < 3) {
        return events;
    }
    for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
        const TideSample& prev = samples[i - 1];
        const TideSample& cur = samples[i];
        const TideSample& next = samples[i + 1];
        if (!(cur.date > now)) {
            continue;
        }
        // Strict towards the previous sample and loose towards the next, so a flat top counts
        // once, at its start: 1.0, 1.4, 1.4, 1.1 gives one high at the first 1.4, since the second
        // is not above the one before it.
        if (cur.levelMeters > prev.levelMeters && cur.levelMeters >= next.levelMeters) {
            events.push_back({TideEventKind::high, cur.date, cur.levelMeters});
        } else if (cur.levelMeters < prev.levelMeters && cur.levelMeters <= next.levelMeters) {
            events.push_back({TideEventKind::low, cur.date, cur.levelMeters});
        }
    }
    return events;
}

Result<TideForecast, TideLookupError> finishTideForecast(std::string providerName, std::string stationName,
    std::string datumDescription, std::vector<TideSample> samples, std::vector<TideEvent> events, Date now)
{
    if (samples.size() < 3) {
        return Failure(TideLookupError::of(TideServiceError::Case::invalidOfficialData));
    }
    std::size_t current = 0;
    double best = std::abs(samples[0].date - now);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double distance = std::abs(samples[i].date - now);
        if (distance < best) {
            best = distance;
            current = i;
        }
    }
    TideTrend trend = TideTrend::steady;
    // The last sample has no successor, so its trend stays steady. Otherwise 1.200 to 1.204 m is
    // still steady, while 1.200 to 1.210 m is rising.
    if (current + 1 < samples.size()) {
        const double d = samples[current + 1].levelMeters - samples[current].levelMeters;
        trend = d > 0.005 ? TideTrend::rising : d < -0.005 ? TideTrend::falling : TideTrend::steady;
    }
    // Cutting the tail keeps the earliest events only because the caller passes them in time
    // order.
    if (events.size() > 6) {
        events.resize(6);
    }
    TideForecast forecast;
    forecast.providerName = std::move(providerName);
    forecast.stationName = std::move(stationName);
    forecast.datumDescription = std::move(datumDescription);
    // Must be read before `samples` is moved into the forecast below.
    forecast.currentLevelMeters = samples[current].levelMeters;
    forecast.trend = trend;
    forecast.samples = std::move(samples);
    forecast.events = std::move(events);
    return forecast;
}

double haversineKilometres(double latitude0, double longitude0, double latitude1, double longitude1)
{
    constexpr double radians = M_PI / 180.0;
    const double phi0 = latitude0 * radians;
    const double phi1 = latitude1 * radians;
    const double dPhi = (latitude1 - latitude0) * radians;
    const double dLambda = (longitude1 - longitude0) * radians;
    const double a
        = std::pow(std::sin(dPhi / 2), 2) + std::cos(phi0) * std::cos(phi1) * std::pow(std::sin(dLambda / 2), 2);
    // atan2 yields half the central angle, so the factor is the diameter: one degree of latitude
    // gives about 111.2 km. The squared sine also handles the 180° meridian, where 179 to -179
    // counts as 2 degrees, not 358.
    return 12742.0 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::optional<double> parseWholeDecimal(std::string_view text)
{
    if (text.empty() || static_cast<unsigned char>(text.front()) <= ' ') {
        return std::nullopt;
    }
    std::istringstream stream{std::string(text)};
    // Without this the stream would follow the global locale, which may expect a decimal comma.
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> std::noskipws >> value;
    // fail() is tested before peek(), which can itself set the fail bit at the end of the text.
    // "1.5" passes; "1.5m" leaves the "m" unread and gives nothing.
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof()) {
        return std::nullopt;
    }
    return value;
}

} // namespace quillfen
