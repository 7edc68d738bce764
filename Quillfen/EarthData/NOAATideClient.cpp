/*
 * Finds the nearest NOAA station that has tide predictions and turns its hourly predictions into a
 * forecast. The forecast method takes the station from nearestStation, builds the request with
 * predictionsURL and passes the answer to makeForecast. The station list is loaded on first need
 * and kept in m_cached for later lookups. Days sent and times received are both in UTC, and high
 * and low waters are derived from the samples instead of being requested.
 */
#include "Quillfen/EarthData/NOAATideClient.h"

#include "Quillfen/EarthData/EarthDataServices.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "core/Copied.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace quillfen {

namespace {

using nlohmann::json;

std::string utcDay(Date date)
{
    // Rounds down to whole milliseconds, so an instant just before midnight keeps its own day even
    // before 1970.
    const auto milliseconds = static_cast<qint64>(std::floor(date.unixTime() * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc())
        .toString(QStringLiteral("yyyyMMdd"))
        .toStdString();
}

// "yyyy-MM-dd HH:mm" in UTC, strictly. The date and the time are read apart: read together they would be
// a time of the computer's own zone, where the hour its clocks skip in spring does not exist.
std::optional<Date> parsePredictionTime(const std::string& text)
{
    // Fixes the layout before the text is cut: for "2025-03-09 02:30" the first ten characters are
    // the date and those from index 11 are the time.
    if (text.size() != 16 || text[10] != ' ') {
        return std::nullopt;
    }
    const QString written = QString::fromStdString(text);
    const QDate date = QDate::fromString(written.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(written.mid(11), QStringLiteral("HH:mm"));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QDateTime utc(date, time, QTimeZone::utc());
    return Date::fromUnix(static_cast<double>(utc.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace

std::string NOAATideService::configuredBaseURL(const SettingsStore* settings)
{
    return earthDataServiceURL(
        settings, "noaaTidesBaseURL", "HALVANE_NOAA_TIDES_URL", "https://api.tidesandcurrents.noaa.gov");
}

NOAATideService::NOAATideService(std::shared_ptr<HttpTransport> transport, std::string baseURL)
    : m_transport(std::move(transport))
    , m_baseURL(earthDataEndpoint(baseURL, ""))
{
}

std::optional<std::vector<NOAAStation>> NOAATideService::decodeStations(const std::string& body)
{
    // Parsing without exceptions gives a discarded value for malformed JSON. That is not an
    // object, so it takes the same exit as a wrong structure. The key is tested before it is read
    // because operator[] on a constant object requires the key to exist.
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("stations") || !parsed["stations"].is_array()) {
        return std::nullopt;
    }
    std::vector<NOAAStation> stations;
    for (const json& item : parsed["stations"]) {
        // One malformed station rejects the whole list, so a partial list is never returned or
        // cached.
        if (!item.is_object()) {
            return std::nullopt;
        }
        const auto id = item.find("id");
        const auto name = item.find("name");
        const auto lat = item.find("lat");
        const auto lng = item.find("lng");
        // The end tests come first, so no missing field is dereferenced by the type tests after
        // them.
        if (id == item.end() || name == item.end() || lat == item.end() || lng == item.end() || !id->is_string()
            || !name->is_string() || !lat->is_number() || !lng->is_number()) {
            return std::nullopt;
        }
        stations.push_back({id->get<std::string>(), name->get<std::string>(), lat->get<double>(), lng->get<double>()});
    }
    return stations;
}

TideForecastResult NOAATideService::makeForecast(const std::string& body, const std::string& stationName, Date now)
{
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("predictions") || !parsed["predictions"].is_array()) {
        return Failure(TideLookupError::decoding());
    }
    std::vector<TideSample> samples;
    for (const json& item : parsed["predictions"]) {
        const auto t = item.is_object() ? item.find("t") : item.end();
        const auto v = item.is_object() ? item.find("v") : item.end();
        // A missing or non-string field fails the whole forecast, whereas text that does not read
        // as a time or number only drops that sample below. Levels arrive as JSON strings, so a
        // bare number is refused too.
        if (!item.is_object() || t == item.end() || v == item.end() || !t->is_string() || !v->is_string()) {
            return Failure(TideLookupError::decoding());
        }
        const auto date = parsePredictionTime(t->get<std::string>());
        const auto level = parseWholeDecimal(v->get<std::string>());
        if (date && level) {
            samples.push_back({*date, *level});
        }
    }
    // Must run before the samples are moved into finishTideForecast. The levels are passed on
    // unshifted, and the datum label has to match the one predictionsURL asks for.
    auto events = derivedTideEvents(samples, now);
    return finishTideForecast("NOAA CO-OPS", stationName, "MLLW", std::move(samples), std::move(events), now);
}

std::string NOAATideService::predictionsURL(const std::string& stationID, Date now) const
{
    QUrl url(QString::fromStdString(m_baseURL + "/api/prod/datagetter"));
    QUrlQuery query;
    // Both dates are whole UTC days, in line with the gmt setting and with how parsePredictionTime
    // reads the answer. At 22:00 UTC on 10 May 2025 the range is 20250510 to 20250513, 259200
    // seconds being three days. The metric setting and the 60-minute interval decide the unit and
    // spacing of the samples.
    const std::pair<const char*, std::string> items[] = {
        {"product", "predictions"},
        {"application", "Zentrova"},
        {"begin_date", utcDay(now)},
        {"end_date", utcDay(now + 259200)},
        {"datum", "MLLW"},
        {"station", stationID},
        {"time_zone", "gmt"},
        {"units", "metric"},
        {"interval", "60"},
        {"format", "json"},
    };
    for (const auto& [name, value] : items) {
        query.addQueryItem(QString::fromLatin1(name), QString::fromStdString(value));
    }
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

QCoro::Task<Result<NOAAStation, TideLookupError>> NOAATideService::nearestStation(
    double latitude, double longitude, CancellationToken cancellation)
{
    // An unset m_cached means not loaded yet, which differs from a loaded list with no stations.
    // As in any coroutine method, the service must stay alive until the task ends.
    if (!m_cached) {
        if (m_baseURL.empty()) {
            co_return Failure(TideLookupError::badServerResponse());
        }
        HttpRequest request;
        request.resourceTimeout = serviceAnswerTimeLimit();
        request.url = m_baseURL + "/mdapi/prod/webapi/stations.json?type=tidepredictions";
        // Allows up to 33,554,432 bytes for the station list; the predictions request keeps the
        // default limit.
        request.maximumResponseBytes = 32u * 1024u * 1024u;
        request.cancellation = cancellation;
        const HttpResult answer = co_await m_transport->send(std::move(request));
        if (!answer) {
            co_return Failure(TideLookupError::of(answer.error()));
        }
        if (!isSuccessfulHttpResponse(answer.value())) {
            co_return Failure(TideLookupError::badServerResponse());
        }
        auto stations = decodeStations(answer.value().body);
        if (!stations) {
            co_return Failure(TideLookupError::decoding());
        }
        // Set only once the list has decoded, so after a failure the next call requests it again.
        m_cached = std::move(stations);
    }
    // No suspension lies between finding the index and using it, so both refer to the same list.
    const auto index = nearestStationIndex(*m_cached, latitude, longitude);
    if (!index) {
        co_return Failure(TideLookupError::of(TideServiceError::Case::unavailableForLocation));
    }
    co_return copied((*m_cached)[*index]);
}

QCoro::Task<TideForecastResult> NOAATideService::forecast(
    double latitude, double longitude, Date now, CancellationToken cancellation)
{
    const auto station = co_await nearestStation(latitude, longitude, cancellation);
    if (!station) {
        co_return Failure(station.error());
    }
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    // A station in hand implies a usable base address, since nearestStation refuses an empty one
    // before loading the list.
    request.url = predictionsURL(station.value().id, now);
    request.cancellation = cancellation;
    const HttpResult answer = co_await m_transport->send(std::move(request));
    if (!answer) {
        co_return Failure(TideLookupError::of(answer.error()));
    }
    if (!isSuccessfulHttpResponse(answer.value())) {
        co_return Failure(TideLookupError::badServerResponse());
    }
    // The id has served its purpose in the address; from here the station is needed just for its
    // name.
    co_return makeForecast(answer.value().body, station.value().name, now);
}

} // namespace quillfen
