/*
 * Finds the tide station nearest to a point in a yearly HTML page and turns that station's
 * fixed-width text table into a tide forecast. The forecast method works out the year in Japan,
 * gets the station from nearestStation, then fetches the table and hands it to parseTideTable.
 * Station lists stay in m_cached by year, so a stored year needs no second page request. Both
 * parsers skip rows they cannot read, while transport, status and encoding failures end the lookup
 * with an error. Wall-clock times are read in the Asia/Tokyo zone.
 */
#include "Quillfen/EarthData/JMATideClient.h"

#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/EarthData/EarthDataServices.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "core/Copied.h"
#include "platform/Keychain/KeychainText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

const QTimeZone& tokyo()
{
    // Built on first use and then shared by every conversion between instants and Japanese
    // wall-clock time.
    static const QTimeZone zone("Asia/Tokyo");
    return zone;
}

// A field of a table line: its bytes as UTF-8, spaces and tabs trimmed, read as a decimal integer with
// an optional sign.
std::optional<int> field(const std::string& line, std::size_t offset, std::size_t width)
{
    // The bytes are taken without a bounds check, so offset + width must lie within the line;
    // parseTideTable ensures this with its length test.
    QString text = QString::fromUtf8(line.data() + offset, static_cast<qsizetype>(width));
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t')) {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t')) {
        text.chop(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    qsizetype start = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    if (start == text.size()) {
        return std::nullopt;
    }
    // Digits alone may follow the sign: " -5" reads as -5, but "- 5" and "1 2" give nothing.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The instant of a wall-clock time in Japan, or nothing when there is no such date.
std::optional<Date> japanTime(int year, int month, int day, int hour, int minute)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    // Rejects values such as month 13 or hour 24 before a date-time is built from them.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QDateTime local(date, time, tokyo());
    return Date::fromUnix(static_cast<double>(local.toMSecsSinceEpoch()) / 1000.0);
}

// Splits at every line break (LF, CR, CR LF, VT, FF, NEL, LS, PS), dropping empty lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::string current;
    const auto flush = [&] {
        // The empty test makes CR LF count as one break: CR ends the line and LF then finds
        // nothing to store.
        if (!current.empty()) {
            result.push_back(std::move(current));
        }
        current.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            // The multi-byte breaks are matched as UTF-8 bytes: NEL is C2 85, LS is E2 80 A8 and
            // PS is E2 80 A9. The index skips the remaining bytes so that they don't start the
            // next line.
            flush();
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            flush();
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
            && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            flush();
            i += 2;
        } else {
            current.push_back(text[i]);
        }
    }
    // Keeps a last line that has no break after it.
    flush();
    return result;
}

// Degrees and minutes from a coordinate cell: its first two runs of digits.
std::optional<double> degreesAndMinutes(const QString& cell)
{
    std::vector<QString> runs;
    QString run;
    // Any character that is not a digit ends a run, whatever symbol the page uses for degrees. A
    // cell with 35 and 39 gives 35 + 39 / 60 = 35.65. Signs and letters are ignored, so the result
    // is never negative.
    for (const QChar c : cell) {
        if (c.isDigit()) {
            run += c;
        } else if (!run.isEmpty()) {
            runs.push_back(run);
            run.clear();
        }
    }
    if (!run.isEmpty()) {
        runs.push_back(run);
    }
    if (runs.size() < 2) {
        return std::nullopt;
    }
    bool degreesOk = false;
    bool minutesOk = false;
    const double degrees = runs[0].toDouble(&degreesOk);
    const double minutes = runs[1].toDouble(&minutesOk);
    if (!degreesOk || !minutesOk) {
        return std::nullopt;
    }
    return degrees + minutes / 60.0;
}

} // namespace

std::string JMATideService::configuredBaseURL(const SettingsStore* settings)
{
    return earthDataServiceURL(settings, "jmaDataBaseURL", "HALVANE_JMA_DATA_URL", "https://www.data.jma.go.jp");
}

JMATideService::JMATideService(std::shared_ptr<HttpTransport> transport, std::string baseURL)
    : m_transport(std::move(transport))
    , m_baseURL(earthDataEndpoint(baseURL, ""))
{
}

