/*
 * Finds the newest rain nowcast frame and builds the addresses of its tiles. latestFrame downloads
 * the frame list and hands the body to frameFromList, which picks one entry and passes its stamps
 * through date, both to check them and to get the observation instant. tileURL runs the same check
 * again, since a caller can hand it a frame that did not come from frameFromList. A client holds
 * only a shared transport and an optional base address; without the address latestFrame fails
 * before sending and tileURL gives nothing.
 */
#include "Quillfen/WeatherMaps/JMARadarClient.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/WeatherMaps/WeatherServiceAddress.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace quillfen {

namespace {
// Goes into the request as its response limit, so that the list cannot grow in memory without
// bound.
constexpr std::size_t maximumFrameListBytes = 4u * 1024u * 1024u;

std::shared_ptr<HttpTransport> networkTransport()
{
    // Allocated once and never deleted, so clients that still exist while the process exits do not
    // meet a destroyed transport.
    static auto* transport = new std::shared_ptr<HttpTransport>(std::make_shared<NetworkHttpTransport>());
    return *transport;
}

Failure<WeatherMapsURLError> failure(WeatherMapsURLError::Code code, std::string detail = {})
{
    return Failure(WeatherMapsURLError{code, std::move(detail)});
}
} // namespace

JMARadarClient::JMARadarClient(std::shared_ptr<HttpTransport> transport, std::optional<std::string> baseURL)
    : m_transport(std::move(transport))
    , m_baseURL(std::move(baseURL))
{
}

JMARadarClient JMARadarClient::standard(const std::optional<std::string>& baseURLSetting)
{
    return JMARadarClient(
        networkTransport(), resolveWeatherServiceBaseURL(baseURLVariable, baseURLSetting, defaultBaseURL));
}

