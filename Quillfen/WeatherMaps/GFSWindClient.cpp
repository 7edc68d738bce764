/*
 * Answers a request for the wind over a map from a cached field when that is recent and large
 * enough, and otherwise from a download. `windField` checks the cache, then joins or starts a
 * `Download` record; `runDownload` drives `download` through the candidate runs, stores the
 * outcome in the record and resumes the callers waiting on it. `download` asks for one run after
 * another until an answer decodes, and leaves decoding and the cache file to the thread pool. The
 * list of downloads, their records and the memory cache have no lock, so the code outside the
 * pool's lambda must stay on one thread.
 */
#include "Quillfen/WeatherMaps/GFSWindClient.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "Quillfen/Foundation/ServiceAnswerTimeLimit.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/WeatherMaps/GFSWindGRIB2Decoder.h"
#include "Quillfen/WeatherMaps/WeatherMapsFiles.h"
#include "Quillfen/WeatherMaps/WeatherServiceAddress.h"
#include "core/PrivateFolder.h"

#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <coroutine>
#include <cstdlib>
#include <ctime>

namespace quillfen {

namespace {

// A number with two fraction digits and a full stop, whatever the process's locale.
std::string twoDecimals(double value)
{
    // The buffer is ample for degrees (359.75 gives "359.75"); a value with too many digits for it
    // makes `to_chars` report an error and comes out as "nan".
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string("nan");
}

std::string zeroPadded(long value, int width)
{
    std::string digits = std::to_string(value);
    // Pads but does not cut: 8 at width 3 gives "008", and 120 stays "120".
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

// The cache file is our own; a field of a global 0.25-degree pair is far below this.
constexpr std::size_t maximumCacheFileBytes = 256u * 1024u * 1024u;
// The answer of the filter for a box; a global 0.25-degree pair at 16 bits is about 4 MB.
constexpr std::size_t maximumResponseBytes = 64u * 1024u * 1024u;

} // namespace

GFSWindClient::GFSWindClient(
    std::shared_ptr<HttpTransport> transport, std::optional<std::string> baseURL, std::optional<std::string> cacheFile)
    : m_transport(std::move(transport))
    , m_baseURL(std::move(baseURL))
    , m_cacheFile(std::move(cacheFile))
{
}

GFSWindClient& GFSWindClient::shared(const std::optional<std::string>& baseURLSetting)
{
    // The initialiser runs once, so the setting passed by later calls has no effect. The client is
    // not deleted, so no destructor runs for it at process exit.
    static auto* client = new GFSWindClient(std::make_shared<NetworkHttpTransport>(),
        resolveWeatherServiceBaseURL(baseURLVariable, baseURLSetting, defaultBaseURL), defaultCacheFile());
    return *client;
}

std::optional<std::string> GFSWindClient::defaultCacheFile()
{
    std::string caches;
    // A relative or empty value is ignored and the home folder is used instead.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
        caches = xdg;
    } else {
        const auto home = userHomeFolder();
        if (!home || home->empty()) {
            return std::nullopt;
        }
        caches = *home + "/.cache";
    }
    return caches + "/Halvane/gfs-wind-field.json";
}

GFSWindRequestBox GFSWindClient::requestBox(
    double latitude, double longitude, double latitudeSpan, double longitudeSpan)
{
    // `fmod` keeps the sign of its first argument, so western longitudes need the addition: -74
    // stays -74 and becomes 286.
    double lon = std::fmod(longitude, 360.0);
    if (lon < 0) {
        lon += 360;
    }
    // Each edge gets half a degree of margin and is then rounded outward to a quarter degree, the
    // step of the grid. Latitude 40.1 with a span of 2 gives 38.6 and 41.6, hence south 38.5 and
    // north 41.75. Because of the rounding, small movements of the map often give the same box,
    // which lets them share a download or a cached field.
    GFSWindRequestBox box;
    box.south = std::max(std::floor((latitude - latitudeSpan / 2 - 0.5) * 4) / 4, -90.0);
    box.north = std::min(std::ceil((latitude + latitudeSpan / 2 + 0.5) * 4) / 4, 90.0);
    box.west = std::floor((lon - longitudeSpan / 2 - 0.5) * 4) / 4;
    // The box is cut at 0 and 360 and does not wrap: longitude 1 with a span of 4 gives -1.5 here,
    // so west becomes 0.
    if (box.west < 0) {
        box.west = 0;
    }
    box.east = std::min(std::ceil((lon + longitudeSpan / 2 + 0.5) * 4) / 4, 360.0);
    return box;
}

std::uint64_t GFSWindClient::maximumValuesPerMessage(const GFSWindRequestBox& box)
{
    // The filter answers the points of the box on the 0.25-degree grid, both edges included; one more
    // row and column on each side leave room for its rounding.
    const double columns = std::round((box.east - box.west) * 4) + 3;
    // For south 38.5 and north 41.75 this is 13 steps + 3 = 16: the 14 rows of the box and one
    // more on each side.
    const double rows = std::round((box.north - box.south) * 4) + 3;
    // Written as a negation so that a NaN edge also ends here. With a limit of 0 the decoder
    // refuses a message that declares one value or more.
    if (!(columns > 0 && rows > 0)) {
        return 0;
    }
    const double points = columns * rows;
    // Compared as doubles before the conversion, because converting a double too large for the
    // integer type is undefined.
    const auto most = static_cast<double>(GFSWindGRIB2Decoder::maximumValueCount);
    return points >= most ? GFSWindGRIB2Decoder::maximumValueCount : static_cast<std::uint64_t>(points);
}

std::vector<Date> GFSWindClient::candidateRuns(Date now)
{
    // 18,000 s are the five hours' wait, 21,600 s the six hours between runs. Multiples of six
    // hours in Unix time fall on 00, 06, 12 and 18 UTC. At 13:30 UTC the time becomes 08:30 and
    // the newest candidate 06:00, followed by 00:00 and, on the day before, 18:00 and 12:00.
    const double t = (now - 18'000).unixTime();
    // Without candidates the loop in `download` does not run, and the caller gets `unavailable`.
    if (!std::isfinite(t)) {
        return {};
    }
    const Date base = Date::fromUnix(std::floor(t / 21'600) * 21'600);
    return {base, base - 21'600, base - 43'200, base - 64'800};
}

int GFSWindClient::forecastHour(Date now, Date run)
{
    // At 13:30 the 06:00 run is 7.5 hours old, which gives hour 8; the 00:00 run gives 14. An
    // older run is thus asked for a later hour, so that each candidate describes about the same
    // moment. Clamping happens before the conversion to int, which could not hold a very large
    // value.
    const double hours = std::round((now - run) / 3600);
    return static_cast<int>(std::clamp(hours, 0.0, 120.0));
}

std::string GFSWindClient::requestURL(const std::string& baseURL, const GFSWindRequestBox& box, Date run, int hour)
{
    // Runs are named in UTC, so local time would ask for the wrong file. A time that cannot be
    // broken down gives an empty address, which `download` skips.
    const auto seconds = static_cast<std::time_t>(run.unixTime());
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) {
        return {};
    }
    // The run's hour occurs in both the file name and the folder, and the two must agree. The
    // 06:00 run at hour 8 gives "gfs.t06z.pgrb2.0p25.f008" and a folder ending in "/06/atmos".
    const std::string runHour = zeroPadded(utc.tm_hour, 2);
    return baseURL + "/cgi-bin/filter_gfs_0p25.pl?file=gfs.t" + runHour + "z.pgrb2.0p25.f" + zeroPadded(hour, 3)
        + "&lev_10_m_above_ground=on&var_UGRD=on&var_VGRD=on&subregion=&leftlon=" + twoDecimals(box.west)
        + "&rightlon=" + twoDecimals(box.east) + "&toplat=" + twoDecimals(box.north)
        + "&bottomlat=" + twoDecimals(box.south) + "&dir=/gfs." + zeroPadded(utc.tm_year + 1900L, 4)
        + zeroPadded(utc.tm_mon + 1, 2) + zeroPadded(utc.tm_mday, 2) + "/" + runHour + "/atmos";
}

std::optional<GFSWindField> GFSWindClient::cachedField()
{
    // The file is read on the calling thread, and only while the memory cache is empty. When
    // reading, parsing or decoding fails, the memory cache stays empty and the next call tries the
    // file again.
    if (m_memoryCache) {
        return m_memoryCache;
    }
    if (!m_cacheFile) {
        return std::nullopt;
    }
    const auto contents = readWeatherMapsFile(*m_cacheFile, maximumCacheFileBytes);
    if (!contents) {
        return std::nullopt;
    }
    const auto json = parseJsonText(*contents);
    if (!json) {
        return std::nullopt;
    }
    auto field = decodeGFSWindField(json.value());
    if (!field) {
        return std::nullopt;
    }
    m_memoryCache = std::move(field).value();
    return m_memoryCache;
}

void GFSWindClient::saveToDisk(const GFSWindField& field) const
{
    if (m_cacheFile) {
        writeCacheFile(*m_cacheFile, field);
    }
}

// Static and given its path, so that the pool's lambda can call it without touching the client's
// members.
void GFSWindClient::writeCacheFile(const std::string& cacheFile, const GFSWindField& field)
{
    const auto json = encodeGFSWindField(field);
    if (!json) {
        return;
    }
    const auto text = encodeJsonText(json.value());
    if (!text) {
        return;
    }
    writeWeatherMapsFileAtomically(cacheFile, text.value());
}

// One download of a box's field and the callers waiting for it.
struct GFSWindClient::Download {
    // The key for joining: a later call with an equal box waits on this record.
    GFSWindRequestBox box;
    CancellationSource source;
    int interested = 0; // callers waiting and not cancelled
    std::optional<Outcome> outcome;
    std::vector<std::coroutine_handle<>> waiters;

    // Suspends a caller until `runDownload` has filled in the outcome. When it is already there
    // the caller does not suspend, since the list of waiters is resumed just once. The outcome is
    // copied because several callers may share the record.
    struct Awaiter {
        std::shared_ptr<Download> download;
        bool await_ready() const { return download->outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { download->waiters.push_back(handle); }
        Outcome await_resume() const { return *download->outcome; }
    };
};

QCoro::Task<Result<GFSWindField, GFSWindClientError>> GFSWindClient::windField(double latitude, double longitude,
    double latitudeSpan, double longitudeSpan, Date now, CancellationToken cancellation)
{
    const GFSWindRequestBox box = requestBox(latitude, longitude, latitudeSpan, longitudeSpan);
    if (const auto cached = cachedField()) {
        // The field's edges come from the message and the box's from rounding, so equal edges may
        // differ in the last digits. A thousandth of a degree absorbs that and is tiny beside the
        // 0.25-degree step.
        constexpr double tolerance = 0.001;
        const bool fresh = now - cached->fetchedAt < reuseInterval;
        const bool covers = cached->southLatitude <= box.south + tolerance
            && cached->northLatitude >= box.north - tolerance && cached->westLongitude <= box.west + tolerance
            && cached->eastLongitude >= box.east - tolerance;
        if (fresh && covers) {
            co_return *cached;
        }
    }
    // Checked after the cache, so even a cancelled caller gets a usable cached field, but it
    // starts no download.
    if (cancellation.isCancelled()) {
        co_return Failure(GFSWindClientError{GFSWindError::unavailable, true});
    }
    // A download of the same box that runs is joined; otherwise one starts, in a task of its own.
    std::shared_ptr<Download> download;
    for (const auto& running : m_downloads) {
        // A cancelled download stays listed until its task ends. A new caller must not join it, or
        // it would receive somebody else's cancellation.
        if (running->box == box && !running->source.isCancelled()) {
            download = running;
        }
    }
    if (!download) {
        // The record is listed before its task starts, because `runDownload` takes it off the list
        // at the end. The task ignores the token it is given: the record's own `source` is what
        // stops it. It uses `this`, so the client must outlive it.
        download = std::make_shared<Download>();
        download->box = box;
        m_downloads.push_back(download);
        TaskHandle::start([this, download, now](CancellationToken) { return runDownload(download, now); });
    }
    // Counted before the callback below is registered, so that a cancellation takes off a caller
    // already added. With two callers, the first cancellation leaves 1 and the download goes on;
    // the second leaves 0 and stops it.
    ++download->interested;
    // A caller cancelled stops counting; the download stops when no caller is left for it.
    const CancellationRegistration registration = cancellation.onCancel([weak = std::weak_ptr<Download>(download)] {
        if (const auto held = weak.lock(); held && --held->interested == 0) {
            held->source.cancel();
        }
    });
    Download::Awaiter waiting{download};
    Outcome outcome = co_await waiting;
    // A cancelled caller is resumed together with the others when the download ends, and even a
    // good field is then replaced by the cancelled error.
    if (cancellation.isCancelled()) {
        co_return Failure(GFSWindClientError{GFSWindError::unavailable, true});
    }
    co_return outcome;
}

QCoro::Task<> GFSWindClient::runDownload(std::shared_ptr<Download> running, Date now)
{
    Outcome outcome = co_await download(running->box, now, running->source.token());
    // Taken off the list before the callers are resumed, so that one that asks again at once
    // starts afresh instead of joining a finished record. The outcome must also be stored first,
    // because `await_resume` reads it.
    std::erase(m_downloads, running);
    running->outcome.emplace(std::move(outcome));
    // Each `resume` runs a caller's code up to its next suspension, so the loop works on a list of
    // its own that such code cannot change.
    auto waiters = std::move(running->waiters);
    running->waiters.clear();
    for (auto handle : waiters) {
        handle.resume();
    }
}

QCoro::Task<GFSWindClient::Outcome> GFSWindClient::download(
    GFSWindRequestBox box, Date now, CancellationToken cancellation)
{
    const std::vector<Date> runs = candidateRuns(now);
    // Newest run first. Each `continue` below gives up on one run and moves to the next older one;
    // cancellation ends the loop.
    for (const Date run : runs) {
        if (cancellation.isCancelled()) {
            co_return Failure(GFSWindClientError{GFSWindError::unavailable, true});
        }
        if (!m_baseURL) {
            continue;
        }
        const int hour = forecastHour(now, run);
        HttpRequest request;
        request.resourceTimeout = serviceAnswerTimeLimit();
        request.url = requestURL(*m_baseURL, box, run, hour);
        if (request.url.empty()) {
            continue;
        }
        request.timeout = std::chrono::seconds(25);
        request.maximumResponseBytes = maximumResponseBytes;
        request.cancellation = cancellation;
        // A copy held by the coroutine keeps the transport alive while the request is under way.
        std::shared_ptr<HttpTransport> transport = m_transport;
        HttpResult result = co_await transport->send(std::move(request));
        if (!result) {
            // Cancellation must not count as a failed run, or the loop would go on to the next
            // one.
            if (result.error().kind == HttpError::Kind::cancelled || cancellation.isCancelled()) {
                co_return Failure(GFSWindClientError{GFSWindError::unavailable, true});
            }
            continue;
        }
        HttpResponse& response = result.value();
        // A status of 2xx is not enough: a service may send an error page with 200. The body must
        // also begin with the letters that open a GRIB message.
        if (!response.isHttp || response.statusCode < 200 || response.statusCode > 299 || response.body.size() < 4
            || response.body.compare(0, 4, "GRIB") != 0) {
            continue;
        }
        // Decoding and writing the cache file run on the pool; the memory cache is set here, on the
        // client's own thread.
        const std::uint64_t valuesPerMessage = maximumValuesPerMessage(box);
        // The moment the forecast is for, not the time of the request: run 06:00 and hour 8 give
        // 14:00 for a request at 13:30.
        const Date validAt = run + static_cast<double>(hour) * 3600;
        // The future is made outside the co_await: GCC 12 destroys a lambda made inside it twice.
        QFuture<std::optional<GFSWindField>> decoding = QtConcurrent::run(
            [body = std::move(response.body), cacheFile = m_cacheFile, run, validAt, now, valuesPerMessage] {
                // Points into the captured body, which lives as long as the lambda. The captures
                // are copies or moved values, so nothing of the client is used on the pool.
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
                auto field
                    = GFSWindGRIB2Decoder::decode(std::span(bytes, body.size()), run, validAt, now, valuesPerMessage);
                if (!field) {
                    return std::optional<GFSWindField>();
                }
                if (cacheFile) {
                    writeCacheFile(*cacheFile, field.value());
                }
                return std::optional<GFSWindField>(std::move(field).value());
            });
        std::optional<GFSWindField> decoded = co_await decoding;
        if (!decoded) {
            continue;
        }
        // Cancellation is not checked after decoding, so a field whose last caller has just left
        // still fills the cache. It replaces the previous field, whatever box that covered.
        m_memoryCache = *decoded;
        co_return std::move(*decoded);
    }
    // Reached when no candidate gave a field, also when there is no base address.
    co_return Failure(GFSWindClientError{GFSWindError::unavailable, false});
}

} // namespace quillfen