int JMATideService::japanYear(Date now)
{
    // Rounds down to whole milliseconds, also for times before 1970. The year turns at 15:00 UTC:
    // 31 December 2024 at 16:00 UTC is already 2025 in Japan.
    const auto milliseconds = static_cast<qint64>(std::floor(now.unixTime() * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds, tokyo()).date().year();
}

std::vector<JMATideStation> JMATideService::parseStationTable(const std::string& html)
{
    // The five groups are, in order, code, name, latitude, longitude and datum height. Compiled
    // once and reused by later calls.
    static const QRegularExpression row(QStringLiteral(
        R"((?s)<tr\s+class="mtx"><td>\d+</td>\s*<td>([^<]+)</td><td><a[^>]*>([^<]+)</a></td>\s*<td>([^<]+)</td>\s*<td>([^<]+)</td>\s*<td>([^<]+)</td>)"));
    std::vector<JMATideStation> stations;
    auto matches = row.globalMatch(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.lastCapturedIndex() < 5) {
            continue;
        }
        const auto latitude = degreesAndMinutes(match.captured(3));
        const auto longitude = degreesAndMinutes(match.captured(4));
        if (!latitude || !longitude) {
            continue;
        }
        JMATideStation station;
        station.code = trimmingWhitespaceAndNewlines(match.captured(1).toStdString());
        station.name = trimmingWhitespaceAndNewlines(match.captured(2).toStdString());
        station.latitude = *latitude;
        station.longitude = *longitude;
        // A cell that is not a number leaves the datum height empty and the station is still
        // listed; parseTideTable then leaves the levels unshifted.
        station.chartDatumBelowMSLCentimeters
            = parseWholeDecimal(trimmingWhitespaceAndNewlines(match.captured(5).toStdString()));
        stations.push_back(std::move(station));
    }
    return stations;
}

TideForecastResult JMATideService::parseTideTable(const std::string& text, const JMATideStation& station, Date now)
{
    const Date start = now - 10800;
    const Date end = now + 259200;
    // Centimetres become metres here. With a datum 120 cm below mean sea level, a table value of
    // 150 becomes 1.5 - 1.2 = 0.3 m.
    const double offset = station.chartDatumBelowMSLCentimeters.value_or(0) / 100.0;
    std::vector<TideSample> samples;
    std::vector<TideEvent> events;
    for (const std::string& line : lines(text)) {
        // The last low-water slot ends at 108 + 4 * 7 = 136, so this one test covers every field
        // read below. Columns are byte offsets: hourly levels in 0 to 71, the date in 72 to 77,
        // high waters from 80 and low waters from 108.
        if (line.size() < 136) {
            continue;
        }
        const auto yy = field(line, 72, 2);
        const auto month = field(line, 74, 2);
        const auto day = field(line, 76, 2);
        if (!yy || !month || !day) {
            continue;
        }
        // The table writes two year digits, so 25 means 2025.
        const int year = 2000 + *yy;
        for (int hour = 0; hour < 24; ++hour) {
            const auto value = field(line, static_cast<std::size_t>(3 * hour), 3);
            // An unreadable hour loses just that sample; the rest of the line still counts.
            if (!value) {
                continue;
            }
            const auto date = japanTime(year, *month, *day, hour, 0);
            if (date && *date >= start && *date <= end) {
                samples.push_back({*date, *value / 100.0 - offset});
            }
        }
        for (const auto& [kind, base] : {std::pair{TideEventKind::high, 80}, std::pair{TideEventKind::low, 108}}) {
            for (int slot = 0; slot < 4; ++slot) {
                // Each slot is seven bytes, four for the time and three for the level. The third
                // high water (slot 2) has its time at 80 + 14 = 94 and its level at 98.
                const auto time = field(line, static_cast<std::size_t>(base + 7 * slot), 4);
                const auto level = field(line, static_cast<std::size_t>(base + 4 + 7 * slot), 3);
                if (!time || *time == 9999 || !level || *level == 999) {
                    continue;
                }
                // The time is hours and minutes in one number: 1435 gives 14:35, and a
                // space-padded " 535" gives 5:35.
                const auto date = japanTime(year, *month, *day, *time / 100, *time % 100);
                // Events must lie strictly after now and have no upper limit here, unlike the
                // samples, which also reach back three hours.
                if (date && *date > now) {
                    events.push_back({kind, *date, *level / 100.0 - offset});
                }
            }
        }
    }
    // Events are gathered day by day with highs before lows, so sorting is what puts them in time
    // order. Equal times keep their table order.
    std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    // Must test the same value as offset does, so that the label names the level the heights were
    // measured from.
    const std::string datum
        = station.chartDatumBelowMSLCentimeters ? "relative to mean sea level" : "relative to local chart datum";
    return finishTideForecast(
        "Japan Meteorological Agency (JMA)", station.name, datum, std::move(samples), std::move(events), now);
}