std::optional<Date> JMARadarClient::date(const std::string& timestamp)
{
    // This test has to precede the parsing: stoi throws on letters and accepts signs and leading
    // spaces, and the fixed length keeps every substr below in range.
    if (timestamp.size() != 14
        || !std::all_of(timestamp.begin(), timestamp.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    const auto field = [&](std::size_t at, std::size_t length) { return std::stoi(timestamp.substr(at, length)); };
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0: "20240305123000" gives year 124, month 2,
    // day 5, 12:30:00.
    parts.tm_year = field(0, 4) - 1900;
    parts.tm_mon = field(4, 2) - 1;
    parts.tm_mday = field(6, 2);
    parts.tm_hour = field(8, 2);
    parts.tm_min = field(10, 2);
    parts.tm_sec = field(12, 2);
    // timegm normalises its argument in place, so the fields as read are kept for comparison: 29
    // February 2023 comes back as 1 March and is refused.
    const std::tm asked = parts;
    const std::time_t seconds = timegm(&parts);
    // A date that the calendar had to move (13th month, 31 February, hour 24) does not match.
    if (parts.tm_year != asked.tm_year || parts.tm_mon != asked.tm_mon || parts.tm_mday != asked.tm_mday
        || parts.tm_hour != asked.tm_hour || parts.tm_min != asked.tm_min || parts.tm_sec != asked.tm_sec) {
        return std::nullopt;
    }
    return Date::fromUnix(static_cast<double>(seconds));
}

Result<JMARadarFrame, WeatherMapsURLError> JMARadarClient::frameFromList(const std::string& body)
{
    const auto json = parseJsonText(body);
    if (!json) {
        return failure(WeatherMapsURLError::Code::decoding, json.error());
    }
    if (!json.value().is_array()) {
        return failure(WeatherMapsURLError::Code::decoding, "not an array");
    }
    struct Entry {
        std::string basetime;
        std::string validtime;
    };
    // Stays empty until an entry offers the rain product, which tells an empty or rainless list
    // apart from a malformed one: the first ends in cannotParseResponse, the second in decoding.
    std::optional<Entry> best;
    for (const auto& element : json.value()) {
        if (!element.is_object()) {
            // One malformed entry fails the whole list, even when a usable entry came before it.
            return failure(WeatherMapsURLError::Code::decoding, "an entry is not an object");
        }
        const auto base = element.find("basetime");
        const auto valid = element.find("validtime");
        const auto elements = element.find("elements");
        if (base == element.end() || !base->is_string() || valid == element.end() || !valid->is_string()
            || elements == element.end() || !elements->is_array()) {
            return failure(WeatherMapsURLError::Code::decoding, "an entry lacks a key or has a wrong type");
        }
        bool offersRain = false;
        for (const auto& name : *elements) {
            if (!name.is_string()) {
                return failure(WeatherMapsURLError::Code::decoding, "an element is not a string");
            }
            // The loop runs on after a match so that the type of every remaining name is still
            // checked.
            offersRain = offersRain || name.get_ref<const std::string&>() == "hrpns";
        }
        if (!offersRain) {
            continue;
        }
        Entry entry{base->get<std::string>(), valid->get<std::string>()};
        // Stamps of equal length compare as text in time order, the year coming first. On equal
        // valid times the earlier entry in the list stays.
        if (!best || (entry.validtime != best->validtime && best->validtime < entry.validtime)) {
            best = std::move(entry);
        }
    }
    if (!best) {
        return failure(WeatherMapsURLError::Code::cannotParseResponse, "no frame offers hrpns");
    }
    // Only the chosen entry has its stamps parsed; those of the others are merely compared as
    // text.
    const auto observedAt = date(best->validtime);
    if (!observedAt) {
        return failure(WeatherMapsURLError::Code::cannotParseResponse, "unreadable valid time");
    }
    // The base time becomes part of every tile's address: a damaged or hostile answer must not steer it.
    if (!date(best->basetime)) {
        return failure(WeatherMapsURLError::Code::cannotParseResponse, "unreadable base time");
    }
    return JMARadarFrame{best->basetime, best->validtime, *observedAt};
}

QCoro::Task<Result<JMARadarFrame, WeatherMapsURLError>> JMARadarClient::latestFrame(
    CancellationToken cancellation) const
{
    if (!m_baseURL) {
        co_return failure(WeatherMapsURLError::Code::badServerResponse, "no acceptable address");
    }
    HttpRequest request;
    request.resourceTimeout = serviceAnswerTimeLimit();
    request.url = *m_baseURL + frameListPath;
    request.maximumResponseBytes = maximumFrameListBytes;
    request.cancellation = cancellation;
    // The coroutine's own reference keeps the transport alive while it is suspended. Nothing after
    // the wait reads the client's members.
    std::shared_ptr<HttpTransport> transport = m_transport;
    const HttpResult result = co_await transport->send(std::move(request));
    if (!result) {
        // Cancellation keeps its own code, so that callers can tell it from a network failure.
        if (result.error().kind == HttpError::Kind::cancelled) {
            co_return failure(WeatherMapsURLError::Code::cancelled);
        }
        co_return failure(WeatherMapsURLError::Code::transport, result.error().message);
    }
    const HttpResponse& response = result.value();
    if (!response.isHttp || response.statusCode < 200 || response.statusCode > 299) {
        co_return failure(WeatherMapsURLError::Code::badServerResponse);
    }
    co_return frameFromList(response.body);
}

std::optional<std::string> JMARadarClient::tileURL(const JMARadarFrame& frame, int z, long long x, long long y) const
{
    if (!m_baseURL) {
        return std::nullopt;
    }
    // The time stamps come from the service: only plain "yyyyMMddHHmmss" stamps of real times go into
    // the path.
    if (!date(frame.baseTime) || !date(frame.validTime)) {
        return std::nullopt;
    }
    // The stamps are digits only by now, so they cannot contain one of the placeholders. Zoom 6, x
    // 57, y 25 makes the path end in /surf/hrpns/6/57/25.png.
    std::string path
        = "/bosai/jmatile/data/nowc/" + frame.baseTime + "/none/" + frame.validTime + "/surf/hrpns/{z}/{x}/{y}.png";
    const auto replace = [&path](const std::string& token, const std::string& value) {
        if (const auto at = path.find(token); at != std::string::npos) {
            path.replace(at, token.size(), value);
        }
    };
    replace("{z}", std::to_string(z));
    replace("{x}", std::to_string(x));
    replace("{y}", std::to_string(y));
    return *m_baseURL + path;
}

} // namespace quillfen
