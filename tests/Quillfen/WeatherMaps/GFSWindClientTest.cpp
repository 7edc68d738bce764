// The GFS wind client: the request box and the candidate runs, the fall-through over candidates against
// a loopback peer, the bound on what an answer may claim, the reuse of the cached field and the cache
// file. Also the field's own rules.
#include "Quillfen/WeatherMaps/GFSWindClient.h"
#include "Quillfen/WeatherMaps/GFSWindGRIB2Decoder.h"
#include "Quillfen/WeatherMaps/WeatherServiceAddress.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "WeatherMapsTestSupport.h"
#include "tests/peers/LoopbackHttpPeer.h"
#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <chrono>
#include <ctime>
#include <functional>

using namespace quillfen;
using quillfen::testing::LoopbackHttpPeer;
using quillfen::testing::PeerResponse;
using quillfen::testing::RecordedHttpRequest;
using quillfen::testing::waitForTask;

namespace gfs_wind_client_test {

Date utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return Date::fromUnix(static_cast<double>(timegm(&parts)));
}

std::string gribPair()
{
    quillfen::testing::Grib2MessageBuilder u;
    u.firstLatitude = 41'000'000;
    u.lastLatitude = 30'000'000;
    u.firstLongitude = 130'000'000;
    u.lastLongitude = 150'000'000;
    u.columns = 3;
    u.rows = 2;
    quillfen::testing::Grib2MessageBuilder v = u;
    v.number = 3;
    const auto bytes = quillfen::testing::concatenate({u.bytes(), v.bytes()});
    return std::string(bytes.begin(), bytes.end());
}

std::string queryValue(const std::string& target, const std::string& name)
{
    const auto at = target.find(name + "=");
    if (at == std::string::npos) {
        return "<absent>";
    }
    const auto start = at + name.size() + 1;
    return target.substr(start, target.find('&', start) - start);
}

TEST(GFSWindClient, RequestBoxIsPaddedAndWidenedToTheGrid)
{
    EXPECT_EQ(GFSWindClient::requestBox(35.68, 139.77, 8, 12), (GFSWindRequestBox{31.0, 40.25, 133.25, 146.5}));
    EXPECT_EQ(GFSWindClient::requestBox(37.77, -122.42, 4, 6), (GFSWindRequestBox{35.25, 40.5, 234.0, 241.25}));
    const auto westOfGreenwich = GFSWindClient::requestBox(50, -10.3, 4, 4);
    EXPECT_DOUBLE_EQ(westOfGreenwich.west, 347.0);
    EXPECT_DOUBLE_EQ(westOfGreenwich.east, 352.25);
    // Never across longitude 0, never beyond the poles.
    const auto straddling = GFSWindClient::requestBox(89.5, 0.5, 4, 4);
    EXPECT_DOUBLE_EQ(straddling.west, 0);
    EXPECT_DOUBLE_EQ(straddling.north, 90);
}

TEST(GFSWindClient, CandidateRunsAndForecastHours)
{
    const Date now = utc(2026, 3, 10, 14, 20);
    const auto runs = GFSWindClient::candidateRuns(now);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0], utc(2026, 3, 10, 6, 0));
    EXPECT_EQ(runs[1], utc(2026, 3, 10, 0, 0));
    EXPECT_EQ(runs[2], utc(2026, 3, 9, 18, 0));
    EXPECT_EQ(runs[3], utc(2026, 3, 9, 12, 0));
    EXPECT_EQ(GFSWindClient::forecastHour(now, runs[0]), 8);
    EXPECT_EQ(GFSWindClient::forecastHour(now, runs[3]), 26);
    const std::string url
        = GFSWindClient::requestURL("https://gfs.test", GFSWindClient::requestBox(35.68, 139.77, 8, 12), runs[0], 8);
    EXPECT_EQ(url,
        "https://gfs.test/cgi-bin/filter_gfs_0p25.pl?file=gfs.t06z.pgrb2.0p25.f008&lev_10_m_above_ground=on"
        "&var_UGRD=on&var_VGRD=on&subregion=&leftlon=133.25&rightlon=146.50&toplat=40.25&bottomlat=31.00"
        "&dir=/gfs.20260310/06/atmos");

    const Date newYear = utc(2027, 1, 1, 4, 59);
    const auto early = GFSWindClient::candidateRuns(newYear);
    EXPECT_EQ(early[0], utc(2026, 12, 31, 18, 0));
    EXPECT_EQ(GFSWindClient::forecastHour(newYear, early[0]), 11);
    EXPECT_NE(GFSWindClient::requestURL("https://gfs.test", {}, early[0], 11).find("&dir=/gfs.20261231/18/atmos"),
        std::string::npos);
}

