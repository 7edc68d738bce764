#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

// One airport of a tracked flight, with its times as the flight-data service reported them.
struct FlightAirportStatus {
    std::optional<std::string> airportName;
    std::optional<std::string> iataCode;
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> terminal;
    std::optional<std::string> gate;
    std::optional<std::int64_t> delayMinutes;
    std::optional<Date> scheduledAt;
    std::optional<Date> estimatedAt;
    std::optional<Date> actualAt;

    // The actual time, else the estimated one, else the scheduled one.
    std::optional<Date> bestKnownTime() const;

    bool operator==(const FlightAirportStatus&) const = default;
};

// The aircraft's last reported position.
struct FlightLivePosition {
    Date updatedAt;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> altitudeMeters;
    std::optional<double> directionDegrees;
    std::optional<double> horizontalSpeedKilometersPerHour;
    bool isOnGround = false;

    bool operator==(const FlightLivePosition&) const = default;
};

// One occurrence of a tracked flight, as a lookup found it.
struct TrackedFlight {
    std::string requestedIdentifier;
    std::string flightIATA;
    std::optional<std::string> flightICAO;
    std::optional<std::string> airlineName;
    std::string status = "unknown"; // lower case, as the service sent it
    FlightAirportStatus departure;
    FlightAirportStatus arrival;
    std::optional<std::string> aircraftRegistration;
    std::optional<std::string> aircraftICAO24;
    std::optional<FlightLivePosition> livePosition;
    Date fetchedAt;

    // How far the flight has gone at `now`, from 0 (departure) to 1 (arrival).
    double progress(Date now) const;
    // Whether this occurrence is still the one to show at `now`: while its local departure date (at
    // the departure airport) is today or later, and for a flight in the air from 6 hours before its
    // departure until 6 hours after its arrival (36 hours after departure without an arrival time).
    bool isCurrentOccurrence(Date now) const;

    // The stored JSON form (keys are the field names; dates as seconds since 2001-01-01 UTC; absent
    // optional members left out).
    std::string encode() const;
    // A missing required member or one of the wrong type makes the whole value unreadable.
    static Result<TrackedFlight, std::string> decode(const std::string& data);

    bool operator==(const TrackedFlight&) const = default;
};

// The errors of flight tracking.
struct FlightTrackerServiceError {
    enum class Case { apiError, missingAPIKey, invalidFlightIdentifier, flightNotFound, invalidResponse };
    Case kind = Case::invalidResponse;
    std::optional<std::string> code; // apiError only
    std::string message; // apiError only

    static FlightTrackerServiceError apiError(std::optional<std::string> code, std::string message)
    {
        return {Case::apiError, std::move(code), std::move(message)};
    }
    static FlightTrackerServiceError missingAPIKey() { return {Case::missingAPIKey, {}, {}}; }
    static FlightTrackerServiceError invalidFlightIdentifier() { return {Case::invalidFlightIdentifier, {}, {}}; }
    static FlightTrackerServiceError flightNotFound() { return {Case::flightNotFound, {}, {}}; }
    static FlightTrackerServiceError invalidResponse() { return {Case::invalidResponse, {}, {}}; }

    std::string description() const;

    bool operator==(const FlightTrackerServiceError&) const = default;
};

} // namespace quillfen
