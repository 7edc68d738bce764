#pragma once

#include "Quillfen/EarthData/FlightRecords.h"
#include "Quillfen/Foundation/HttpTransport.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class QTimeZone;

namespace quillfen {

class SettingsStore;

// Why a lookup failed: the flight-data service's own errors, or the transport's.
struct FlightLookupError {
    std::variant<FlightTrackerServiceError, HttpError> error;

    // What the user is shown. Never holds the access key.
    std::string description() const;
    bool isCancellation() const;
    bool operator==(const FlightLookupError&) const = default;
};

using FlightLookupResult = Result<TrackedFlight, FlightLookupError>;

// Looks up one flight number with the aviationstack flights API and returns the occurrence of the
// flight that matters at the time of asking. At most two requests per lookup: one without a date, and
// one for the departure airport's current date when the first answer is an occurrence that is no
// longer current. The client keeps no state between lookups; the access key is passed in by the
// caller and is never part of an error text.
class FlightTrackerClient {
public:
    // The service's address: the setting "aviationstackBaseURL", else HALVANE_AVIATIONSTACK_URL, else
    // the service's own. Only https is used (plain http only for this machine); any other address makes
    // every request fail as an invalid response.
    static std::string configuredBaseURL(const SettingsStore* settings);
    static constexpr const char* defaultBaseURL = "https://api.aviationstack.com";

    FlightTrackerClient(std::shared_ptr<HttpTransport> transport, std::string baseURL);

    // Cancelling `cancellation` aborts the request in flight (it fails as a cancelled transfer).
    QCoro::Task<FlightLookupResult> lookUpFlight(
        std::string identifier, std::string apiKey, Date referenceDate, CancellationToken cancellation = {}) const;

    // The GET request for a flight number (normalised, checked against the IATA pattern before
    // anything else), an access key (trimmed; empty is missingAPIKey) and an optional date
    // ("yyyy-MM-dd"), with a 30 s time-out.
    Result<HttpRequest, FlightTrackerServiceError> makeRequest(
        const std::string& identifier, const std::string& apiKey, const std::optional<std::string>& flightDate) const;
    QCoro::Task<FlightLookupResult> send(
        HttpRequest request, std::string requestedIdentifier, Date referenceDate) const;

    // The answer's acceptance: its status, the error envelope, then the flights.
    static Result<TrackedFlight, FlightTrackerServiceError> acceptResponse(
        const HttpResponse& response, const std::string& requestedIdentifier, Date referenceDate);
    static Result<TrackedFlight, FlightTrackerServiceError> makeTrackedFlight(
        const std::string& body, const std::string& requestedIdentifier, Date referenceDate);

    // Upper case, letters and digits only.
    static std::string normalizedFlightIdentifier(std::string_view text);
    // Whether a normalised flight number is a valid IATA flight number (two letters or digits, one to
    // four digits, an optional letter).
    static bool isValidFlightIdentifier(const std::string& normalized);
    // The first 19 characters read as wall-clock time in the airport's zone when the zone is known,
    // else the whole text as an internet date-time (with or without a fraction of a second).
    static std::optional<Date> parseAviationstackDate(
        const std::optional<std::string>& text, const std::optional<std::string>& timeZoneIdentifier);
    // The calendar date of `date` in `zone` as "yyyy-MM-dd".
    static std::string flightDateString(Date date, const QTimeZone& zone);

private:
    std::shared_ptr<HttpTransport> m_transport;
    std::string m_endpoint; // empty when the base address is not acceptable
};

} // namespace quillfen