TEST(GFSWindClient, BaseAddressComesFromTheVariableOrTheSettingAndMustBeSafe)
{
    const quillfen::testing::ScopedEnvironment unset(GFSWindClient::baseURLVariable, std::nullopt);
    EXPECT_EQ(resolveWeatherServiceBaseURL(GFSWindClient::baseURLVariable, std::nullopt, GFSWindClient::defaultBaseURL),
        std::string(GFSWindClient::defaultBaseURL));
    EXPECT_EQ(resolveWeatherServiceBaseURL(GFSWindClient::baseURLVariable, "https://mirror.test/", "https://x.test"),
        "https://mirror.test");
    EXPECT_EQ(resolveWeatherServiceBaseURL(GFSWindClient::baseURLVariable, "http://mirror.test", "https://x.test"),
        std::nullopt);
    EXPECT_EQ(resolveWeatherServiceBaseURL(GFSWindClient::baseURLVariable, "https://u:p@mirror.test", "https://x.test"),
        std::nullopt);
    const quillfen::testing::ScopedEnvironment set(GFSWindClient::baseURLVariable, "http://127.0.0.1:9");
    EXPECT_EQ(resolveWeatherServiceBaseURL(GFSWindClient::baseURLVariable, "https://mirror.test", "https://x.test"),
        "http://127.0.0.1:9");
}

class GFSWindClientLoopback : public ::testing::Test {
protected:
    GFSWindClient client(std::optional<std::string> cacheFile = std::nullopt)
    {
        return GFSWindClient(std::make_shared<NetworkHttpTransport>(), m_peer.baseUrl(), std::move(cacheFile));
    }
    Result<GFSWindField, GFSWindClientError> fetch(GFSWindClient& client, Date now)
    {
        return waitForTask(client.windField(35.68, 139.77, 8, 12, now));
    }

    LoopbackHttpPeer m_peer;
    quillfen::testing::TemporaryDirectory m_folder;
    const Date m_now = utc(2026, 3, 10, 14, 20);
};

