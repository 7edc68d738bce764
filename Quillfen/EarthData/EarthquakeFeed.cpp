/*
 * Fetches recent earthquakes for a place and turns either of two services' answers into one kind
 * of feed. The feed coroutine chooses the Japanese or the United States service by location, sends
 * one request and passes the body to the matching parser. Both parsers fail on a malformed body,
 * skip events that are incomplete or physically impossible, and finish with newestFirst, which
 * sorts and shortens the list. The United States list covers the world, so its parser also filters
 * by place name before shortening.
 */
#include "Quillfen/EarthData/EarthquakeFeed.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/EarthData/EarthDataServices.h"
#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "core/Iso8601.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace quillfen {

namespace {

// Whether an event's numbers are those of an earthquake that a recent feed can list: a magnitude
// measured on Earth, a place on the globe at most 800 km deep (the deepest are about 700), a moment
// within ten years before the fetch and not after it. Any other event is refused like a malformed one.
bool isPhysicalEarthquake(const EarthquakeEvent& event, Date fetchedAt)
{
    // Counting 366 days for each year gives 3660 days, so leap days cannot make the window shorter
    // than ten calendar years.
    constexpr double tenYears = 10 * 366 * 86400.0;
    const auto within = [](const std::optional<double>& value, double low, double high) {
        // An absent value passes, so an event without coordinates can still be listed. NaN and the
        // infinities fail.
        return !value || (std::isfinite(*value) && *value >= low && *value <= high);
    };
    // The upper time bound is one day after the fetch, so an event stamped slightly ahead of the
    // local clock is still accepted.
    return std::isfinite(event.magnitude) && event.magnitude >= -3 && event.magnitude <= 10.5
        && within(event.latitude, -90, 90) && within(event.longitude, -180, 180)
        && within(event.depthKilometers, -10, 800) && event.occurredAt >= fetchedAt - tenYears
        && event.occurredAt <= fetchedAt + 86400.0;
}

using nlohmann::json;

constexpr std::size_t eventLimit = 12;

// A place such as "5 km S of Volcano, Hawaii" names the state and not the country, so the filter
// for the code US looks for any of these names within the place text.
const char* const unitedStatesPlaceNames[] = {"United States", "Alabama", "Alaska", "Arizona", "Arkansas", "California",
    "Colorado", "Connecticut", "Delaware", "Florida", "Georgia", "Hawaii", "Idaho", "Illinois", "Indiana", "Iowa",
    "Kansas", "Kentucky", "Louisiana", "Maine", "Maryland", "Massachusetts", "Michigan", "Minnesota", "Mississippi",
    "Missouri", "Montana", "Nebraska", "Nevada", "New Hampshire", "New Jersey", "New Mexico", "New York",
    "North Carolina", "North Dakota", "Ohio", "Oklahoma", "Oregon", "Pennsylvania", "Rhode Island", "South Carolina",
    "South Dakota", "Tennessee", "Texas", "Utah", "Vermont", "Virginia", "Washington", "West Virginia", "Wisconsin",
    "Wyoming", "Puerto Rico", "Guam", "Northern Mariana Islands", "U.S. Virgin Islands"};

void newestFirst(std::vector<EarthquakeEvent>& events)
{
    // Sorting has to come before the cut, so that the oldest events are the ones dropped: of 15
    // events the 3 oldest go. The stable sort keeps events of the same moment in the order of the
    // service's list.
    std::stable_sort(events.begin(), events.end(),
        [](const EarthquakeEvent& a, const EarthquakeEvent& b) { return a.occurredAt > b.occurredAt; });
    if (events.size() > eventLimit) {
        events.resize(eventLimit);
    }
}

// Matches part of the text in any case. An empty name would match every place, so callers must
// leave empty names out.
bool contains(const std::string& place, const QString& name)
{
    return QString::fromStdString(place).contains(name, Qt::CaseInsensitive);
}

// Requires a scheme, so a relative address gives no link. The text is returned as it came, not as
// QUrl would rewrite it.
std::optional<std::string> validURL(const std::string& text)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::string_view rawValue(EarthquakeFeed::Provider provider)
{
    return provider == EarthquakeFeed::Provider::jma ? "Japan Meteorological Agency" : "U.S. Geological Survey";
}

std::optional<EarthquakeFeed::Provider> earthquakeProviderFromRawValue(std::string_view raw)
{
    // Comparing with rawValue keeps the two directions in step, and the match is exact, including
    // case. A new provider must be added both to this list and to rawValue, which gives the United
    // States name for anything but jma.
    for (const auto provider : {EarthquakeFeed::Provider::jma, EarthquakeFeed::Provider::usgs}) {
        if (raw == rawValue(provider)) {
            return provider;
        }
    }
    return std::nullopt;
}

RegionalEarthquakeClient::Addresses RegionalEarthquakeClient::configuredAddresses(const SettingsStore* settings)
{
    // A default-made Addresses supplies the last resort for each service. It lives until the
    // function returns, which keeps the c_str pointers valid during the calls.
    const Addresses fallback;
    return {earthDataServiceURL(settings, "jmaBaseURL", "HALVANE_JMA_URL", fallback.jma.c_str()),
        earthDataServiceURL(settings, "jmaDataBaseURL", "HALVANE_JMA_DATA_URL", fallback.jmaData.c_str()),
        earthDataServiceURL(settings, "usgsBaseURL", "HALVANE_USGS_URL", fallback.usgs.c_str())};
}

RegionalEarthquakeClient::RegionalEarthquakeClient(
    std::shared_ptr<HttpTransport> transport, Addresses addresses, DomainTest inJapan)
    : m_transport(std::move(transport))
    , m_addresses(std::move(addresses))
    , m_inJapan(std::move(inJapan))
{
}

bool RegionalEarthquakeClient::prefersJapaneseText()
{
    return QLocale().language() == QLocale::Japanese;
}

std::optional<RegionalEarthquakeClient::Coordinate> RegionalEarthquakeClient::parseISO6709Coordinate(
    const std::string& text)
{
    // Needs three signed numbers and a closing slash: "+35.7+139.8-50000/" gives latitude 35.7,
    // longitude 139.8 and depth 50 km. A text without the third number, such as "+35.7+139.8/",
    // does not match.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([+-]\d+(?:\.\d+)?)([+-]\d+(?:\.\d+)?)([+-]\d+(?:\.\d+)?)/$)"));
    const auto match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto latitude = parseWholeDecimal(match.captured(1).toStdString());
    const auto longitude = parseWholeDecimal(match.captured(2).toStdString());
    const auto depth = parseWholeDecimal(match.captured(3).toStdString());
    if (!latitude || !longitude || !depth) {
        return std::nullopt;
    }
    // The source gives depth in metres with a minus sign for below the surface; the feed holds
    // positive kilometres.
    return Coordinate{*latitude, *longitude, std::abs(*depth) / 1000.0};
}

Result<EarthquakeFeed, TideLookupError> RegionalEarthquakeClient::jmaFeed(
    const std::string& body, bool japaneseText, Date fetchedAt) const
{
    // With exceptions turned off, unreadable JSON gives a discarded value. That is not an array,
    // so it ends in the decoding failure below instead of throwing.
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_array()) {
        return Failure(TideLookupError::decoding());
    }
    static const char* const keys[] = {"ctt", "eid", "ttl", "at", "anm", "en_anm", "cod", "mag", "maxi"};
    // The whole list is checked before any event is made. One report with a missing or non-string
    // member fails the feed, and the at and get calls of the second pass can then rely on every
    // key.
    for (const json& report : parsed) {
        if (!report.is_object()) {
            return Failure(TideLookupError::decoding());
        }
        for (const char* key : keys) {
            const auto found = report.find(key);
            if (found == report.end() || !found->is_string()) {
                return Failure(TideLookupError::decoding());
            }
        }
    }
    const std::string detailPrefix = earthDataEndpoint(m_addresses.jmaData, "/multi/quake/quake_detail.html");
    std::set<std::string> seen;
    std::vector<EarthquakeEvent> events;
    for (const json& report : parsed) {
        const auto text = [&report](const char* key) { return report.at(key).get<std::string>(); };
        const std::string title = text("ttl");
        // Only reports on source with intensity and on distant earthquakes are kept. This test
        // comes before the identity is recorded, so a report of another kind cannot take the place
        // of a usable one for the same event.
        if (title != "震源・震度情報" && title != "遠地地震に関する情報") {
            continue;
        }
        // Several reports can share an event identity; the first one in the list's order is used.
        if (!seen.insert(text("eid")).second) {
            continue;
        }
        const auto occurredAt = parseIso8601(text("at"));
        const auto magnitude = parseWholeDecimal(text("mag"));
        const std::string place = text("anm");
        // Empty or unreadable values skip this report alone, unlike the missing members above,
        // which fail the feed.
        if (!occurredAt || !magnitude || place.empty()) {
            continue;
        }
        EarthquakeEvent event;
        event.id = text("eid");
        event.occurredAt = *occurredAt;
        event.magnitude = *magnitude;
        const std::string english = text("en_anm");
        // The Japanese name also serves as the fallback when the English one is empty.
        event.place = japaneseText || english.empty() ? place : english;
        // An unreadable coordinate does not drop the event; its position and depth are just not
        // set.
        if (const auto coordinate = parseISO6709Coordinate(text("cod"))) {
            event.latitude = coordinate->latitude;
            event.longitude = coordinate->longitude;
            event.depthKilometers = coordinate->depthKilometers;
        }
        if (const std::string intensity = text("maxi"); !intensity.empty()) {
            event.maximumIntensity = intensity;
        }
        // The prefix is empty when the configured detail address is not allowed. Events are then
        // listed without a link, and the feed itself still succeeds.
        if (!detailPrefix.empty()) {
            event.detailURL
                = validURL(detailPrefix + "?eventID=" + text("ctt") + "&lang=" + (japaneseText ? "jp" : "en"));
        }
        if (!isPhysicalEarthquake(event, fetchedAt)) {
            continue;
        }
        events.push_back(std::move(event));
    }
    newestFirst(events);
    EarthquakeFeed feed;
    feed.provider = EarthquakeFeed::Provider::jma;
    feed.regionName = QCoreApplication::translate("EarthquakeFeed", "Japan").toStdString();
    feed.fetchedAt = fetchedAt;
    feed.events = std::move(events);
    return feed;
}

