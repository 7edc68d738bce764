/*
 * Answers which JMA warnings and advisories are in force at a point. A call takes the kept report
 * if it is fresh, else joins a running request for the same point, else cancels the request for
 * another point and starts its own. The fetch finds the point's forecast area, downloads the
 * document of that area's office and passes the body to makeReport, which checks the document
 * before it picks out the area's warnings. The cached report and the pending request are shared by
 * the calls without a lock, and both are matched by coordinate key.
 */
#include "Quillfen/Weather/WeatherWarningClient.h"

#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/Weather/WeatherEndpoints.h"
#include "Quillfen/Weather/WeatherJson.h"
#include "core/Copied.h"

#include <QCoreApplication>

#include <map>
#include <set>

namespace quillfen {

namespace {

// Keys are matched as text, so the leading zero matters: "02" is found and "2" is not. The values
// are untranslated keys that weatherWarningTitle translates at each lookup.
const std::map<std::string, const char*>& titleTable()
{
    // Built on first use and never deleted, so the table can still be read while other static
    // objects are destroyed at exit.
    static const auto* table = new std::map<std::string, const char*>{
        {"02", QT_TRANSLATE_NOOP("Localizable", "Blizzard warning")},
        {"03", QT_TRANSLATE_NOOP("Localizable", "Heavy rain warning")},
        {"04", QT_TRANSLATE_NOOP("Localizable", "Flood warning")},
        {"05", QT_TRANSLATE_NOOP("Localizable", "Storm warning")},
        {"06", QT_TRANSLATE_NOOP("Localizable", "Heavy snow warning")},
        {"07", QT_TRANSLATE_NOOP("Localizable", "High wave warning")},
        {"08", QT_TRANSLATE_NOOP("Localizable", "Storm surge warning")},
        {"09", QT_TRANSLATE_NOOP("Localizable", "Landslide warning")},
        {"10", QT_TRANSLATE_NOOP("Localizable", "Heavy rain advisory")},
        {"12", QT_TRANSLATE_NOOP("Localizable", "Heavy snow advisory")},
        {"13", QT_TRANSLATE_NOOP("Localizable", "Snowstorm advisory")},
        {"14", QT_TRANSLATE_NOOP("Localizable", "Thunderstorm advisory")},
        {"15", QT_TRANSLATE_NOOP("Localizable", "Strong wind advisory")},
        {"16", QT_TRANSLATE_NOOP("Localizable", "High wave advisory")},
        {"17", QT_TRANSLATE_NOOP("Localizable", "Snowmelt advisory")},
        {"18", QT_TRANSLATE_NOOP("Localizable", "Flood advisory")},
        {"19", QT_TRANSLATE_NOOP("Localizable", "Storm surge advisory")},
        {"20", QT_TRANSLATE_NOOP("Localizable", "Dense fog advisory")},
        {"21", QT_TRANSLATE_NOOP("Localizable", "Dry air advisory")},
        {"22", QT_TRANSLATE_NOOP("Localizable", "Avalanche advisory")},
        {"23", QT_TRANSLATE_NOOP("Localizable", "Low temperature advisory")},
        {"24", QT_TRANSLATE_NOOP("Localizable", "Frost advisory")},
        {"25", QT_TRANSLATE_NOOP("Localizable", "Ice accretion advisory")},
        {"26", QT_TRANSLATE_NOOP("Localizable", "Snow accretion advisory")},
        {"27", QT_TRANSLATE_NOOP("Localizable", "Weather advisory")},
        {"29", QT_TRANSLATE_NOOP("Localizable", "Landslide advisory")},
        {"32", QT_TRANSLATE_NOOP("Localizable", "Blizzard emergency warning")},
        {"33", QT_TRANSLATE_NOOP("Localizable", "Heavy rain emergency warning")},
        {"35", QT_TRANSLATE_NOOP("Localizable", "Storm emergency warning")},
        {"36", QT_TRANSLATE_NOOP("Localizable", "Heavy snow emergency warning")},
        {"37", QT_TRANSLATE_NOOP("Localizable", "High wave emergency warning")},
        {"38", QT_TRANSLATE_NOOP("Localizable", "Storm surge emergency warning")},
        {"39", QT_TRANSLATE_NOOP("Localizable", "Landslide emergency warning")},
        {"43", QT_TRANSLATE_NOOP("Localizable", "Heavy rain danger warning")},
        {"48", QT_TRANSLATE_NOOP("Localizable", "Storm surge danger warning")},
        {"49", QT_TRANSLATE_NOOP("Localizable", "Landslide danger warning")},
    };
    return *table;
}

} // namespace

std::string weatherWarningTitle(const std::string& code)
{
    const auto& table = titleTable();
    if (const auto found = table.find(code); found != table.end()) {
        return QCoreApplication::translate("Localizable", found->second).toStdString();
    }
    // The code is appended after translation, so one entry in the string table serves for all
    // unlisted codes.
    return QCoreApplication::translate("Localizable", "Weather warning").toStdString() + " (" + code + ")";
}

// The methods use these pointers without a null check, so a null argument has to be replaced here.
// Each one is tested before it is moved from.
WeatherWarningClient::WeatherWarningClient(std::shared_ptr<Clock> clock, std::shared_ptr<HttpTransport> transport,
    std::string jmaBaseURL, std::shared_ptr<JMAForecastAreaStore> areas)
    : m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
    , m_transport(transport ? std::move(transport) : weatherHttpTransport())
    , m_baseURL(acceptedWeatherBaseURL(jmaBaseURL, WeatherEndpoints::fromEnvironment().jma))
    , m_areas(areas ? std::move(areas) : JMAForecastAreaStore::shared())
{
}

WeatherWarningClient& WeatherWarningClient::shared()
{
    // Never deleted, so the `this` held by a request still running at exit does not dangle.
    static auto* client = new WeatherWarningClient();
    return *client;
}

QCoro::Task<WeatherResult<WeatherWarningReport>> WeatherWarningClient::report(double latitude, double longitude)
{
    const std::string key = weatherCoordinateKey(latitude, longitude);
    // Age counts from checkedAt: at 299 s the kept report is returned, at 300 s a new fetch
    // starts.
    if (m_cached && m_cached->first == key && m_clock->now() - m_cached->second.checkedAt < freshness) {
        co_return copied(m_cached->second);
    }
    if (m_pending && m_pending->key == key) {
        // This copy of the shared pointer keeps the request alive during the await, when m_pending
        // may be reset or replaced.
        auto joined = m_pending->request;
        co_return co_await SharedWeatherRequest<WeatherWarningReport>::outcome(joined);
    }
    if (m_pending) {
        // One request runs at a time, so asking for a second point gives up the first. Callers
        // waiting for the first hold their own pointer to it and still get its outcome.
        m_pending->request->cancel();
    }
    // The lambda holds `this`, so the client must outlive the request.
    auto request = SharedWeatherRequest<WeatherWarningReport>::start(
        [this, latitude, longitude](CancellationToken token) { return fetchReport(latitude, longitude, token); });
    // Stored before the await, so that a call for the same point arriving meanwhile finds it and
    // joins.
    m_pending = Pending{key, request};
    auto result = co_await SharedWeatherRequest<WeatherWarningReport>::outcome(request);
    // A failure is not kept, so the next call asks again, and an earlier report stays in place. On
    // an optional, emplace replaces the old pair.
    if (result) {
        m_cached.emplace(key, result.value());
    }
    // A call for another point may have replaced m_pending during the await. Its entry must stay,
    // or later callers for that point could not join it.
    if (m_pending && m_pending->key == key) {
        m_pending.reset();
    }
    co_return result;
}

QCoro::Task<WeatherResult<WeatherWarningReport>> WeatherWarningClient::fetchReport(
    double latitude, double longitude, CancellationToken token) const
{
    // The local copy keeps the store alive until its coroutine has finished.
    const auto store = m_areas;
    const auto areas = co_await store->areas();
    if (!areas) {
        co_return Failure(areas.error());
    }
    // The request may have been cancelled while the area list was loading; stopping here saves the
    // download.
    if (token.isCancelled()) {
        co_return Failure(WeatherError::cancelled());
    }
    const auto area = JMAForecastArea::area(latitude, longitude, *areas.value());
    // Decided before the request is built, so a point outside the forecast areas causes no
    // download of a warning document.
    if (!area) {
        co_return Failure(WeatherError::of(WeatherURLError::resourceUnavailable));
    }
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    request.url = m_baseURL + "/bosai/warning/data/warning/" + jmaPathSegment(area->officeCode) + ".json";
    request.timeout = std::chrono::seconds(30);
    request.maximumResponseBytes = 8u * 1024u * 1024u;
    // Passing the token on lets a cancel reach the transport too, not just the check above.
    request.cancellation = token;
    const HttpResult reply = co_await m_transport->send(request);
    if (!reply) {
        co_return Failure(WeatherError::of(reply.error()));
    }
    if (!isSuccessfulHttp(reply.value())) {
        co_return Failure(WeatherError::of(WeatherURLError::badServerResponse));
    }
    // The clock is read after the reply has arrived, so the 300 s of freshness do not include the
    // download time.
    co_return makeReport(reply.value().body, *area, m_clock->now());
}

WeatherResult<WeatherWarningReport> WeatherWarningClient::makeReport(
    const std::string& data, const JMAForecastArea& area, Date checkedAt) const
{
    // With exceptions turned off, malformed JSON gives a discarded value, which the next test
    // turns into an ordinary failure.
    const Json document = Json::parse(data, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Failure(WeatherError::decoding("the warning document is not an object"));
    }
    const Json* issued = member(document, "reportDatetime");
    const auto issuedAt = issued ? readDate(*issued) : std::nullopt;
    const Json* areaTypes = member(document, "areaTypes");
    if (!issuedAt || !areaTypes || !areaTypes->is_array()) {
        return Failure(WeatherError::decoding("the warning document lacks its report time or area types"));
    }
    // Every area of every type must decode; the first with the area's code is the one read.
    const Json* found = nullptr;
    for (const auto& type : *areaTypes) {
        const Json* typeAreas = member(type, "areas");
        if (!typeAreas || !typeAreas->is_array()) {
            return Failure(WeatherError::decoding("an area type lacks its areas"));
        }
        for (const auto& entry : *typeAreas) {
            std::string code;
            const Json* warnings = member(entry, "warnings");
            if (!readString(entry, "code", code) || !warnings || !warnings->is_array()) {
                return Failure(WeatherError::decoding("an area lacks its code or warnings"));
            }
            for (const auto& warning : *warnings) {
                std::string status;
                const Json* warningCode = member(warning, "code");
                // A missing or null code is accepted here and the entry is skipped later. A code
                // of another type, or a missing status, rejects the whole document.
                if (!readString(warning, "status", status)
                    || (warningCode && !warningCode->is_null() && !warningCode->is_string())) {
                    return Failure(WeatherError::decoding("a warning lacks its status"));
                }
            }
            if (!found && code == area.code) {
                // Points into `document`, which must therefore stay alive and unchanged until the
                // report is built.
                found = warnings;
            }
        }
    }
    // An area that is listed with an empty array is not an error: it gives a report without
    // warnings.
    if (!found) {
        return Failure(WeatherError::of(WeatherServiceError::forecastAreaMissing));
    }
    WeatherWarningReport report;
    report.issuedAt = issuedAt;
    report.checkedAt = checkedAt;
    std::set<std::string> taken;
    for (const auto& warning : *found) {
        const Json* codeValue = member(warning, "code");
        if (!codeValue || !codeValue->is_string()) {
            continue;
        }
        const std::string code = codeValue->get<std::string>();
        std::string status;
        // The result can be ignored, because the first pass has already refused entries without a
        // readable status.
        readString(warning, "status", status);
        // The two texts mean "lifted" and "no warnings or advisories issued". A skipped entry is
        // not added to `taken`, so a lifted "14" followed by one in force still lists "14", and a
        // third is dropped as a duplicate.
        if (code == "00" || status == "解除" || status == "発表警報・注意報はなし" || taken.contains(code)) {
            continue;
        }
        taken.insert(code);
        // The code serves as the id, which is unique within a report thanks to `taken`. The
        // entries keep the document's order.
        report.warnings.push_back({code, weatherWarningTitle(code), area.name, "JMA",
            m_baseURL + "/bosai/#area_type=class10s&area_code=" + jmaPathSegment(area.code) + "&pattern=warning"});
    }
    return report;
}

} // namespace quillfen