TEST_F(GFSWindClientLoopback, FallsThroughToTheFirstRunThatGivesAField)
{
    // The newest run is missing, the next answers with a web page, the third with GRIB.
    m_peer.setHandler([](const RecordedHttpRequest& request) {
        const std::string file = queryValue(request.target, "file");
        if (file == "gfs.t06z.pgrb2.0p25.f008") {
            return PeerResponse{404, {}, "not here"};
        }
        if (file == "gfs.t00z.pgrb2.0p25.f014") {
            return PeerResponse{200, {{"Content-Type", "text/html"}}, "<html>busy</html>"};
        }
        return PeerResponse{200, {{"Content-Type", "application/octet-stream"}}, gribPair()};
    });
    const std::string cacheFile = m_folder.file("Caches/Halvane/gfs-wind-field.json");
    GFSWindClient wind = client(cacheFile);
    const auto field = fetch(wind, m_now);
    ASSERT_TRUE(field.ok());
    ASSERT_EQ(m_peer.requests().size(), 3u);
    EXPECT_EQ(queryValue(m_peer.requests()[2].target, "dir"), "/gfs.20260309/18/atmos");
    EXPECT_EQ(field.value().modelRunAt, utc(2026, 3, 9, 18, 0));
    EXPECT_EQ(field.value().validAt, utc(2026, 3, 10, 14, 0));
    EXPECT_EQ(field.value().fetchedAt, m_now);
    EXPECT_EQ(field.value().columns, 3);

    // The cache file holds it for the next launch, and a fresh client reuses it without a request.
    GFSWindClient relaunched = client(cacheFile);
    const auto reused = fetch(relaunched, m_now + 10'799);
    ASSERT_TRUE(reused.ok());
    EXPECT_EQ(reused.value(), field.value());
    EXPECT_EQ(m_peer.requests().size(), 3u);
    // At three hours it downloads again.
    const auto refreshed = fetch(relaunched, m_now + 10'800);
    ASSERT_TRUE(refreshed.ok());
    EXPECT_EQ(refreshed.value().fetchedAt, m_now + 10'800);
    EXPECT_GT(m_peer.requests().size(), 3u);
}

// Two maps of one box (the card's and the workspace's, after a place change) make one request; a
// caller cancelled while the download runs leaves it to the other, and a download every caller has
// left stops.
// Runs the event loop (the peer answers on it) until `condition` holds or `timeout` passes.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST_F(GFSWindClientLoopback, CallersOfOneBoxShareOneDownload)
{
    bool holding = true;
    m_peer.setHandler([&holding](const RecordedHttpRequest&) {
        PeerResponse response{200, {{"Content-Type", "application/octet-stream"}}, gribPair()};
        response.held = holding;
        return response;
    });
    GFSWindClient wind = client();
    CancellationSource leaving;
    auto first = wind.windField(35.68, 139.77, 8, 12, m_now, leaving.token());
    auto second = wind.windField(35.68, 139.77, 8, 12, m_now);
    auto third = wind.windField(35.68, 139.77, 8, 12, m_now);
    ASSERT_TRUE(spinUntil([&] { return m_peer.heldCount() == 1; }, std::chrono::seconds(10)));
    leaving.cancel();
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(m_peer.requests().size(), 1u);
    m_peer.releaseHeld();
    const auto a = waitForTask(std::move(first));
    const auto b = waitForTask(std::move(second));
    const auto c = waitForTask(std::move(third));
    ASSERT_FALSE(a.ok());
    EXPECT_TRUE(a.error().cancelled);
    ASSERT_TRUE(b.ok() && c.ok());
    EXPECT_EQ(b.value(), c.value());
    EXPECT_EQ(m_peer.requests().size(), 1u);

    // Another box is a download of its own; when its only caller leaves, it stops at once.
    holding = true;
    GFSWindClient other = client();
    CancellationSource gone;
    auto alone = other.windField(-33.9, 151.2, 8, 12, m_now, gone.token());
    ASSERT_TRUE(spinUntil([&] { return m_peer.requests().size() == 2; }, std::chrono::seconds(10)));
    gone.cancel();
    const auto stopped = waitForTask(std::move(alone));
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.error().cancelled);
    EXPECT_EQ(m_peer.requests().size(), 2u) << "no further candidate run was asked for";
}

// A link in the cache file's place is never written through: the field takes the link's place as a file
// of its own, what the link led to stays as it was, and a fresh client reads the field.
TEST_F(GFSWindClientLoopback, ALinkInPlaceOfTheCacheFileIsReplacedNeverWrittenThrough)
{
    m_peer.setHandler([](const RecordedHttpRequest&) {
        return PeerResponse{200, {{"Content-Type", "application/octet-stream"}}, gribPair()};
    });
    std::filesystem::create_directories(m_folder.file("elsewhere"));
    const std::string target = m_folder.file("elsewhere/wind.json");
    quillfen::testing::writeFile(target, "{}");
    const std::string cacheFile = m_folder.file("gfs-wind-field.json");
    std::filesystem::create_symlink(target, cacheFile);

    GFSWindClient wind = client(cacheFile);
    const auto field = fetch(wind, m_now);
    ASSERT_TRUE(field.ok());
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(cacheFile)));
    EXPECT_EQ(quillfen::testing::readFile(target), "{}");
    EXPECT_EQ(client(cacheFile).cachedField(), field.value());
}