Result<EarthquakeFeed, TideLookupError> RegionalEarthquakeClient::usgsFeed(
    const std::string& body, const std::string& locationName, const std::string& countryCode, Date fetchedAt)
{
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("features") || !parsed["features"].is_array()) {
        return Failure(TideLookupError::decoding());
    }
    std::vector<EarthquakeEvent> events;
    for (const json& feature : parsed["features"]) {
        if (!feature.is_object() || !feature.contains("id") || !feature["id"].is_string()
            || !feature.contains("properties") || !feature["properties"].is_object() || !feature.contains("geometry")
            || !feature["geometry"].is_object() || !feature["geometry"].contains("coordinates")
            || !feature["geometry"]["coordinates"].is_array()) {
            return Failure(TideLookupError::decoding());
        }
        const json& properties = feature["properties"];
        // A member that is absent or null gives no value; one of another type fails the whole body.
        bool wrongType = false;
        // Returns a pointer into the parsed body, or null for no value. The flag stays set across
        // the four calls, so one check afterwards covers them all, and it must come before the
        // pointers are used: a magnitude sent as the string "5.1" still returns a pointer.
        const auto optional = [&properties, &wrongType](const char* key, bool (json::*is)() const noexcept) {
            const auto found = properties.find(key);
            if (found == properties.end() || found->is_null()) {
                return static_cast<const json*>(nullptr);
            }
            wrongType = wrongType || !((*found).*is)();
            return &*found;
        };
        const json* mag = optional("mag", &json::is_number);
        const json* place = optional("place", &json::is_string);
        const json* time = optional("time", &json::is_number_integer);
        const json* url = optional("url", &json::is_string);
        if (wrongType) {
            return Failure(TideLookupError::decoding());
        }
        const json& coordinates = feature["geometry"]["coordinates"];
        // A coordinate that is not a number, null included, fails the body, while a list of fewer
        // than three numbers only skips the event below.
        for (const json& number : coordinates) {
            if (!number.is_number()) {
                return Failure(TideLookupError::decoding());
            }
        }
        if (!mag || !place || !time || coordinates.size() < 3) {
            continue;
        }
        EarthquakeEvent event;
        event.id = feature["id"].get<std::string>();
        // The service counts milliseconds since 1970: 1700000000500 becomes 1700000000.5 seconds.
        event.occurredAt = Date::fromUnix(static_cast<double>(time->get<std::int64_t>()) / 1000.0);
        event.place = place->get<std::string>();
        event.magnitude = mag->get<double>();
        // GeoJSON puts longitude before latitude, so [139.8, 35.7, 50] is latitude 35.7, longitude
        // 139.8. The third number is already in kilometres.
        event.longitude = coordinates[0].get<double>();
        event.latitude = coordinates[1].get<double>();
        event.depthKilometers = coordinates[2].get<double>();
        if (url) {
            event.detailURL = validURL(url->get<std::string>());
        }
        if (!isPhysicalEarthquake(event, fetchedAt)) {
            continue;
        }
        events.push_back(std::move(event));
    }

    // A country code, when given, decides the filter alone; the location name is consulted only
    // without one.
    std::vector<EarthquakeEvent> kept;
    const std::string trimmedCode = trimmingWhitespaceAndNewlines(countryCode);
    if (!trimmedCode.empty()) {
        const QString code = QString::fromStdString(countryCode).toUpper();
        if (code == QLatin1String("US")) {
            std::copy_if(events.begin(), events.end(), std::back_inserter(kept), [](const EarthquakeEvent& e) {
                return std::any_of(std::begin(unitedStatesPlaceNames), std::end(unitedStatesPlaceNames),
                    [&e](const char* name) { return contains(e.place, QString::fromLatin1(name)); });
            });
        } else {
            // The English name of the region ("Côte d’Ivoire"); the feed's places spell some countries as
            // Qt does ("Bosnia and Herzegovina", "Myanmar"), so either name counts.
            QStringList names;
            if (const QString english = englishRegionName(code); !english.isEmpty()) {
                names.append(english);
            }
            if (const QLocale::Territory territory = QLocale::codeToTerritory(code);
                territory != QLocale::AnyTerritory) {
                names.append(QLocale::territoryToString(territory));
            }
            // When neither source knows the code, the list of names is empty and nothing matches,
            // so the feed comes back with no events instead of the whole world's.
            std::copy_if(events.begin(), events.end(), std::back_inserter(kept), [&names](const EarthquakeEvent& e) {
                return std::any_of(
                    names.begin(), names.end(), [&e](const QString& name) { return contains(e.place, name); });
            });
        }
    } else {
        // Finds the last non-empty piece between commas, which usually names the country or
        // region. For "Lisbon, Portugal" the first pass takes "Lisbon" and moves to 7, the second
        // takes " Portugal" and moves to 17, past the size of 16, which ends the loop. A trailing
        // comma adds an empty piece, which is ignored.
        std::string last;
        std::size_t start = 0;
        while (start <= locationName.size()) {
            const std::size_t comma = std::min(locationName.find(',', start), locationName.size());
            if (comma > start) {
                last = locationName.substr(start, comma - start);
            }
            start = comma + 1;
        }
        const std::string piece = trimmingWhitespaceAndNewlines(last);
        // With no name to match, every event is kept.
        if (piece.empty()) {
            kept = std::move(events);
        } else {
            const QString name = QString::fromStdString(piece);
            std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                [&name](const EarthquakeEvent& e) { return contains(e.place, name); });
        }
    }
    // Shortening only after the place filter keeps newer events elsewhere from crowding out those
    // of the region.
    newestFirst(kept);
    EarthquakeFeed feed;
    feed.provider = EarthquakeFeed::Provider::usgs;
    feed.regionName = locationName;
    feed.fetchedAt = fetchedAt;
    feed.events = std::move(kept);
    return feed;
}

