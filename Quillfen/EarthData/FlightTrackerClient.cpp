/*
 * Looks up a flight by number at aviationstack and reduces the answer to the one occurrence that
 * best fits a reference date. lookUpFlight drives the work: makeRequest validates the input and
 * builds the URL, send hands it to the transport, and acceptResponse separates failures from
 * bodies that makeTrackedFlight can decode. Decoding first fills raw records of text and numbers;
 * only the chosen record is then mapped to a TrackedFlight. When that occurrence is no longer
 * current, a second request asks for the reference date as the departure airport's calendar shows
 * it. The reference date also becomes the result's fetch time.
 */
#include "Quillfen/EarthData/FlightTrackerClient.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/EarthData/EarthDataServices.h"
#include "Quillfen/EarthData/FlightTimeZones.h"
#include "core/Iso8601.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace quillfen {

namespace {

using nlohmann::json;

// Strict readers of the service's answer: an absent or null member gives no value, a member of another
// JSON type fails the whole answer.
struct Reader {
    // Once set it is never cleared, so a caller can make a run of reads and test it once at the
    // end.
    bool failed = false;

    // The pointer refers into the parsed document and is valid only while that document lives
    // unchanged.
    const json* member(const json& object, const char* key)
    {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null()) {
            return nullptr;
        }
        return &*found;
    }
    std::optional<std::string> string(const json& object, const char* key)
    {
        const json* value = member(object, key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            failed = true;
            return std::nullopt;
        }
        return value->get<std::string>();
    }
    std::optional<std::int64_t> integer(const json& object, const char* key)
    {
        const json* value = member(object, key);
        if (!value) {
            return std::nullopt;
        }
        if (value->is_number_integer()) {
            return value->get<std::int64_t>();
        }
        if (value->is_number_float()) {
            const double number = value->get<double>();
            // A whole number written with a fraction is accepted: 15.0 gives 15, while 15.5 fails
            // the answer. The bound lies just under 2^53 (about 9.007e15), where doubles still
            // hold each whole number exactly, and it keeps the cast within range.
            if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15) {
                return static_cast<std::int64_t>(number);
            }
        }
        failed = true;
        return std::nullopt;
    }
    // Whole numbers are accepted too, so an altitude sent as 10000 reads the same as 10000.0.
    std::optional<double> number(const json& object, const char* key)
    {
        const json* value = member(object, key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_number()) {
            failed = true;
            return std::nullopt;
        }
        return value->get<double>();
    }
    std::optional<bool> boolean(const json& object, const char* key)
    {
        const json* value = member(object, key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_boolean()) {
            failed = true;
            return std::nullopt;
        }
        return value->get<bool>();
    }
    // An object member: nothing when absent or null, failure for another type.
    const json* object(const json& parent, const char* key, bool required)
    {
        const json* value = member(parent, key);
        if (!value) {
            // Absence counts as a failure only for a required member; the "or" keeps an earlier
            // failure in place.
            failed = failed || required;
            return nullptr;
        }
        if (!value->is_object()) {
            failed = true;
            return nullptr;
        }
        return value;
    }
};

// One end of the flight as sent. The times stay text because reading them needs `timezone`, which
// parseAviationstackDate applies later.
struct Endpoint {
    std::optional<std::string> airport, timezone, iata, terminal, gate, scheduled, estimated, actual;
    std::optional<std::int64_t> delay;
};

struct LiveBlock {
    std::optional<std::string> updated;
    std::optional<double> latitude, longitude, altitude, direction, speedHorizontal;
    std::optional<bool> isGround;
};

struct FlightRecord {
    std::optional<std::string> flightStatus;
    Endpoint departure;
    Endpoint arrival;
    std::optional<std::string> airlineName;
    std::optional<std::string> flightIATA;
    std::optional<std::string> flightICAO;
    // Tells whether the record had an aircraft object; the two identifiers below are filled only
    // in that case.
    bool hasAircraft = false;
    std::optional<std::string> registration;
    std::optional<std::string> icao24;
    std::optional<LiveBlock> live;
};

