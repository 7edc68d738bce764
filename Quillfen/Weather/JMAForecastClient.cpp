/*
 * Turns a coordinate into a JMA forecast by way of two documents. `forecast` finds the area in the
 * shared list, fetches the office document and passes it to `officeForecast`, which must succeed;
 * it then fetches the point document for `pointForecast`, whose failure merely leaves the hourly
 * rows out. Decoding is split in two: the helpers first turn the office JSON into plain reports,
 * strictly, and `officeForecast` then picks the entries of one area from them. Times and values
 * arrive as parallel lists joined by index, so nothing may be dropped from one list before the
 * joining.
 */
#include "Quillfen/Weather/JMAForecastClient.h"

#include "Quillfen/Weather/WeatherEndpoints.h"
#include "Quillfen/Weather/WeatherJson.h"

#include <algorithm>
#include <map>
#include <set>

namespace quillfen {

namespace {

// An unset list means the key was absent or null, which differs from an empty list. `findEntry`
// relies on this to tell apart the entries that one area has in several series.
struct AreaEntry {
    std::string name;
    std::string code;
    std::optional<std::vector<std::string>> weatherCodes;
    std::optional<std::vector<std::string>> weathers;
    std::optional<std::vector<std::string>> pops;
};

struct TimeSeries {
    std::vector<Date> timeDefines;
    std::vector<AreaEntry> areas;
};

struct Report {
    std::string publishingOffice;
    Date reportDatetime;
    std::vector<TimeSeries> timeSeries;
};

// Returns the problem as text, or nothing on success, so a set result means failure. `series` may
// then be half filled, and the caller drops it.
std::optional<std::string> decodeTimeSeries(const Json& value, TimeSeries& series)
{
    if (!value.is_object()) {
        return "a time series is not an object";
    }
    const Json* times = member(value, "timeDefines");
    if (!times || !readDates(*times, series.timeDefines)) {
        return "a time series lacks its times";
    }
    const Json* areas = member(value, "areas");
    if (!areas || !areas->is_array()) {
        return "a time series lacks its areas";
    }
    for (const auto& item : *areas) {
        AreaEntry entry;
        const Json* identity = item.is_object() ? member(item, "area") : nullptr;
        if (!identity || !identity->is_object() || !readString(*identity, "name", entry.name)
            || !readString(*identity, "code", entry.code)) {
            return "an area entry lacks its name or code";
        }
        for (const auto& [key, target] :
            {std::pair<const char*, std::optional<std::vector<std::string>>*>{"weatherCodes", &entry.weatherCodes},
                {"weathers", &entry.weathers}, {"pops", &entry.pops}}) {
            // An absent or null list is accepted and stays unset, but one of the wrong type
            // rejects the whole document.
            if (const Json* list = member(item, key); list && !list->is_null()) {
                std::vector<std::string> strings;
                if (!readStrings(*list, strings)) {
                    return std::string("an area entry's ") + key + " are not texts";
                }
                *target = std::move(strings);
            }
        }
        series.areas.push_back(std::move(entry));
    }
    return std::nullopt;
}

WeatherResult<std::vector<Report>> decodeReports(const std::string& data)
{
    // With exceptions turned off by the last argument, malformed text comes back as a discarded
    // value, which the next test catches.
    const Json document = Json::parse(data, nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        return Failure(WeatherError::decoding("the office forecast is not a list of reports"));
    }
    std::vector<Report> reports;
    for (const auto& item : document) {
        Report report;
        if (!item.is_object() || !readString(item, "publishingOffice", report.publishingOffice)) {
            return Failure(WeatherError::decoding("a report lacks its publishing office"));
        }
        const Json* issued = member(item, "reportDatetime");
        std::optional<Date> date = issued ? readDate(*issued) : std::nullopt;
        if (!date) {
            return Failure(WeatherError::decoding("a report lacks its report time"));
        }
        report.reportDatetime = *date;
        const Json* series = member(item, "timeSeries");
        if (!series || !series->is_array()) {
            return Failure(WeatherError::decoding("a report lacks its time series"));
        }
        for (const auto& entry : *series) {
            TimeSeries decoded;
            if (const auto problem = decodeTimeSeries(entry, decoded)) {
                return Failure(WeatherError::decoding(*problem));
            }
            report.timeSeries.push_back(std::move(decoded));
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

// The first entry of the report for the area that has the list chosen by `has`, with its series.
template <typename Has>
std::optional<std::pair<const TimeSeries*, const AreaEntry*>> findEntry(
    const Report& report, const std::string& code, Has has)
{
    // Searches in document order. The result points into `report`, which must therefore outlive it
    // and stay unchanged. An area listed in one series with `weathers` and in another with `pops`
    // is found in either, depending on the predicate.
    for (const auto& series : report.timeSeries) {
        for (const auto& entry : series.areas) {
            if (entry.code == code && has(entry)) {
                return std::make_pair(&series, &entry);
            }
        }
    }
    return std::nullopt;
}

// Accepts an optional sign and one to nine digits, and nothing else: "+30" gives 30, while an
// empty text, a lone "-" or "30%" gives nothing. Nine digits reach at most 999999999, which fits a
// 32-bit int, so the sum below cannot overflow.
std::optional<int> parsePercent(const std::string& text)
{
    std::size_t index = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (index >= text.size() || text.size() - index > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = index; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -value : value;
}

} // namespace

JMAForecastClient::JMAForecastClient(
    std::shared_ptr<HttpTransport> transport, std::string baseURL, std::shared_ptr<JMAForecastAreaStore> areas)
    : m_transport(transport ? std::move(transport) : weatherHttpTransport())
    , m_baseURL(baseURL.empty() ? WeatherEndpoints::fromEnvironment().jma
                                : acceptedWeatherBaseURL(baseURL, WeatherEndpoints::fromEnvironment().jma))
    , m_areas(areas ? std::move(areas) : JMAForecastAreaStore::shared())
{
}

// The first report must hold the area and supplies the periods with their own texts, the
// precipitation windows and the issue data. Later reports only add periods, and their texts are
// derived from the weather codes.
WeatherResult<JMAForecast> JMAForecastClient::officeForecast(const std::string& data, const JMAForecastArea& area)
{
    auto decoded = decodeReports(data);
    if (!decoded) {
        return Failure(decoded.error());
    }
    const auto& reports = decoded.value();
    if (reports.empty()) {
        return Failure(WeatherError::of(WeatherServiceError::forecastAreaMissing));
    }
    const Report& first = reports.front();
    const auto shortRange
        = findEntry(first, area.code, [](const AreaEntry& entry) { return entry.weathers.has_value(); });
    if (!shortRange || !shortRange->second->weatherCodes) {
        return Failure(WeatherError::of(WeatherServiceError::forecastAreaMissing));
    }
    std::vector<JMAForecastPeriod> periods;
    {
        const auto& [series, entry] = *shortRange;
        // The shortest list sets the count, so with three times, three codes and two texts just
        // two periods are made and no index runs past an end.
        const std::size_t count
            = std::min({series->timeDefines.size(), entry->weatherCodes->size(), entry->weathers->size()});
        for (std::size_t i = 0; i < count; ++i) {
            periods.push_back({series->timeDefines[i], (*entry->weatherCodes)[i], (*entry->weathers)[i]});
        }
    }
    for (std::size_t r = 1; r < reports.size(); ++r) {
        const auto weekly
            = findEntry(reports[r], area.code, [](const AreaEntry& entry) { return entry.weatherCodes.has_value(); });
        // A later report that does not list the area adds no periods; it is not an error.
        if (!weekly) {
            continue;
        }
        const auto& [series, entry] = *weekly;
        const std::size_t count = std::min(series->timeDefines.size(), entry->weatherCodes->size());
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& code = (*entry->weatherCodes)[i];
            periods.push_back({series->timeDefines[i], code, jmaWeatherCategoryTitle(jmaWeatherCategory(code))});
        }
    }
    // The sort must be stable: the first report's periods were added first, so they stay ahead of
    // a later report's period with the same start, and the loop below keeps the one that comes
    // first.
    std::stable_sort(periods.begin(), periods.end(),
        [](const JMAForecastPeriod& a, const JMAForecastPeriod& b) { return a.start < b.start; });
    std::vector<JMAForecastPeriod> daily;
    std::set<int> days;
    for (auto& period : periods) {
        // Keeps the earliest period of each Japanese calendar day. If the first report has today
        // 17:00 and tomorrow 00:00 and the next one starts tomorrow 00:00 as well, the latter is
        // dropped as a repeat.
        if (days.insert(weatherCalendarDay(period.start, japanTimeZone)).second) {
            daily.push_back(std::move(period));
        }
    }

    std::vector<JMAPrecipitationPeriod> windows;
    if (const auto pops = findEntry(first, area.code, [](const AreaEntry& entry) { return entry.pops.has_value(); })) {
        const auto& [series, entry] = *pops;
        const std::size_t count = std::min(series->timeDefines.size(), entry->pops->size());
        for (std::size_t i = 0; i < count; ++i) {
            const auto probability = parsePercent((*entry->pops)[i]);
            // An unreadable probability loses its own window only; the index still advances, so
            // later values stay with their times.
            if (!probability) {
                continue;
            }
            const Date start = series->timeDefines[i];
            // A window ends where the next time begins, even when that time has no probability of
            // its own. The last time has no successor and gets 21600 seconds, or six hours: 18:00
            // runs to 24:00.
            const Date end = i + 1 < series->timeDefines.size() ? series->timeDefines[i + 1] : start + 21600.0;
            windows.push_back({start, end, *probability});
        }
    }

    JMAForecast forecast;
    forecast.areaName = shortRange->second->name;
    forecast.areaEnglishName = area.englishName;
    forecast.publishingOffice = first.publishingOffice;
    forecast.issuedAt = first.reportDatetime;
    forecast.periods = std::move(daily);
    forecast.precipitationPeriods = std::move(windows);
    return forecast;
}

// The weather texts and the temperatures come in two series, each with its own times. The rows
// follow the weather series, and temperatures are attached to them by instant rather than by
// position.
WeatherResult<std::vector<JMAHourlyPeriod>> JMAForecastClient::pointForecast(const std::string& data)
{
    const Json document = Json::parse(data, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Failure(WeatherError::decoding("the point forecast is not an object"));
    }
    const Json* areaSeries = member(document, "areaTimeSeries");
    const Json* pointSeries = member(document, "pointTimeSeries");
    if (!areaSeries || !pointSeries || !areaSeries->is_object() || !pointSeries->is_object()) {
        return Failure(WeatherError::decoding("the point forecast lacks its series"));
    }
    // One unreadable time fails the whole series. Skipping it would shift the later times against
    // the values they are paired with by index.
    const auto timeObjects = [](const Json& series, std::vector<Date>& out) {
        const Json* list = member(series, "timeDefines");
        if (!list || !list->is_array()) {
            return false;
        }
        for (const auto& item : *list) {
            const Json* time = item.is_object() ? member(item, "dateTime") : nullptr;
            const auto date = time ? readDate(*time) : std::nullopt;
            if (!date) {
                return false;
            }
            out.push_back(*date);
        }
        return true;
    };
    std::vector<Date> areaTimes;
    std::vector<Date> pointTimes;
    std::vector<std::string> weather;
    std::vector<std::int64_t> temperatures;
    const Json* weatherList = member(*areaSeries, "weather");
    const Json* temperatureList = member(*pointSeries, "temperature");
    if (!timeObjects(*areaSeries, areaTimes) || !timeObjects(*pointSeries, pointTimes) || !weatherList
        || !readStrings(*weatherList, weather) || !temperatureList || !readIntegers(*temperatureList, temperatures)) {
        return Failure(WeatherError::decoding("the point forecast's series are incomplete"));
    }
    // The first temperature of an instant listed twice is kept.
    std::map<Date, double> temperatureAt;
    for (std::size_t i = 0; i < std::min(pointTimes.size(), temperatures.size()); ++i) {
        temperatureAt.emplace(pointTimes[i], static_cast<double>(temperatures[i]));
    }
    std::vector<JMAHourlyPeriod> rows;
    for (std::size_t i = 0; i < std::min(areaTimes.size(), weather.size()); ++i) {
        JMAHourlyPeriod row;
        row.date = areaTimes[i];
        row.weatherText = weather[i];
        // The instants must be equal. With weather at 09:00 and 12:00 and a temperature at 12:00
        // alone, the 09:00 row is kept without a temperature.
        if (const auto found = temperatureAt.find(areaTimes[i]); found != temperatureAt.end()) {
            row.temperatureCelsius = found->second;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The steps run in sequence, since the office code and the area code in the two addresses come
// from the area found first. An error up to and including the office document ends the request.
QCoro::Task<WeatherResult<JMAForecast>> JMAForecastClient::forecast(
    double latitude, double longitude, CancellationToken cancellation) const
{
    // The store lives as long as this request, whatever happens to the client meanwhile.
    const auto store = m_areas;
    // Copied, as is the address below, because the client may be gone after the first `co_await`.
    // From there on the code must use locals and static members, not the client's fields.
    const auto transport = m_transport;
    const std::string baseURL = m_baseURL;
    const auto loaded = co_await store->areas();
    if (!loaded) {
        co_return Failure(loaded.error());
    }
    const auto area = JMAForecastArea::area(latitude, longitude, *loaded.value());
    if (!area) {
        co_return Failure(WeatherError::of(WeatherServiceError::outsideJMAForecastArea));
    }
    HttpRequest office;
    office.url = baseURL + "/bosai/forecast/data/forecast/" + jmaPathSegment(area->officeCode) + ".json";
    office.maximumResponseBytes = maximumDocumentBytes;
    office.cancellation = cancellation;
    const HttpResult officeReply = co_await transport->send(office);
    if (!officeReply) {
        co_return Failure(WeatherError::of(officeReply.error()));
    }
    if (!isSuccessfulHttp(officeReply.value())) {
        co_return Failure(WeatherError::of(WeatherURLError::badServerResponse));
    }
    auto built = officeForecast(officeReply.value().body, *area);
    if (!built) {
        co_return Failure(built.error());
    }
    JMAForecast result = std::move(built).value();

    HttpRequest point;
    point.url = baseURL + "/bosai/jmatile/data/wdist/VPFD/" + jmaPathSegment(area->code) + ".json";
    point.maximumResponseBytes = maximumDocumentBytes;
    point.cancellation = cancellation;
    const HttpResult pointReply = co_await transport->send(point);
    // From here on a failure is no longer reported: the office forecast is already complete, so it
    // is returned without hourly rows.
    if (!pointReply || !isSuccessfulHttp(pointReply.value())) {
        co_return result;
    }
    auto rows = pointForecast(pointReply.value().body);
    if (!rows) {
        co_return result;
    }
    for (auto& row : rows.value()) {
        for (const auto& window : result.precipitationPeriods) {
            // The start belongs to the window and the end does not, so a row at 12:00 takes its
            // probability from 12:00–18:00 and not from 06:00–12:00. A row outside the windows
            // keeps its probability unset.
            if (window.start <= row.date && row.date < window.end) {
                row.precipitationProbability = window.probability;
                break;
            }
        }
    }
    // Comes after the loop because it moves the rows out.
    result.hourly = std::move(rows).value();
    co_return result;
}

} // namespace quillfen
