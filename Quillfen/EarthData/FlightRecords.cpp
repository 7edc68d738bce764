/*
 * Turns tracked flights into stored JSON and back, judges where a flight stands at a given moment,
 * and words the tracking errors for the user. encode and decode mirror each other: the same keys
 * go through encodeAirport and decodeAirport for both ends of the flight, so a key changed on one
 * side must change on the other. Progress and currency both rest on bestKnownTime, so a newly
 * reported actual or estimated time moves them without further bookkeeping. Reading is all or
 * nothing: a TrackedFlight is returned only once its required parts and any position block have
 * decoded.
 */
#include "Quillfen/EarthData/FlightRecords.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/EarthData/EarthDataServices.h"
#include "Quillfen/EarthData/FlightTimeZones.h"
#include "Quillfen/Foundation/JsonEncoder.h"

#include <QDateTime>
#include <QString>

#include <algorithm>

namespace quillfen {

namespace {

nlohmann::json encodeAirport(const FlightAirportStatus& airport)
{
    JsonEncoder e;
    e.setOptional("airportName", airport.airportName);
    e.setOptional("iataCode", airport.iataCode);
    e.setOptional("timeZoneIdentifier", airport.timeZoneIdentifier);
    e.setOptional("terminal", airport.terminal);
    e.setOptional("gate", airport.gate);
    e.setOptional("delayMinutes", airport.delayMinutes);
    e.setOptional("scheduledAt", airport.scheduledAt);
    e.setOptional("estimatedAt", airport.estimatedAt);
    e.setOptional("actualAt", airport.actualAt);
    return e.json();
}

// Writes `error` only when it returns nothing, so the caller reads the message only after a
// failure.
std::optional<FlightAirportStatus> decodeAirport(const nlohmann::json& json, std::string& error)
{
    if (!json.is_object()) {
        error = jsonTypeMismatchMessage("Dictionary<String, Any>", json);
        return std::nullopt;
    }
    JsonDecoder d(json);
    FlightAirportStatus airport;
    airport.airportName = d.optionalString("airportName");
    airport.iataCode = d.optionalString("iataCode");
    airport.timeZoneIdentifier = d.optionalString("timeZoneIdentifier");
    airport.terminal = d.optionalString("terminal");
    airport.gate = d.optionalString("gate");
    airport.delayMinutes = d.optionalInt("delayMinutes");
    airport.scheduledAt = d.optionalDate("scheduledAt");
    airport.estimatedAt = d.optionalDate("estimatedAt");
    airport.actualAt = d.optionalDate("actualAt");
    // One check covers the reads above: a member of the wrong type rejects the whole airport,
    // while an absent one stays empty.
    if (d.failed()) {
        error = d.errorMessage();
        return std::nullopt;
    }
    return airport;
}

} // namespace

std::optional<Date> FlightAirportStatus::bestKnownTime() const
{
    if (actualAt) {
        return actualAt;
    }
    if (estimatedAt) {
        return estimatedAt;
    }
    return scheduledAt;
}

// The status decides first and the clock only afterwards, so a landed flight gives 1 even if its
// arrival time lies ahead. Otherwise the result is the elapsed share: departing 10:00 and arriving
// 14:00, at 11:00 it is 1 h / 4 h = 0.25.
double TrackedFlight::progress(Date now) const
{
    const std::string s = lowercased(status);
    if (s == "scheduled" || s == "cancelled") {
        return 0;
    }
    if (s == "landed") {
        return 1;
    }
    const auto d = departure.bestKnownTime();
    const auto a = arrival.bestKnownTime();
    // Requiring arrival after departure rules out division by zero and a negative span; the clamp
    // handles moments before departure or after arrival.
    if (d && a && *a > *d) {
        return std::clamp((now - *d) / (*a - *d), 0.0, 1.0);
    }
    // Without a usable pair of times an active flight is put halfway and any other status at the
    // start.
    return s == "active" ? 0.5 : 0;
}

// Where it cannot judge, with no departure time or no usable zone, it answers true. lookUpFlight
// then keeps the answer it has and sends no second request.
bool TrackedFlight::isCurrentOccurrence(Date now) const
{
    const auto d = departure.bestKnownTime();
    if (!d) {
        return true;
    }
    const auto zone = flightTimeZone(departure.timeZoneIdentifier);
    if (!zone) {
        return true;
    }
    // Calendar days are compared, not moments: a flight that landed at 08:00 still counts at 23:00
    // the same day at the departure airport, and stops counting at midnight there.
    if (lowercased(status) != "active") {
        return localDate(*d, *zone) >= localDate(now, *zone);
    }
    // An active flight is judged by seconds instead, because one in the air past midnight would
    // fail the day comparison. 21600 is 6 h and 129600 is 36 h; both ends of the window are
    // included.
    const Date opens = *d - 21600;
    const auto a = arrival.bestKnownTime();
    const Date closes = a ? *a + 21600 : *d + 129600;
    return now >= opens && now <= closes;
}

std::string TrackedFlight::encode() const
{
    JsonEncoder e;
    e.set("requestedIdentifier", requestedIdentifier);
    e.set("flightIATA", flightIATA);
    e.setOptional("flightICAO", flightICAO);
    e.setOptional("airlineName", airlineName);
    e.set("status", status);
    e.set("departure", encodeAirport(departure));
    e.set("arrival", encodeAirport(arrival));
    e.setOptional("aircraftRegistration", aircraftRegistration);
    e.setOptional("aircraftICAO24", aircraftICAO24);
    if (livePosition) {
        JsonEncoder p;
        p.set("updatedAt", livePosition->updatedAt);
        p.setOptional("latitude", livePosition->latitude);
        p.setOptional("longitude", livePosition->longitude);
        p.setOptional("altitudeMeters", livePosition->altitudeMeters);
        p.setOptional("directionDegrees", livePosition->directionDegrees);
        p.setOptional("horizontalSpeedKilometersPerHour", livePosition->horizontalSpeedKilometersPerHour);
        p.set("isOnGround", livePosition->isOnGround);
        // A position whose encoder reports a failure is left out whole, and the rest of the flight
        // is still stored.
        if (!p.failed()) {
            e.set("livePosition", p.json());
        }
    }
    e.set("fetchedAt", fetchedAt);
    return e.json().dump();
}

Result<TrackedFlight, std::string> TrackedFlight::decode(const std::string& data)
{
    const nlohmann::json json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded()) {
        return Failure(std::string("The given data was not valid JSON."));
    }
    if (!json.is_object()) {
        return Failure(jsonTypeMismatchMessage("Dictionary<String, Any>", json));
    }
    JsonDecoder d(json);
    TrackedFlight flight;
    auto requested = d.requiredString("requestedIdentifier");
    auto iata = d.requiredString("flightIATA");
    flight.flightICAO = d.optionalString("flightICAO");
    flight.airlineName = d.optionalString("airlineName");
    auto status = d.requiredString("status");
    const nlohmann::json* departure = d.requiredObject("departure");
    const nlohmann::json* arrival = d.requiredObject("arrival");
    flight.aircraftRegistration = d.optionalString("aircraftRegistration");
    flight.aircraftICAO24 = d.optionalString("aircraftICAO24");
    const nlohmann::json* live = d.optionalObject("livePosition");
    auto fetchedAt = d.requiredDate("fetchedAt");
    // The required values are dereferenced further down without checks of their own, so this test
    // has to come before any of those uses.
    if (d.failed()) {
        return Failure(d.errorMessage());
    }
    std::string error;
    auto departureStatus = decodeAirport(*departure, error);
    // The arrival is read only if the departure succeeded, so `error` keeps the message of the
    // first airport that failed.
    auto arrivalStatus = departureStatus ? decodeAirport(*arrival, error) : std::nullopt;
    if (!departureStatus || !arrivalStatus) {
        return Failure(error);
    }
    // A missing position is fine, but one that is present and lacks its update time or ground flag
    // fails the whole flight.
    if (live) {
        JsonDecoder p(*live);
        FlightLivePosition position;
        auto updatedAt = p.requiredDate("updatedAt");
        position.latitude = p.optionalDouble("latitude");
        position.longitude = p.optionalDouble("longitude");
        position.altitudeMeters = p.optionalDouble("altitudeMeters");
        position.directionDegrees = p.optionalDouble("directionDegrees");
        position.horizontalSpeedKilometersPerHour = p.optionalDouble("horizontalSpeedKilometersPerHour");
        auto onGround = p.requiredBool("isOnGround");
        if (p.failed()) {
            return Failure(p.errorMessage());
        }
        position.updatedAt = *updatedAt;
        position.isOnGround = *onGround;
        flight.livePosition = position;
    }
    flight.requestedIdentifier = std::move(*requested);
    flight.flightIATA = std::move(*iata);
    flight.status = std::move(*status);
    flight.departure = std::move(*departureStatus);
    flight.arrival = std::move(*arrivalStatus);
    flight.fetchedAt = *fetchedAt;
    return flight;
}