TEST_F(GFSWindClientLoopback, AnAnswerMayHoldNoMoreValuesThanTheBoxAskedFor)
{
    // The box over Tokyo is 53 x 37 quarter degrees: 54 x 38 points, and a row and column to spare on
    // each side.
    EXPECT_EQ(GFSWindClient::maximumValuesPerMessage(GFSWindClient::requestBox(35.68, 139.77, 8, 12)), 56u * 40u);
    EXPECT_EQ(GFSWindClient::maximumValuesPerMessage({-90, 90, 0, 360}), GFSWindGRIB2Decoder::maximumValueCount);

    const auto serve = [this](const std::vector<std::uint8_t>& bytes) {
        m_peer.setHandler([body = std::string(bytes.begin(), bytes.end())](const RecordedHttpRequest&) {
            return PeerResponse{200, {{"Content-Type", "application/octet-stream"}}, body};
        });
    };
    // A few hundred octets that claim 4096 x 4096 constant values per message: refused by every candidate
    // before anything is expanded, and nothing is cached.
    const std::string cacheFile = m_folder.file("gfs-wind-field.json");
    serve(quillfen::testing::constantWindPair(4096, 4096));
    GFSWindClient wind = client(cacheFile);
    {
        const quillfen::testing::PeakMemoryGrowth memory;
        ASSERT_TRUE(memory.started());
        const auto refused = fetch(wind, m_now);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), (GFSWindClientError{GFSWindError::unavailable, false}));
        EXPECT_LT(memory.bytes(), 64LL * 1024 * 1024);
    }
    EXPECT_EQ(m_peer.requests().size(), 4u);
    EXPECT_FALSE(quillfen::testing::fileExists(cacheFile));
    EXPECT_EQ(wind.cachedField(), std::nullopt);

    // The box's own grid is decoded (on the pool) and cached.
    serve(quillfen::testing::constantWindPair(54, 38));
    const auto field = fetch(wind, m_now);
    ASSERT_TRUE(field.ok());
    EXPECT_EQ(field.value().eastwardValues.size(), 54u * 38u);
    EXPECT_TRUE(quillfen::testing::fileExists(cacheFile));
    EXPECT_EQ(client(cacheFile).cachedField(), field.value());
}

TEST_F(GFSWindClientLoopback, FourFailedCandidatesAreUnavailableEvenWithAnOldField)
{
    m_peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{500, {}, "down"}; });
    GFSWindClient wind = client(m_folder.file("gfs-wind-field.json"));
    GFSWindField old = quillfen::testing::constantWindField(30, 41, 130, 150, 3, 2, 1, 1);
    old.fetchedAt = m_now - 20'000;
    wind.saveToDisk(old);
    const auto result = fetch(wind, m_now);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (GFSWindClientError{GFSWindError::unavailable, false}));
    EXPECT_EQ(m_peer.requests().size(), 4u);
    EXPECT_EQ(message(GFSWindError::unavailable), QStringLiteral("Wind forecast unavailable."));
}