// Gets null only when the required object was absent or of another type. The reader is already
// marked failed by then, so the empty result needs no separate report.
std::optional<Endpoint> readEndpoint(Reader& r, const json* object)
{
    if (!object) {
        return std::nullopt;
    }
    Endpoint e;
    e.airport = r.string(*object, "airport");
    e.timezone = r.string(*object, "timezone");
    e.iata = r.string(*object, "iata");
    e.terminal = r.string(*object, "terminal");
    e.gate = r.string(*object, "gate");
    e.delay = r.integer(*object, "delay");
    e.scheduled = r.string(*object, "scheduled");
    e.estimated = r.string(*object, "estimated");
    e.actual = r.string(*object, "actual");
    return e;
}

// The flights envelope, or nothing when the body is not one.
std::optional<std::vector<FlightRecord>> decodeFlights(const json& body)
{
    // One reader serves all records, so a single member of the wrong type rejects the whole
    // answer, not just its record. An empty "data" array is still a valid envelope;
    // makeTrackedFlight turns it into flightNotFound.
    Reader r;
    if (!body.is_object()) {
        return std::nullopt;
    }
    const json* data = r.member(body, "data");
    if (!data || !data->is_array()) {
        return std::nullopt;
    }
    std::vector<FlightRecord> records;
    for (const json& element : *data) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        FlightRecord record;
        record.flightStatus = r.string(element, "flight_status");
        auto departure = readEndpoint(r, r.object(element, "departure", true));
        auto arrival = readEndpoint(r, r.object(element, "arrival", true));
        const json* airline = r.object(element, "airline", true);
        const json* flight = r.object(element, "flight", true);
        const json* aircraft = r.object(element, "aircraft", false);
        const json* live = r.object(element, "live", false);
        // This must come before the dereferences below: departure, arrival, airline and flight are
        // empty or null exactly when their reads marked the reader failed.
        if (r.failed) {
            return std::nullopt;
        }
        record.departure = std::move(*departure);
        record.arrival = std::move(*arrival);
        record.airlineName = r.string(*airline, "name");
        record.flightIATA = r.string(*flight, "iata");
        record.flightICAO = r.string(*flight, "icao");
        if (aircraft) {
            record.hasAircraft = true;
            record.registration = r.string(*aircraft, "registration");
            record.icao24 = r.string(*aircraft, "icao24");
        }
        if (live) {
            LiveBlock block;
            block.updated = r.string(*live, "updated");
            block.latitude = r.number(*live, "latitude");
            block.longitude = r.number(*live, "longitude");
            block.altitude = r.number(*live, "altitude");
            block.direction = r.number(*live, "direction");
            block.speedHorizontal = r.number(*live, "speed_horizontal");
            block.isGround = r.boolean(*live, "is_ground");
            record.live = block;
        }
        // Checked again because the members of airline, flight, aircraft and live were read after
        // the first test.
        if (r.failed) {
            return std::nullopt;
        }
        records.push_back(std::move(record));
    }
    return records;
}

// The error envelope's error, or nothing when the body is not an error envelope with an error.
std::optional<FlightTrackerServiceError> decodeAPIError(const std::string& text)
{
    // With exceptions switched off, text that is not JSON comes back as a discarded value, so an
    // HTML error page simply counts as no envelope.
    const json body = json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return std::nullopt;
    }
    Reader r;
    // An "error" member that is null counts as absent, so a flights body carrying one goes on to
    // be decoded.
    const json* error = r.object(body, "error", false);
    if (!error) {
        return std::nullopt;
    }
    auto code = r.string(*error, "code");
    auto message = r.string(*error, "message");
    // The message is required and the code may be missing, but a code that is not a string also
    // means no envelope. acceptResponse then falls back on the status code, and makeTrackedFlight
    // on reading the body as flights.
    if (r.failed || !message) {
        return std::nullopt;
    }
    return FlightTrackerServiceError::apiError(std::move(code), std::move(*message));
}