// The service must outlive the task, because its members are used again after the request. Calls
// that overlap before a year is stored each send their own request.
QCoro::Task<Result<JMATideStation, TideLookupError>> JMATideService::nearestStation(
    int year, double latitude, double longitude, CancellationToken cancellation)
{
    auto cached = m_cached.find(year);
    if (cached == m_cached.end()) {
        if (m_baseURL.empty()) {
            co_return Failure(TideLookupError::badServerResponse());
        }
        HttpRequest request;
        request.resourceTimeout = serviceAnswerTimeLimit();
        request.url = m_baseURL + "/kaiyou/db/tide/suisan/station" + std::to_string(year) + ".php";
        request.cancellation = cancellation;
        const HttpResult answer = co_await m_transport->send(std::move(request));
        if (!answer) {
            co_return Failure(TideLookupError::of(answer.error()));
        }
        // The encoding is checked here because QString::fromUtf8 would silently replace malformed
        // bytes while the table is parsed.
        if (!isSuccessfulHttpResponse(answer.value()) || !isWellFormedUTF8(answer.value().body)) {
            co_return Failure(TideLookupError::badServerResponse());
        }
        // Reached after every failure has returned, so a failed request is not remembered and a
        // later call asks again. The iterator is renewed because the old one is the end of the
        // map; insert_or_assign also copes with another call having stored the year during the
        // wait.
        cached = m_cached.insert_or_assign(year, parseStationTable(answer.value().body)).first;
    }
    const auto index = nearestStationIndex(cached->second, latitude, longitude);
    if (!index) {
        co_return Failure(TideLookupError::of(TideServiceError::Case::unavailableForLocation));
    }
    co_return copied(cached->second[*index]);
}

QCoro::Task<TideForecastResult> JMATideService::forecast(
    double latitude, double longitude, Date now, CancellationToken cancellation)
{
    // One year serves both requests, so the station comes from the same year's list as the table.
    const int year = japanYear(now);
    const auto station = co_await nearestStation(year, latitude, longitude, cancellation);
    if (!station) {
        co_return Failure(station.error());
    }
    // A station code that cannot stand in a path has no table to read.
    const std::string& code = station.value().code;
    // A slash would add a path segment, a question mark or hash would end the path, and a percent
    // sign would start an escape.
    if (code.empty() || code.find_first_of("/?#%\\ ") != std::string::npos) {
        co_return Failure(TideLookupError::of(TideServiceError::Case::invalidOfficialData));
    }
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    // The base address cannot be empty here: nearestStation fails on an empty one before it can
    // store any station list.
    request.url = m_baseURL + "/kaiyou/data/db/tide/suisan/txt/" + std::to_string(year) + "/" + code + ".txt";
    request.cancellation = cancellation;
    const HttpResult answer = co_await m_transport->send(std::move(request));
    if (!answer) {
        co_return Failure(TideLookupError::of(answer.error()));
    }
    if (!isSuccessfulHttpResponse(answer.value()) || !isWellFormedUTF8(answer.value().body)) {
        co_return Failure(TideLookupError::badServerResponse());
    }
    co_return parseTideTable(answer.value().body, station.value(), now);
}

} // namespace quillfen