TEST_F(GFSWindClientLoopback, CoverageAndAgeOfTheCachedField)
{
    m_peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{503, {}, ""}; });
    const GFSWindRequestBox box = GFSWindClient::requestBox(35.68, 139.77, 8, 12);
    const std::string path = m_folder.file("gfs-wind-field.json");
    const auto reusedWith = [&](double westOffset, double age) {
        GFSWindField cached
            = quillfen::testing::constantWindField(box.south, box.north, box.west + westOffset, box.east, 3, 2, 1, 1);
        cached.fetchedAt = m_now - age;
        GFSWindClient wind = client(path);
        wind.saveToDisk(cached);
        const std::size_t before = m_peer.requests().size();
        const auto result = fetch(wind, m_now);
        return result.ok() && m_peer.requests().size() == before;
    };
    EXPECT_TRUE(reusedWith(0.0005, 0));
    EXPECT_FALSE(reusedWith(0.002, 0));
    // A field from the future (the clock was set back) counts as fresh.
    EXPECT_TRUE(reusedWith(0, -5000));
    EXPECT_FALSE(reusedWith(0, 10'800));

    // A cache file with a fractional column count is no cache file.
    GFSWindField cached = quillfen::testing::constantWindField(box.south, box.north, box.west, box.east, 3, 2, 1, 1);
    cached.fetchedAt = m_now;
    auto json = encodeGFSWindField(cached).value();
    json["columns"] = 2.5;
    quillfen::testing::writeFile(path, json.dump());
    GFSWindClient wind = client(path);
    EXPECT_EQ(wind.cachedField(), std::nullopt);
}

TEST(GFSWindField, JsonFormAndSampling)
{
    GFSWindField field = quillfen::testing::constantWindField(30, 40, 130, 140, 3, 2, 2, -1);
    field.eastwardValues = {0, 1, 2, 10, 11, 12};
    auto json = encodeGFSWindField(field);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json.value().size(), 11u);
    EXPECT_EQ(decodeGFSWindField(json.value()).value(), field);
    // Bilinear: a quarter of the way up, in the middle of the first two columns.
    const auto sample = field.sample(32.5, 132.5);
    ASSERT_TRUE(sample.has_value());
    EXPECT_DOUBLE_EQ(sample->eastward, 0.5 + 0.25 * 10);
    EXPECT_DOUBLE_EQ(sample->northward, -1);
    // Longitudes are taken modulo 360; outside the box there is nothing.
    EXPECT_TRUE(field.sample(35, 135 - 360).has_value());
    EXPECT_FALSE(field.sample(41, 135).has_value());
    EXPECT_FALSE(field.sample(35, 141).has_value());

    // One value short: kept through the JSON form, never sampled.
    GFSWindField short_ = field;
    short_.eastwardValues.pop_back();
    EXPECT_EQ(decodeGFSWindField(encodeGFSWindField(short_).value()).value(), short_);
    EXPECT_FALSE(short_.sample(35, 135).has_value());

    // Counts whose product wraps round to the list's length (4 x (2^62 + 1) = 4 modulo 2^64) are not usable.
    GFSWindField wrapping = quillfen::testing::constantWindField(30, 40, 130, 140, 2, 2, 1, 1);
    wrapping.rows = (std::int64_t{1} << 62) + 1;
    wrapping.columns = 4;
    EXPECT_FALSE(wrapping.isUsableForSampling());
    EXPECT_FALSE(wrapping.sample(35, 135).has_value());

    // Every key is required; a non-finite value is not written.
    auto missing = json.value();
    missing.erase("fetchedAt");
    EXPECT_FALSE(decodeGFSWindField(missing).ok());
    GFSWindField infinite = field;
    infinite.northLatitude = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeGFSWindField(infinite).ok());
    GFSWindField later = field;
    later.fetchedAt = later.fetchedAt + 1;
    EXPECT_FALSE(later == field);
}

TEST(WeatherMapLayer, RawValuesAndMessages)
{
    EXPECT_EQ(weatherMapLayerFromRawValue("hybrid"), WeatherMapLayer::hybrid);
    EXPECT_EQ(weatherMapLayerFromRawValue("Wind"), std::nullopt);
    EXPECT_EQ(weatherMapLayerFromRawValue(""), std::nullopt);
    EXPECT_EQ(rawValue(WeatherMapLayer::precipitation), "precipitation");
    EXPECT_EQ(message(GFSWindError::invalidResponse), QStringLiteral("NOAA returned an invalid wind response."));
}

// The wind errors read in the user's language where the string table has them, keyed by their English.
TEST(GFSWindError, MessagesAreLookedUpInTheStringTable)
{
    quillfen::testing::weatherMapsApplication();
    class German final : public QTranslator {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            if (QLatin1String(context) != QLatin1String("Localizable"))
                return {};
            if (QLatin1String(source) == QLatin1String("Wind forecast unavailable."))
                return QStringLiteral("Windvorhersage nicht verfügbar.");
            if (QLatin1String(source) == QLatin1String("Zentrova could not decode this wind forecast."))
                return QStringLiteral("Zentrova konnte diese Windvorhersage nicht lesen.");
            return {};
        }
    } german;
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    EXPECT_EQ(message(GFSWindError::unavailable), QStringLiteral("Windvorhersage nicht verfügbar."));
    EXPECT_EQ(
        message(GFSWindError::unsupportedGRIB), QStringLiteral("Zentrova konnte diese Windvorhersage nicht lesen."));
    EXPECT_EQ(message(GFSWindError::invalidResponse), QStringLiteral("NOAA returned an invalid wind response."))
        << "untranslated: the English key";
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(message(GFSWindError::unavailable), QStringLiteral("Wind forecast unavailable."));
}

} // namespace gfs_wind_client_test