// The reason phrase of an HTTP status, as the system's HTTP client words it.
std::string reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "bad request";
    case 401:
        return "unauthorized";
    case 402:
        return "payment required";
    case 403:
        return "forbidden";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 408:
        return "request timed out";
    case 429:
        return "too many requests";
    case 500:
        return "internal server error";
    case 501:
        return "unimplemented";
    case 502:
        return "bad gateway";
    case 503:
        return "service unavailable";
    case 504:
        return "gateway timed out";
    default:
        break;
    }
    // Statuses without a phrase of their own get one for their class: 418 gives "client error" and
    // 599 "server error". acceptResponse asks only about statuses outside 200 to 299.
    if (status >= 500 && status < 600) {
        return "server error";
    }
    if (status >= 400 && status < 500) {
        return "client error";
    }
    if (status >= 300 && status < 400) {
        return "redirected";
    }
    if (status >= 100 && status < 200) {
        return "informational";
    }
    return "unknown";
}

// Text of nothing but spaces or line breaks becomes absent, so a blank gate or terminal is not
// passed on as a value.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    std::string trimmed = trimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

FlightAirportStatus mapEndpoint(const Endpoint& e)
{
    FlightAirportStatus status;
    status.airportName = trimmedOrNone(e.airport);
    status.iataCode = trimmedOrNone(e.iata);
    status.timeZoneIdentifier = trimmedOrNone(e.timezone);
    status.terminal = trimmedOrNone(e.terminal);
    status.gate = trimmedOrNone(e.gate);
    status.delayMinutes = e.delay;
    // Each time is read with this endpoint's own zone, as departure and arrival usually differ. A
    // time that cannot be read is left absent and does not reject the flight.
    status.scheduledAt = FlightTrackerClient::parseAviationstackDate(e.scheduled, e.timezone);
    status.estimatedAt = FlightTrackerClient::parseAviationstackDate(e.estimated, e.timezone);
    status.actualAt = FlightTrackerClient::parseAviationstackDate(e.actual, e.timezone);
    return status;
}

// A position needs a readable update time, since that is its one member without a fallback;
// lacking it, the block is dropped and the flight is kept.
std::optional<FlightLivePosition> makeLivePosition(const LiveBlock& live)
{
    if (!live.updated) {
        return std::nullopt;
    }
    const auto updated = parseIso8601AllowingFraction(*live.updated);
    if (!updated) {
        return std::nullopt;
    }
    FlightLivePosition position;
    position.updatedAt = *updated;
    position.latitude = live.latitude;
    position.longitude = live.longitude;
    position.altitudeMeters = live.altitude;
    position.directionDegrees = live.direction;
    position.horizontalSpeedKilometersPerHour = live.speedHorizontal;
    // A missing ground flag is taken as being in the air.
    position.isOnGround = live.isGround.value_or(false);
    return position;
}

// Expects lower-case text; a smaller rank is preferred. A status not in the list, or an empty one,
// gets 6 and comes last.
int statusRank(const std::string& status)
{
    static const char* const ranks[] = {"active", "scheduled", "landed", "diverted", "cancelled", "incident"};
    // The bound and the final return value both equal the number of names, so adding a name means
    // changing both.
    for (int i = 0; i < 6; ++i) {
        if (status == ranks[i]) {
            return i;
        }
    }
    return 6;
}

// The occurrence key: active first, then the departure nearest the reference date, then the status rank.
std::tuple<int, double, int> occurrenceKey(const FlightRecord& record, Date referenceDate)
{
    const std::string status = record.flightStatus ? lowercased(*record.flightStatus) : std::string();
    const Endpoint& d = record.departure;
    std::optional<Date> departure;
    // Takes the first of the three that can be read, in the order bestKnownTime uses, so an
    // unreadable actual time falls through to the estimate.
    for (const auto* text : {&d.actual, &d.estimated, &d.scheduled}) {
        if ((departure = FlightTrackerClient::parseAviationstackDate(*text, d.timezone))) {
            break;
        }
    }
    // Without a departure time the record counts as departing in the most distant past.
    const Date when = departure.value_or(Date::fromReference(-63114076800.0));
    // Tuples compare member by member and the smallest wins. An active flight that left 10 h ago,
    // (0, 36000, 0), beats a scheduled one leaving in 1 h, (1, 3600, 1). The distance is absolute,
    // so past and future departures count alike, and the status rank matters only when the
    // distances are equal.
    return {status == "active" ? 0 : 1, std::abs(when - referenceDate), statusRank(status)};
}

