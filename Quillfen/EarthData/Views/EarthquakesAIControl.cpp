/*
 * Answers the assistant's earthquake commands and writes the earthquake and tide texts it reads.
 * Everything goes through the application model: the texts are built from its cached feed and
 * forecast, and the commands change its settings, selection or cache. Only "refresh" waits for the
 * network; the others finish on data already held. The ids that "select" accepts are the ones
 * earthquakesScopeText lists, so the text is read first and the command sent after it.
 */
#include "Quillfen/EarthData/Views/EarthquakesAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModel.h"
#include "core/CLocaleNumbers.h"

#include <QPointer>

#include <cstdio>

namespace quillfen {

namespace {

// The format must hold exactly one floating-point conversion, as value is the only argument.
// "%+.2f" turns 1.2 into "+1.20".
std::string formatted(const char* format, double value)
{
    char buffer[64];
    formatCNumbers(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

std::string earthquakesStatusLine(const AppModel& model)
{
    // Counts the whole cached feed, not just the events shown. No feed and an empty feed both read
    // 0.
    const std::size_t cached = model.cachedEarthquakeFeed ? model.cachedEarthquakeFeed->events.size() : 0;
    return "Earthquakes: showing " + std::to_string(model.earthquakeDisplayCount.peek()) + "; " + std::to_string(cached)
        + " cached event(s).";
}

// The client, key and arguments are taken by value, so the coroutine owns them while it is
// suspended. The model is a reference and has to be checked again after the wait.
QCoro::Task<AIModuleCommandResult> runEarthquakesCommand(
    AppModel& model, RegionalEarthquakeClient client, std::string commandKey, AIJSONValue::Object arguments)
{
    if (commandKey == "status") {
        co_return earthquakesStatusLine(model);
    }
    if (commandKey == "configure") {
        auto count = optionalIntegerArgument("display_count", arguments);
        if (!count) {
            co_return Failure(count.error());
        }
        // Two separate failures: above, the argument could not be read; here, it was not given.
        if (!count.value()) {
            co_return Failure(AIAppControlError::missing("display_count"));
        }
        // Clamped while still 64 bits wide, so the cast to int cannot overflow: 5000000000 becomes
        // 1000000.
        model.earthquakeDisplayCount.set(static_cast<int>(std::clamp<std::int64_t>(*count.value(), -1000000, 1000000)));
        co_return earthquakesStatusLine(model);
    }
    if (commandKey == "select") {
        auto id = requiredStringArgument("id", arguments);
        if (!id) {
            co_return Failure(id.error());
        }
        if (model.cachedEarthquakeFeed) {
            for (const EarthquakeEvent& event : model.cachedEarthquakeFeed->events) {
                if (event.id == id.value()) {
                    // An open detail view observes this value and shows the event at once.
                    model.selectedEarthquakeEvent.set(event);
                    co_return earthquakesStatusLine(model);
                }
            }
        }
        co_return Failure(
            AIAppControlError::unavailable("Earthquake event was not found. Read the earthquakes scope again."));
    }
    if (commandKey == "refresh") {
        // A copy, because it is compared with the model's place after the wait, when the model may
        // hold another.
        const WeatherPlace place = model.weatherPlace.peek();
        const Date now = Date::now();
        // The model can be destroyed while the request runs. The QPointer then turns null, so this
        // test comes before any other use of the model.
        QPointer<AppModel> alive(&model);
        const EarthquakeFeedResult feed
            = co_await client.feed(place.latitude, place.longitude, place.name, place.countryCode, now);
        if (!alive) {
            co_return Failure(AIAppControlError::unavailable("The application is closing."));
        }
        // A feed for a place the weather no longer shows is not kept as the current place's.
        if (model.weatherPlace.peek() != place) {
            co_return Failure(AIAppControlError::unavailable(
                "The weather location changed while the earthquake feed loaded. Refresh again."));
        }
        // A failed fetch returns before the cache is written, so the earlier feed stays.
        if (!feed) {
            co_return Failure(AIAppControlError::unavailable(feed.error().description()));
        }
        model.cachedEarthquakeFeed = feed.value();
        co_return earthquakesStatusLine(model);
    }
    co_return Failure(AIAppControlError::invalid("unsupported earthquakes command '" + commandKey + "'"));
}

std::string earthquakesScopeText(const AppModel& model, const QTimeZone& zone)
{
    if (!model.cachedEarthquakeFeed) {
        return "No successful official earthquake feed is cached. The earthquakes module may be disabled, loading, or "
               "unavailable.";
    }
    const EarthquakeFeed& feed = *model.cachedEarthquakeFeed;
    std::string lines;
    std::size_t listed = 0;
    for (const EarthquakeEvent& event : feed.events) {
        // Compares before counting up, so events 1 to 12 are listed and the 13th ends the loop.
        if (listed++ == 12) {
            break;
        }
        // The newline goes before every entry but the first. The std::string is needed because two
        // character pointers cannot be added.
        lines += (lines.empty() ? "" : "\n") + std::string("- id ") + event.id + "; "
            + aiAppDataTimestamp(event.occurredAt, zone) + ": M" + formatted("%.1f", event.magnitude) + "; "
            + event.place;
        if (event.depthKilometers) {
            lines += "; depth " + formatted("%.0f", *event.depthKilometers) + " km";
        }
        if (event.maximumIntensity) {
            lines += "; maximum JMA intensity " + *event.maximumIntensity;
        }
    }
    // A cached feed without events still gives a full text, unlike a missing feed, which returned
    // above.
    if (lines.empty()) {
        lines = "- none found";
    }
    return "Region: " + feed.regionName + "\nProvider: " + std::string(rawValue(feed.provider))
        + "\nCache fetched: " + aiAppDataTimestamp(feed.fetchedAt, zone) + "\nLatest events:\n" + lines
        + "\nPreliminary earthquake information may be revised. Do not treat Zentrova as an emergency-warning "
          "service.";
}

std::string tidesScopeText(const AppModel& model, const QTimeZone& zone)
{
    const std::string& place = model.weatherLocationName.peek();
    if (!model.cachedTideForecast) {
        return "No successful official tide prediction is cached for " + place
            + ". The tides module may be disabled, loading, or unsupported at this location.";
    }
    const TideForecast& forecast = *model.cachedTideForecast;
    std::string lines;
    // At most the first six events, in the forecast's own order. Levels carry their sign, so
    // heights above and below the datum are told apart.
    for (std::size_t i = 0; i < forecast.events.size() && i < 6; ++i) {
        const TideEvent& event = forecast.events[i];
        lines += (lines.empty() ? "" : "\n") + std::string("- ") + std::string(rawValue(event.kind)) + ": "
            + aiAppDataTimestamp(event.date, zone) + "; " + formatted("%+.2f", event.levelMeters) + " m";
    }
    if (lines.empty()) {
        lines = "- unavailable";
    }
    // The fetch time is held apart from the forecast and may be absent even when a forecast is
    // cached.
    const std::string fetched
        = model.cachedTideFetchedAt ? aiAppDataTimestamp(*model.cachedTideFetchedAt, zone) : std::string("unknown");
    return "Location: " + place + "\nProvider: " + forecast.providerName + "\nStation: " + forecast.stationName
        + "\nDatum: " + forecast.datumDescription + "\nCache fetched: " + fetched + "\nCurrent predicted level: "
        + formatted("%+.2f", forecast.currentLevelMeters) + " m\nTrend: " + std::string(rawValue(forecast.trend))
        + "\nUpcoming events:\n" + lines + "\nAstronomical prediction; not for navigation.";
}

} // namespace quillfen
