/*
 * Looks up a typed place name over HTTP and makes a weather place of the first hit. `location`
 * builds the request and sorts the outcomes, `firstPlacemark` checks and reads the JSON, and
 * `weatherLocation` names the result, for a geocoder hit and an offline city alike. Only a
 * transport failure other than a cancellation leads to the offline cities; an error status, a
 * malformed reply or an empty result is reported as an error.
 */
#include "Quillfen/Weather/OpenMeteoGeocodingClient.h"

#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/Weather/OneShotLocationProvider.h"
#include "Quillfen/Weather/WeatherEndpoints.h"
#include "Quillfen/Weather/WeatherJson.h"

#include <QLocale>
#include <QUrl>

#include <cmath>

namespace quillfen {

namespace {

// A key that `readString` does not accept becomes nullopt, so a missing optional part does not
// fail the whole reply.
std::optional<std::string> optionalString(const Json& object, const char* key)
{
    std::string value;
    if (readString(object, key, value)) {
        return value;
    }
    return std::nullopt;
}

} // namespace

OpenMeteoGeocodingClient::OpenMeteoGeocodingClient(
    std::shared_ptr<HttpTransport> transport, std::string baseURL, std::shared_ptr<const WorldCityTable> offlineCities)
    : m_transport(transport ? std::move(transport) : weatherHttpTransport())
    , m_baseURL(acceptedWeatherBaseURL(baseURL, WeatherEndpoints::fromEnvironment().openMeteoGeocoding))
    , m_offlineCities(std::move(offlineCities))
{
}

WeatherLocation OpenMeteoGeocodingClient::weatherLocation(const WeatherPlacemark& placemark, const std::string& query)
{
    WeatherLocation location;
    location.latitude = placemark.latitude;
    location.longitude = placemark.longitude;
    location.name = joinedPlaceName(
        {placemark.locality ? placemark.locality : placemark.name, placemark.administrativeArea, placemark.country});
    if (location.name.empty()) {
        location.name = query;
    }
    // Unlike in `OneShotLocationProvider::namedLocation`, a missing zone stays missing: the
    // system's zone would say nothing about a place searched for elsewhere.
    location.timeZoneIdentifier = placemark.timeZoneIdentifier;
    location.countryCode = placemark.isoCountryCode;
    return location;
}

WeatherResult<std::optional<WeatherPlacemark>> OpenMeteoGeocodingClient::firstPlacemark(const std::string& data)
{
    // Parsed without exceptions: broken JSON gives a discarded value, which the next check turns
    // into a decoding error.
    const Json document = Json::parse(data, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Failure(WeatherError::decoding("the geocoder's reply is not an object"));
    }
    const Json* results = member(document, "results");
    // Absent, null and empty results all mean that nothing was found, a success without a value
    // that `location` turns into `locationNotFound`. Results of another type are a decoding error.
    if (!results || results->is_null() || (results->is_array() && results->empty())) {
        return std::optional<WeatherPlacemark>();
    }
    if (!results->is_array() || !results->front().is_object()) {
        return Failure(WeatherError::decoding("the geocoder's results are not a list of places"));
    }
    const Json& first = results->front();
    const Json* latitude = member(first, "latitude");
    const Json* longitude = member(first, "longitude");
    // The types are tested first, because `get<double>` on a JSON string would throw.
    if (!latitude || !longitude || !latitude->is_number() || !longitude->is_number()
        || !std::isfinite(latitude->get<double>()) || !std::isfinite(longitude->get<double>())
        || std::fabs(latitude->get<double>()) > 90 || std::fabs(longitude->get<double>()) > 180) {
        return std::optional<WeatherPlacemark>(); // a place without a location
    }
    WeatherPlacemark placemark;
    placemark.latitude = latitude->get<double>();
    placemark.longitude = longitude->get<double>();
    const auto name = optionalString(first, "name");
    // Tested below by its prefix: "PPLC" starts with "PPL" and so fills the locality, while "MT"
    // or a missing code fills the name.
    const auto feature = optionalString(first, "feature_code");
    // Populated places are localities; anything else (a mountain, a lake, a landmark) goes by its name.
    if (feature && feature->rfind("PPL", 0) == 0) {
        placemark.locality = name;
    } else {
        placemark.name = name;
    }
    placemark.administrativeArea = optionalString(first, "admin1");
    placemark.country = optionalString(first, "country");
    placemark.timeZoneIdentifier = optionalString(first, "timezone");
    if (auto code = optionalString(first, "country_code")) {
        placemark.isoCountryCode = std::move(code);
    }
    return std::optional<WeatherPlacemark>(std::move(placemark));
}

// `query` is taken by value so that the coroutine owns it across the waits.
QCoro::Task<WeatherResult<WeatherLocation>> OpenMeteoGeocodingClient::location(std::string query) const
{
    QUrl url(QString::fromStdString(m_baseURL + "/v1/search"));
    // The language of the user's locale; English where that is the C or POSIX locale.
    const QLocale::Language userLanguage = QLocale().language();
    QString language;
    if (userLanguage != QLocale::C && userLanguage != QLocale::AnyLanguage) {
        language = QLocale::languageToCode(userLanguage, QLocale::ISO639Part1);
        if (language.isEmpty()) {
            language = QLocale::languageToCode(userLanguage);
        }
    }
    // Both values go through one `arg` call, which replaces in a single pass. The encoded query
    // has percent signs of its own: "Paris, France" becomes "Paris%2C%20France", and a second
    // `arg` call would take its "%2" for the language's place.
    url.setQuery(QStringLiteral("name=%1&count=1&language=%2&format=json")
                     .arg(QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(query))),
                         language.isEmpty() ? QStringLiteral("en") : language));
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.timeout = std::chrono::seconds(30);
    request.maximumResponseBytes = 1024u * 1024u;
    // What is used after the waits is held here: the client may be gone by then.
    auto offlineCities = m_offlineCities;
    const HttpResult reply = co_await m_transport->send(request);
    if (!reply) {
        // Cancellation ends the search here, without loading or asking the offline cities.
        if (reply.error().kind == HttpError::Kind::cancelled) {
            co_return Failure(WeatherError::of(reply.error()));
        }
        // No network: the program's cities.
        if (!offlineCities) {
            offlineCities = co_await programWorldCities();
        }
        if (const auto city = offlineCities->city(query)) {
            co_return weatherLocation(*city, query);
        }
        // A city missing from the list gives the transport's error rather than `locationNotFound`,
        // as the service itself gave no answer.
        co_return Failure(WeatherError::of(reply.error()));
    }
    if (!isSuccessfulHttp(reply.value())) {
        co_return Failure(WeatherError::of(WeatherURLError::badServerResponse));
    }
    const auto placemark = firstPlacemark(reply.value().body);
    if (!placemark) {
        co_return Failure(placemark.error());
    }
    if (!placemark.value()) {
        co_return Failure(WeatherError::of(WeatherServiceError::locationNotFound));
    }
    co_return weatherLocation(*placemark.value(), query);
}

QCoro::Task<WeatherResult<WeatherLocation>> OpenMeteoGeocodingClient::currentLocation(
    OneShotLocationProvider& provider) const
{
    // The provider does the work and its errors pass through, `alreadyInProgress` among them when
    // a request is still running.
    co_return co_await provider.requestLocation();
}

} // namespace quillfen
