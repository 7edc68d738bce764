#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/WeatherMaps/GFSWindField.h"

#include <QCoroTask>

namespace quillfen {

class HttpTransport;

// The box a wind field is requested for, in degrees; west and east in 0...360.
struct GFSWindRequestBox {
    double south = 0;
    double north = 0;
    double west = 0;
    double east = 0;

    bool operator==(const GFSWindRequestBox&) const = default;
};

// Why no field came back: no model run gave one (`GFSWindError::unavailable`), or the caller's task
// was cancelled.
struct GFSWindClientError {
    GFSWindError error = GFSWindError::unavailable;
    bool cancelled = false;

    bool operator==(const GFSWindClientError&) const = default;
};

// Supplies the wind map with a GFS 10 m wind field covering the visible map: the last field when it is
// recent and large enough, else a download from NCEP's GFS 0.25-degree grid filter, trying the latest
// six-hourly run that began at least five hours ago and then the three before it. The last good field
// is kept in memory and in one cache file that outlives the process. Main thread only; a call for a box
// whose download runs joins it (one request per box, however many maps show it), and the download stops
// when every caller that waits for it has been cancelled. An answer is decoded and the cache file
// written on the thread pool, never on the main thread.
class GFSWindClient {
public:
    static constexpr const char* baseURLVariable = "HALVANE_GFS_URL";
    static constexpr const char* defaultBaseURL = "https://nomads.ncep.noaa.gov";
    // Three hours: a cached field younger than this that covers the box is reused.
    static constexpr double reuseInterval = 10'800;

    // `baseURL`: the service's root (nothing: no candidate can be requested, so every download fails).
    // `cacheFile`: the cache file (nothing: no file cache).
    GFSWindClient(std::shared_ptr<HttpTransport> transport, std::optional<std::string> baseURL,
        std::optional<std::string> cacheFile);

    // The process-wide client over the network, with the address from `HALVANE_GFS_URL` (else the
    // setting given on first use, else NCEP's) and the cache file `<Caches>/Halvane/gfs-wind-field.json`.
    static GFSWindClient& shared(const std::optional<std::string>& baseURLSetting = std::nullopt);

    // `$XDG_CACHE_HOME/Halvane/gfs-wind-field.json` (or under `~/.cache`); nothing without a home.
    static std::optional<std::string> defaultCacheFile();

    QCoro::Task<Result<GFSWindField, GFSWindClientError>> windField(double latitude, double longitude,
        double latitudeSpan, double longitudeSpan, Date now, CancellationToken cancellation = {});

    // The memory cache, else the cache file (an unreadable file counts as none).
    std::optional<GFSWindField> cachedField();
    // Writes the cache file atomically; failures are not reported.
    void saveToDisk(const GFSWindField& field) const;

    // The values one message of the answer for `box` may hold: the box's points on the 0.25-degree
    // grid and a row and column more on each side, at most the whole grid's.
    static std::uint64_t maximumValuesPerMessage(const GFSWindRequestBox& box);
    static GFSWindRequestBox requestBox(double latitude, double longitude, double latitudeSpan, double longitudeSpan);
    // The latest run at least five hours before `now` and the three before it, six hours apart.
    static std::vector<Date> candidateRuns(Date now);
    // round((now - run) / 1 h), halves away from zero, within 0...120.
    static int forecastHour(Date now, Date run);
    // The filter request's address for one run and forecast hour.
    static std::string requestURL(const std::string& baseURL, const GFSWindRequestBox& box, Date run, int forecastHour);

private:
    struct Download;
    using Outcome = Result<GFSWindField, GFSWindClientError>;
    static void writeCacheFile(const std::string& cacheFile, const GFSWindField& field);
    QCoro::Task<Outcome> download(GFSWindRequestBox box, Date now, CancellationToken cancellation);
    QCoro::Task<> runDownload(std::shared_ptr<Download> download, Date now);

    std::shared_ptr<HttpTransport> m_transport;
    std::optional<std::string> m_baseURL;
    std::optional<std::string> m_cacheFile;
    std::optional<GFSWindField> m_memoryCache;
    std::vector<std::shared_ptr<Download>> m_downloads; // running, one per box
};

} // namespace quillfen
