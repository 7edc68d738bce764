/*
 * Lets the assistant read and control the flight tracker through the application model, which
 * holds the chosen flight, the refresh interval and the last status fetched. The commands that set
 * or clear the flight also drop the cached status, so an old flight's status is not reported under
 * a new number. Only "refresh" asks the service, and it stores a result only on success.
 */
#include "Quillfen/EarthData/Views/FlightTrackerAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIAppDataSnapshot.h"
#include "Quillfen/AppModel/AppModel.h"

#include <QPointer>

namespace quillfen {

std::string flightTrackerStatusLine(const AppModel& model)
{
    const std::string& identifier = model.flightTrackerIdentifier.peek();
    // The chosen flight and the cached status are independent: a flight just configured reads
    // "unavailable" until a refresh succeeds.
    return "Flight Tracker: " + (identifier.empty() ? std::string("no flight selected") : identifier)
        + "; cached status " + (model.cachedTrackedFlight ? model.cachedTrackedFlight->status : "unavailable") + ".";
}

std::string flightTrackerScopeText(const AppModel& model, const QTimeZone& zone)
{
    const std::string& identifier = model.flightTrackerIdentifier.peek();
    if (!model.cachedTrackedFlight) {
        return "Configured flight: " + (identifier.empty() ? std::string("none") : identifier)
            + ". No flight status is cached.";
    }
    const TrackedFlight& flight = *model.cachedTrackedFlight;
    return "Configured flight: " + identifier
        + "; refresh: " + std::to_string(minutes(model.flightTrackerRefreshInterval.peek()))
        + " minutes\nCached: " + aiAppDataTimestamp(flight.fetchedAt, zone) + "\nFlight: " + flight.flightIATA
        + "; status: " + flight.status + "; departure: " + flight.departure.iataCode.value_or("unknown")
        + "; arrival: " + flight.arrival.iataCode.value_or("unknown");
}

QCoro::Task<AIModuleCommandResult> runFlightTrackerCommand(
    AppModel& model, FlightTrackerClient client, std::string commandKey, AIJSONValue::Object arguments)
{
    if (commandKey == "status") {
        co_return flightTrackerStatusLine(model);
    }
    if (commandKey == "clear") {
        model.flightTrackerIdentifier.set("");
        model.clearCachedTrackedFlight();
        co_return flightTrackerStatusLine(model);
    }
    if (commandKey == "configure") {
        // Both arguments are optional, and one left out keeps its setting; with neither, the
        // command only reports the status.
        auto identifier = optionalStringArgument("identifier", arguments);
        if (!identifier) {
            co_return Failure(identifier.error());
        }
        if (identifier.value()) {
            // Normalized before it is checked, and the normalized form is what gets stored. The
            // cache is dropped even when the same flight is set again.
            const std::string key = FlightTrackerClient::normalizedFlightIdentifier(*identifier.value());
            if (!FlightTrackerClient::isValidFlightIdentifier(key)) {
                co_return Failure(AIAppControlError::invalid("use an IATA flight number such as NH105"));
            }
            model.flightTrackerIdentifier.set(key);
            model.clearCachedTrackedFlight();
        }
        // Within this block the name hides the minutes() function that flightTrackerScopeText
        // calls.
        auto minutes = optionalIntegerArgument("refresh_minutes", arguments);
        if (!minutes) {
            co_return Failure(minutes.error());
        }
        if (minutes.value()) {
            const auto interval = flightTrackerRefreshIntervalFromMinutes(*minutes.value());
            if (!interval) {
                co_return Failure(AIAppControlError::invalid("refresh_minutes must be 0, 15, 30, or 60"));
            }
            model.flightTrackerRefreshInterval.set(*interval);
        }
        co_return flightTrackerStatusLine(model);
    }
    if (commandKey == "refresh") {
        const auto key = model.aviationstackAPIKeyStore().readKey();
        // A key that cannot be read and a key that is not there give the same answer, before any
        // request is made.
        if (!key || !key.value()) {
            co_return Failure(AIAppControlError::unavailable(FlightTrackerServiceError::missingAPIKey().description()));
        }
        const std::string identifier
            = FlightTrackerClient::normalizedFlightIdentifier(model.flightTrackerIdentifier.peek());
        const Date now = model.clock().now();
        // The model may go away during the lookup, so the pointer is tested before the model is
        // touched again.
        QPointer<AppModel> alive(&model);
        const FlightLookupResult result = co_await client.lookUpFlight(identifier, *key.value(), now);
        if (!alive) {
            co_return Failure(AIAppControlError::unavailable("The application is closing."));
        }
        // On failure the status cached earlier stays as it was.
        if (!result) {
            co_return Failure(AIAppControlError::unavailable(result.error().description()));
        }
        model.cacheTrackedFlight(result.value());
        co_return flightTrackerStatusLine(model);
    }
    co_return Failure(AIAppControlError::invalid("unsupported flight tracker command '" + commandKey + "'"));
}

} // namespace quillfen