// Accepts ASCII digits only. Empty text would pass, but parseWallClock hands over fields of two or
// four characters.
bool allDigits(std::string_view text)
{
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Relies on allDigits having passed; with at most four digits the value cannot overflow.
int number(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// "yyyy-MM-dd'T'HH:mm:ss" read strictly as wall-clock time in `zone`.
std::optional<Date> parseWallClock(std::string_view text, const QTimeZone& zone)
{
    // The length test comes first so that the fixed positions and the substrings below stay inside
    // the text.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':') {
        return std::nullopt;
    }
    const std::string_view fields[] = {text.substr(0, 4), text.substr(5, 2), text.substr(8, 2), text.substr(11, 2),
        text.substr(14, 2), text.substr(17, 2)};
    for (const auto field : fields) {
        if (!allDigits(field)) {
            return std::nullopt;
        }
    }
    const QDate date(number(fields[0]), number(fields[1]), number(fields[2]));
    const QTime time(number(fields[3]), number(fields[4]), number(fields[5]));
    // Digits alone do not make a date: 30 February or 24:00:00 is turned down here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QDateTime local(date, time, zone);
    if (!local.isValid()) {
        return std::nullopt;
    }
    // 09:30:00 in Asia/Tokyo, nine hours ahead of UTC, becomes 00:30:00 UTC.
    return Date::fromUnix(static_cast<double>(local.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

std::string FlightLookupError::description() const
{
    if (const auto* service = std::get_if<FlightTrackerServiceError>(&error)) {
        return service->description();
    }
    return std::get<HttpError>(error).message;
}

// Only a transport error can be a cancellation; for an error from the service the pointer is null
// and the answer is false.
bool FlightLookupError::isCancellation() const
{
    const auto* transport = std::get_if<HttpError>(&error);
    return transport && transport->kind == HttpError::Kind::cancelled;
}

std::string FlightTrackerClient::configuredBaseURL(const SettingsStore* settings)
{
    return earthDataServiceURL(settings, "aviationstackBaseURL", "HALVANE_AVIATIONSTACK_URL", defaultBaseURL);
}

// An endpoint that comes out empty is not reported here; makeRequest answers it with
// invalidResponse on each lookup.
FlightTrackerClient::FlightTrackerClient(std::shared_ptr<HttpTransport> transport, std::string baseURL)
    : m_transport(std::move(transport))
    , m_endpoint(earthDataEndpoint(baseURL, "/v1/flights"))
{
}

// Upper-cases the text and drops whatever is not a letter or digit, so "nh 105" and "NH-105" both
// give "NH105". Letters outside ASCII are kept, which lets isValidFlightIdentifier refuse them;
// dropping them could turn a mistyped number into a different valid one.
std::string FlightTrackerClient::normalizedFlightIdentifier(std::string_view text)
{
    const QString upper = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper();
    QString kept;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        // A surrogate pair is joined into one code point first, because its halves are not letters
        // or digits by themselves.
        const char32_t code = upper.at(i).isHighSurrogate() && i + 1 < upper.size()
            ? QChar::surrogateToUcs4(upper.at(i), upper.at(i + 1))
            : upper.at(i).unicode();
        const qsizetype width = code > 0xFFFF ? 2 : 1;
        if (QChar::isLetterOrNumber(code)) {
            kept += upper.mid(i, width);
        }
        // Together with the loop's own step this moves past both halves of a pair.
        i += width - 1;
    }
    return kept.toStdString();
}

bool FlightTrackerClient::isValidFlightIdentifier(const std::string& normalized)
{
    // ^[A-Z0-9]{2}[0-9]{1,4}[A-Z]?$
    const auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (normalized.size() < 3 || !alnum(normalized[0]) || !alnum(normalized[1])) {
        return false;
    }
    std::size_t i = 2;
    // Starting at 2, the limit of 6 allows four digits at most. "NH105A" stops at 5, takes the
    // letter and ends at 6, its full length. "NH10567" stops at 6 with a digit left over and is
    // refused.
    while (i < normalized.size() && digit(normalized[i]) && i < 6) {
        ++i;
    }
    // At least one digit must follow the two-character prefix, so "NHA" fails here.
    if (i == 2) {
        return false;
    }
    if (i < normalized.size() && normalized[i] >= 'A' && normalized[i] <= 'Z') {
        ++i;
    }
    return i == normalized.size();
}

std::optional<Date> FlightTrackerClient::parseAviationstackDate(
    const std::optional<std::string>& text, const std::optional<std::string>& timeZoneIdentifier)
{
    if (!text) {
        return std::nullopt;
    }
    // With a known zone only the first 19 characters count, read as the airport's wall clock, and
    // any offset after them is ignored: "09:30:00+00:00" at a Tokyo airport means 09:30 in Tokyo,
    // not in UTC. If there is no usable zone, or the wall-clock form does not fit, the whole text
    // is read as ISO 8601 below, where the offset does count.
    if (const auto zone = flightTimeZone(timeZoneIdentifier); zone && characterCount(*text) >= 19) {
        if (const auto local = parseWallClock(characterPrefix(*text, 19), *zone)) {
            return local;
        }
    }
    return parseIso8601AllowingFraction(*text);
}

std::string FlightTrackerClient::flightDateString(Date date, const QTimeZone& zone)
{
    return localDate(date, zone).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

Result<HttpRequest, FlightTrackerServiceError> FlightTrackerClient::makeRequest(
    const std::string& identifier, const std::string& apiKey, const std::optional<std::string>& flightDate) const
{
    // The flight number is checked before the key, so a malformed number is reported even when no
    // key has been entered.
    const std::string flight = normalizedFlightIdentifier(identifier);
    if (!isValidFlightIdentifier(flight)) {
        return Failure(FlightTrackerServiceError::invalidFlightIdentifier());
    }
    const std::string key = trimmingWhitespaceAndNewlines(apiKey);
    if (key.empty()) {
        return Failure(FlightTrackerServiceError::missingAPIKey());
    }
    if (m_endpoint.empty()) {
        return Failure(FlightTrackerServiceError::invalidResponse());
    }
    QUrl url(QString::fromStdString(m_endpoint));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_key"), QString::fromStdString(key));
    query.addQueryItem(QStringLiteral("flight_iata"), QString::fromStdString(flight));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("10"));
    // Left out of the first request; lookUpFlight sets it only when it asks again for a particular
    // day.
    if (flightDate) {
        query.addQueryItem(QStringLiteral("flight_date"), QString::fromStdString(*flightDate));
    }
    url.setQuery(query);
    if (!url.isValid()) {
        return Failure(FlightTrackerServiceError::invalidResponse());
    }
    HttpRequest request;
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.timeout = std::chrono::seconds(30);
    request.resourceTimeout = std::chrono::seconds(30);
    // 8 MiB, or 8,388,608 bytes. The cancellation token is not set here; lookUpFlight adds it to
    // each request.
    request.maximumResponseBytes = 8u * 1024u * 1024u;
    return request;
}

// The parameters are taken by value so that the coroutine's frame owns them. References could
// dangle by the time the transfer finishes and acceptResponse uses them.
QCoro::Task<FlightLookupResult> FlightTrackerClient::send(
    HttpRequest request, std::string requestedIdentifier, Date referenceDate) const
{
    const HttpResult answer = co_await m_transport->send(std::move(request));
    if (!answer) {
        co_return Failure(FlightLookupError{answer.error()});
    }
    auto flight = acceptResponse(answer.value(), requestedIdentifier, referenceDate);
    if (!flight) {
        co_return Failure(FlightLookupError{flight.error()});
    }
    co_return std::move(flight).value();
}

Result<TrackedFlight, FlightTrackerServiceError> FlightTrackerClient::acceptResponse(
    const HttpResponse& response, const std::string& requestedIdentifier, Date referenceDate)
{
    if (!response.isHttp) {
        return Failure(FlightTrackerServiceError::invalidResponse());
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        // The service's own error is preferred. Without one, the status stands in for the code: a
        // 503 gives code "503" with the message "service unavailable".
        if (auto error = decodeAPIError(response.body)) {
            return Failure(std::move(*error));
        }
        return Failure(FlightTrackerServiceError::apiError(
            std::to_string(response.statusCode), reasonPhrase(response.statusCode)));
    }
    return makeTrackedFlight(response.body, requestedIdentifier, referenceDate);
}

Result<TrackedFlight, FlightTrackerServiceError> FlightTrackerClient::makeTrackedFlight(
    const std::string& body, const std::string& requestedIdentifier, Date referenceDate)
{
    // An error envelope can also arrive with a successful status, and it is looked for first;
    // otherwise a body without "data" would be reported as merely invalid.
    if (auto error = decodeAPIError(body)) {
        return Failure(std::move(*error));
    }
    const json parsed = json::parse(body, nullptr, false);
    const auto records = parsed.is_discarded() ? std::nullopt : decodeFlights(parsed);
    if (!records) {
        return Failure(FlightTrackerServiceError::invalidResponse());
    }
    const std::string requested = normalizedFlightIdentifier(requestedIdentifier);
    const FlightRecord* chosen = nullptr;
    std::tuple<int, double, int> chosenKey;
    for (const FlightRecord& record : *records) {
        // Both sides are normalized, so "NH 105" in a record matches a request for "nh105". A
        // record without a number normalizes to empty text, which cannot match an identifier that
        // makeRequest has accepted.
        if (normalizedFlightIdentifier(record.flightIATA.value_or("")) != requested) {
            continue;
        }
        const auto key = occurrenceKey(record, referenceDate);
        // The strict comparison keeps the earlier record when two keys are equal. `chosen` points
        // into `records`, which must therefore stay unchanged until the mapping below is done.
        if (!chosen || key < chosenKey) {
            chosen = &record;
            chosenKey = key;
        }
    }
    if (!chosen) {
        return Failure(FlightTrackerServiceError::flightNotFound());
    }
    TrackedFlight flight;
    flight.requestedIdentifier = requested;
    flight.flightIATA = normalizedFlightIdentifier(chosen->flightIATA.value_or(""));
    flight.flightICAO = trimmedOrNone(chosen->flightICAO);
    flight.airlineName = trimmedOrNone(chosen->airlineName);
    flight.status = chosen->flightStatus ? lowercased(*chosen->flightStatus) : std::string("unknown");
    flight.departure = mapEndpoint(chosen->departure);
    flight.arrival = mapEndpoint(chosen->arrival);
    if (chosen->hasAircraft) {
        flight.aircraftRegistration = trimmedOrNone(chosen->registration);
        flight.aircraftICAO24 = trimmedOrNone(chosen->icao24);
    }
    if (chosen->live) {
        flight.livePosition = makeLivePosition(*chosen->live);
    }
    // This is the caller's reference date, not the moment the answer arrived.
    flight.fetchedAt = referenceDate;
    return flight;
}

// Sends one request, or two when the first answer is out of date. The client must outlive the
// task, because its transport and endpoint are used again after the first wait.
QCoro::Task<FlightLookupResult> FlightTrackerClient::lookUpFlight(
    std::string identifier, std::string apiKey, Date referenceDate, CancellationToken cancellation) const
{
    auto first = makeRequest(identifier, apiKey, std::nullopt);
    if (!first) {
        co_return Failure(FlightLookupError{first.error()});
    }
    HttpRequest firstRequest = std::move(first).value();
    // The same token goes on both requests, so cancelling stops whichever one is under way.
    firstRequest.cancellation = cancellation;
    FlightLookupResult answer = co_await send(std::move(firstRequest), identifier, referenceDate);
    // A failure ends the lookup here, flightNotFound included; only a flight that was found but is
    // no longer current leads to a second request.
    if (!answer || answer.value().isCurrentOccurrence(referenceDate)) {
        co_return answer;
    }
    const auto zone = flightTimeZone(answer.value().departure.timeZoneIdentifier);
    // isCurrentOccurrence already answers true without a usable zone, so this mainly protects the
    // dereference below.
    if (!zone) {
        co_return answer;
    }
    // The day is the departure airport's: at 23:00 UTC it is already 08:00 the next morning in
    // Tokyo, so the next day's date is sent.
    auto second = makeRequest(identifier, apiKey, flightDateString(referenceDate, *zone));
    if (!second) {
        co_return Failure(FlightLookupError{second.error()});
    }
    HttpRequest secondRequest = std::move(second).value();
    secondRequest.cancellation = cancellation;
    FlightLookupResult dated = co_await send(std::move(secondRequest), identifier, referenceDate);
    // The dated answer is final: if it fails, that failure is returned in place of the first
    // flight, and its currency is not tested again.
    co_return dated;
}

} // namespace quillfen