QCoro::Task<EarthquakeFeedResult> RegionalEarthquakeClient::feed(double latitude, double longitude,
    std::string locationName, std::string countryCode, Date fetchedAt, CancellationToken cancellation) const
{
    // The coroutine's own shared pointer keeps the transport alive across the waits below.
    const auto transport = m_transport;
    const auto inJapan = m_inJapan;
    const Addresses addresses = m_addresses;
    // Without a location test, every place is treated as outside Japan.
    const bool japan = inJapan && co_await inJapan(latitude, longitude);
    const std::string url = japan
        ? earthDataEndpoint(addresses.jma, "/bosai/quake/data/list.json")
        : earthDataEndpoint(addresses.usgs, "/earthquakes/feed/v1.0/summary/2.5_week.geojson");
    // An address that the program may not use ends the call before any request is made.
    if (url.empty()) {
        co_return Failure(TideLookupError::badServerResponse());
    }
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    request.url = url;
    request.maximumResponseBytes = 32u * 1024u * 1024u;
    request.cancellation = std::move(cancellation);
    const HttpResult answer = co_await transport->send(std::move(request));
    if (!answer) {
        co_return Failure(TideLookupError::of(answer.error()));
    }
    // An error page is refused here by its status, so it is reported as a bad response and not as
    // a decoding failure.
    if (!isSuccessfulHttpResponse(answer.value())) {
        co_return Failure(TideLookupError::badServerResponse());
    }
    // jmaFeed reads the client's m_addresses after the waits, so the client must outlive the task.
    if (japan) {
        co_return jmaFeed(answer.value().body, prefersJapaneseText(), fetchedAt);
    }
    co_return usgsFeed(answer.value().body, locationName, countryCode, fetchedAt);
}

} // namespace quillfen