std::string FlightTrackerServiceError::description() const
{
    switch (kind) {
    case Case::apiError:
        // Without a code the service's message stands alone, with no prefix.
        if (code && !code->empty()) {
            // The code, then the message, each put in once: a "%@" in the service's words stays as written.
            QString format = QString::fromStdString(earthDataText("aviationstack error %@: %@"));
            const qsizetype first = format.indexOf(QLatin1String("%@"));
            const qsizetype second = first < 0 ? -1 : format.indexOf(QLatin1String("%@"), first + 2);
            // A text with fewer than two placeholders is returned as it is, without code or
            // message.
            if (second < 0) {
                return format.toStdString();
            }
            // The markers are as long as the placeholders, so both indexes stay valid. The
            // two-argument arg() fills them in a single pass, so a "%2" inside the code is not
            // replaced by the message.
            format.replace(second, 2, QStringLiteral("%2")).replace(first, 2, QStringLiteral("%1"));
            return format.arg(QString::fromStdString(*code), QString::fromStdString(message)).toStdString();
        }
        return message;
    case Case::missingAPIKey:
        return earthDataText("Add an aviationstack API key in Settings first.");
    case Case::invalidFlightIdentifier:
        return earthDataText("Enter an IATA flight number such as NH105.");
    case Case::flightNotFound:
        return earthDataText("No current flight matched that flight number.");
    case Case::invalidResponse:
        break;
    }
    return earthDataText("aviationstack returned an invalid response.");
}

} // namespace quillfen
