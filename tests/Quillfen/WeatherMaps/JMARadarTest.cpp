// The radar frame client against a loopback peer, the tile recolouring and the snapshot renderer.
#include "Quillfen/WeatherMaps/RadarScopeText.h"
#include "Quillfen/WeatherMaps/RadarSnapshotRenderer.h"

#include "Quillfen/Foundation/HttpTransport.h"
#include "tests/peers/LoopbackHttpPeer.h"

#include <QBuffer>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace quillfen;
using quillfen::testing::LoopbackHttpPeer;
using quillfen::testing::PeerResponse;
using quillfen::testing::RecordedHttpRequest;
using quillfen::testing::waitForTask;

namespace jma_radar_test {

// Builds one item of the target-times list by plain concatenation. `elements` is pasted in raw, so
// the caller supplies its inner quotes and commas, and nothing is escaped.
std::string entry(const std::string& base, const std::string& valid, const std::string& elements)
{
    return R"({"basetime":")" + base + R"(","validtime":")" + valid + R"(","elements":[)" + elements + "]}";
}

// Gives each test its own peer. `answer` sets the reply first, then `latest` makes a new client
// aimed at that peer and waits for its task to finish.
class JMARadarLoopback : public ::testing::Test {
protected:
    JMARadarClient client() const { return JMARadarClient(std::make_shared<NetworkHttpTransport>(), m_peer.baseUrl()); }
    void answer(int status, std::string body)
    {
        // Status and body are captured by value because the handler runs later, after `answer` has
        // returned. A further call replaces the reply, and the path asked for has no influence on
        // it.
        m_peer.setHandler([status, body](const RecordedHttpRequest&) { return PeerResponse{status, {}, body}; });
    }
    Result<JMARadarFrame, WeatherMapsURLError> latest() { return waitForTask(client().latestFrame()); }

    LoopbackHttpPeer m_peer;
};

TEST_F(JMARadarLoopback, PicksTheNewestRainFrame)
{
    // The second and third entries share the valid time 05:10, and the one with the earlier base
    // time, 05:05, must lose. The fourth is newest of all but lists no "hrpns". The last has
    // malformed times, no elements and an unknown key, and must be passed over without failing the
    // whole list.
    answer(200,
        "[" + entry("20260310050000", "20260310050000", R"("hrpns","hrpns_nd")") + ","
            + entry("20260310051000", "20260310051000", R"("hrpns")") + ","
            + entry("20260310050500", "20260310051000", R"("hrpns")") + ","
            + entry("20260310052000", "20260310052000", R"("other")")
            + R"(,{"basetime":"x","validtime":"1","elements":[],"extra":3}])");
    const auto frame = latest();
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(frame.value().baseTime, "20260310051000");
    EXPECT_EQ(frame.value().validTime, "20260310051000");
    EXPECT_EQ(frame.value().observedAt, *JMARadarClient::date("20260310051000"));
    ASSERT_EQ(m_peer.requests().size(), 1u);
    EXPECT_EQ(m_peer.requests()[0].target, "/bosai/jmatile/data/nowc/targetTimes_N1.json");
}

TEST_F(JMARadarLoopback, FailuresByKind)
{
    const std::string good = "[" + entry("20260310050000", "20260310050000", R"("hrpns")") + "]";
    // The body is a usable list in both status cases, so the error can come from the status alone.
    answer(404, good);
    EXPECT_EQ(latest().error().code, WeatherMapsURLError::Code::badServerResponse);
    answer(500, good);
    EXPECT_EQ(latest().error().code, WeatherMapsURLError::Code::badServerResponse);
    // An empty list is well-formed JSON with no frame to pick, which is told apart from a reply of
    // the wrong shape.
    answer(200, "[]");
    EXPECT_EQ(latest().error().code, WeatherMapsURLError::Code::cannotParseResponse);
    // The valid time has the right length of 14 characters but ends in a letter, so checking the
    // length would not be enough.
    answer(200, "[" + entry("20260310050000", "2026031005000x", R"("hrpns")") + "]");
    EXPECT_EQ(latest().error().code, WeatherMapsURLError::Code::cannotParseResponse);
    // A base time that is not a plain time stamp of the expected form is refused before any tile is asked
    // for, whatever it holds.
    for (const char* base : {"1", "none", "20260310050000/../../x", "2026031005000?", "20261310050000", ""}) {
        // The bases cover being too short, path segments, a query mark within the right length,
        // month 13 and an empty string. The valid time stays good throughout, so the base time
        // alone causes the refusal.
        answer(200, "[" + entry(base, "20260310050000", R"("hrpns")") + "]");
        const auto refused = latest();
        ASSERT_FALSE(refused.ok()) << base;
        EXPECT_EQ(refused.error().code, WeatherMapsURLError::Code::cannotParseResponse) << base;
    }
    // The first entry alone would give cannotParseResponse, as in the loop above. The second lacks
    // its elements, and the decoding error wins: the shape of the whole list is settled before any
    // time stamp is judged.
    answer(200, "[" + entry("1", "20260310050000", R"("hrpns")") + R"(,{"basetime":"1","validtime":"2"}])");
    EXPECT_EQ(latest().error().code, WeatherMapsURLError::Code::decoding);
    answer(200, "{}");
    EXPECT_EQ(latest().error().code, WeatherMapsURLError::Code::decoding);
}

TEST(JMARadarClient, TimeStampsAndTileAddresses)
{
    // 1798761600 is midnight UTC on 1 January 2027, so stamps are read as UTC and not as Japanese
    // local time, which would be nine hours off.
    EXPECT_EQ(JMARadarClient::date("20270101000000"), Date::fromUnix(1798761600));
    EXPECT_EQ(JMARadarClient::date("20271301000000"), std::nullopt);
    EXPECT_EQ(JMARadarClient::date("2027010100000"), std::nullopt);
    // The transport can be null here because building an address sends no request.
    const JMARadarClient client(nullptr, std::string("https://jma.test"));
    const JMARadarFrame frame{"20260310050000", "20260310051000", Date()};
    EXPECT_EQ(client.tileURL(frame, 8, 227, 100),
        "https://jma.test/bosai/jmatile/data/nowc/20260310050000/none/20260310051000/surf/hrpns/8/227/100.png");
    // Time stamps that would change the path are not used.
    EXPECT_EQ(client.tileURL({"../../x", "1", Date()}, 8, 1, 1), std::nullopt);
    EXPECT_EQ(client.tileURL({"none", "20260310051000", Date()}, 8, 1, 1), std::nullopt);
    EXPECT_EQ(client.tileURL({"20260310050000", "2026031005100", Date()}, 8, 1, 1), std::nullopt);
}

TEST(RadarSnapshotRenderer, RecolouringRules)
{
    using R = RadarSnapshotRenderer;
    EXPECT_EQ(R::nearestBand(255, 153, 0), RadarIntensityBand::strong);
    // Pixels are RGBA with colour premultiplied by alpha. Blue equal to alpha, 158 of 158,
    // therefore means full blue, while red 28 of 158 stands for about 45 of 255. In the light
    // style the band changes mainly the alpha: 64, 107, then 158.
    EXPECT_EQ(
        R::overlayPixel(RadarIntensityBand::strong, 255, false), (std::array<std::uint8_t, 4>{28, 108, 158, 158}));
    EXPECT_EQ(
        R::overlayPixel(RadarIntensityBand::strong, 255, true), (std::array<std::uint8_t, 4>{125, 204, 255, 255}));
    EXPECT_EQ(R::overlayPixel(RadarIntensityBand::light, 255, false), (std::array<std::uint8_t, 4>{11, 43, 64, 64}));
    EXPECT_EQ(R::overlayPixel(RadarIntensityBand::heavy, 255, true), (std::array<std::uint8_t, 4>{75, 185, 255, 255}));
    EXPECT_EQ(
        R::overlayPixel(RadarIntensityBand::moderate, 255, false), (std::array<std::uint8_t, 4>{19, 73, 107, 107}));
    // Exactly between rows 1 (242,242,255) and 2 (160,210,255) on every axis: the earlier row.
    EXPECT_EQ(R::nearestBand(201, 226, 255), RadarIntensityBand::light);
    // As far from row 3 (moderate) as from row 8 (heavy), nearer than any other: row 3.
    EXPECT_EQ(R::nearestBand(8, 144, 15), RadarIntensityBand::moderate);
    EXPECT_EQ(radarIntensityBandFromRawValue(4), std::nullopt);

    QImage tile(2, 1, QImage::Format_RGBA8888);
    tile.setPixelColor(0, 0, QColor(255, 153, 0, 255));
    // A fully transparent pixel that still carries a colour. It must come out as four zeros and
    // not be matched to a band by its hidden red, green and blue.
    tile.setPixelColor(1, 0, QColor(10, 20, 30, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(tile.save(&buffer, "PNG"));
    const auto recoloured = R::recoloredTile(png, false);
    ASSERT_TRUE(recoloured.has_value());
    // PNG stores colour without premultiplication, so the decoded picture is converted back before
    // its bytes are compared. Red 28 at alpha 158 is stored as 45, and 45 * 158 / 255 rounds to 28
    // again.
    const QImage out = QImage::fromData(*recoloured).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const std::uint8_t* p = out.constScanLine(0);
    EXPECT_EQ((std::array<int, 8>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}),
        (std::array<int, 8>{28, 108, 158, 158, 0, 0, 0, 0}));
    EXPECT_FALSE(R::recoloredTile("not a picture", true).has_value());
    // Half a picture still begins with a valid PNG signature, so the refusal has to come from
    // decoding it, not from a look at the first bytes.
    EXPECT_FALSE(R::recoloredTile(png.left(png.size() / 2), true).has_value());
}

TEST(RadarSnapshotRenderer, TileRangeFloorsItsEdgesAndStaysInTheWorld)
{
    using R = RadarSnapshotRenderer;
    // The rectangle spans x 226.5 to 228.0 and y 100.2 to 101.0. Flooring both edges gives columns
    // 226 to 228 and rows 100 to 101, six tiles. An edge lying exactly on 228 still brings in
    // column 228.
    const auto tiles = R::tileCoordinates(8, QRectF(226.5, 100.2, 1.5, 0.8));
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles.front(), (R::TileCoordinate{226, 100, 8}));
    // The row runs fastest: a column is finished before the next one starts.
    EXPECT_EQ(tiles[1], (R::TileCoordinate{226, 101, 8}));
    EXPECT_EQ(tiles.back(), (R::TileCoordinate{228, 101, 8}));
    // At zoom 2 the world is 4 by 4 tiles, so a rectangle far beyond it on all sides is cut to
    // indexes 0 to 3, 16 tiles.
    const auto clamped = R::tileCoordinates(2, QRectF(-5, -5, 100, 100));
    EXPECT_EQ(clamped.size(), 16u);
    EXPECT_EQ(clamped.back(), (R::TileCoordinate{3, 3, 2}));
}

// A flat base map for the renderer's tests.
class FlatSnapshotter final : public MapSnapshotter {
public:
    // Hands back the requested rectangle unchanged with a picture of the requested size, so the
    // overlay can be placed without a real map. The call count shows whether a render came from
    // the cache.
    Result<MapSnapshot, WeatherMapsURLError> snapshot(const MapRect& rect, PictureSize size) override
    {
        ++calls;
        MapSnapshot snapshot{
            QImage(static_cast<int>(size.width), static_cast<int>(size.height), QImage::Format_ARGB32_Premultiplied),
            rect};
        // Equal channels make the base neutral, so a surplus of blue in the result can be put down
        // to the rain overlay.
        snapshot.image.fill(QColor(200, 200, 200));
        return snapshot;
    }
    int calls = 0;
};

// A tile with a strong red upper half and a transparent lower half, encoded as PNG.
QByteArray heavyRainTile()
{
    QImage tile(256, 256, QImage::Format_RGBA8888);
    // A new QImage has uninitialised pixels, so the lower half would hold arbitrary data without
    // this fill.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.fillRect(0, 0, 256, 128, QColor(255, 40, 0));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return png;
}

TEST(RadarSnapshotRenderer, RendersCachesAndSurvivesMissingTiles)
{
    // The cache is shared by all renders in the process. Emptying it makes the first render a real
    // one and lets the count at the end be exact.
    RadarSnapshotRenderer::snapshotCache().removeAll();
    LoopbackHttpPeer peer;
    const std::string tile = heavyRainTile().toStdString();
    int served = 0;
    // Request 1 gets rain, 2 a 404, 3 garbage, 4 a 404 and 5 rain again. A render that gave up at
    // the first bad tile would fail below.
    peer.setHandler([&](const RecordedHttpRequest& request) {
        // Every other tile is missing; one answers with something that is not a picture.
        ++served;
        if (served % 2 == 0) {
            return PeerResponse{404, {}, ""};
        }
        if (served == 3) {
            return PeerResponse{200, {{"Content-Type", "image/png"}}, "garbage"};
        }
        EXPECT_NE(request.target.find("/surf/hrpns/8/"), std::string::npos);
        return PeerResponse{200, {{"Content-Type", "image/png"}}, tile};
    });
    const JMARadarClient client(std::make_shared<NetworkHttpTransport>(), peer.baseUrl());
    FlatSnapshotter maps;
    const JMARadarFrame frame{"20260310050000", "20260310051000", Date()};
    const MapRegion region{35.68, 139.77, 1.9976, 2.7586};
    // Holds every argument but `dark` fixed, so repeated calls differ in nothing else that could
    // affect the cache.
    const auto render = [&](bool dark) {
        return waitForTask(RadarSnapshotRenderer::render(frame, 8, dark, false, region, {320, 200}, client, &maps));
    };
    const auto light = render(false);
    ASSERT_TRUE(light.ok());
    EXPECT_EQ(light.value().size(), QSize(320, 200));
    const std::size_t requests = peer.requests().size();
    EXPECT_GT(requests, 1u);
    // Some rain was drawn: a pixel bluer than the grey map.
    bool rain = false;
    for (int y = 0; y < 200 && !rain; y += 4) {
        for (int x = 0; x < 320 && !rain; x += 4) {
            const QColor c = light.value().pixelColor(x, y);
            // Without rain the difference is 0, since the map is grey. The margin of 30 asks for a
            // clear tint, not a rounding error.
            rain = c.blue() > c.red() + 30;
        }
    }
    EXPECT_TRUE(rain);
    // The same arguments again: the cached picture, no snapshot and no download.
    const auto again = render(false);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(peer.requests().size(), requests);
    EXPECT_EQ(maps.calls, 1);
    // Dark renders anew.
    ASSERT_TRUE(render(true).ok());
    // A second snapshot proves that `dark` is part of what identifies a cached picture.
    EXPECT_EQ(maps.calls, 2);

    // Every tile missing: the muted base map alone, and it is cached.
    peer.setHandler([](const RecordedHttpRequest&) { return PeerResponse{404, {}, ""}; });
    // The zoom and size differ from the earlier renders, so this cannot be answered from their
    // cached pictures.
    const auto bare
        = waitForTask(RadarSnapshotRenderer::render(frame, 6, false, true, region, {100, 80}, client, &maps));
    ASSERT_TRUE(bare.ok());
    const QColor grey = bare.value().pixelColor(50, 40);
    EXPECT_EQ(grey.red(), grey.blue());
    // The three entries are the light, dark and bare pictures. The repeated light render added
    // none.
    EXPECT_EQ(RadarSnapshotRenderer::snapshotCache().count(), 3u);
    // Sizes with no picture are refused, not drawn.
    EXPECT_FALSE(
        waitForTask(RadarSnapshotRenderer::render(frame, 6, false, true, region, {0, 80}, client, &maps)).ok());
}

TEST(JMARadarFrame, JSONRoundTripAndDamagedValues)
{
    const JMARadarFrame frame{"20260310050000", "20260310051000", Date::fromUnix(1773119400.5)};
    // In JSON, `observedAt` counts seconds from the start of 2001 UTC, which is 978307200 less
    // than Unix time: 1773119400.5 becomes 794812200.5. The half second is exact in binary, so
    // plain equality works and a lost fraction would show.
    const nlohmann::json json = encodeJMARadarFrame(frame);
    EXPECT_EQ(json,
        nlohmann::json::parse(
            R"({"baseTime":"20260310050000","validTime":"20260310051000","observedAt":794812200.5})"));
    const auto decoded = decodeJMARadarFrame(json);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), frame);

    // Each damaged value is refused with a message, never taken in part.
    const std::vector<std::string> damaged{
        R"(["20260310050000"])",
        R"({"baseTime":"20260310050000","validTime":"20260310051000"})",
        R"({"baseTime":"20260310050000","validTime":20260310051000,"observedAt":1})",
        R"({"baseTime":"20260310050000","validTime":"20260310051000","observedAt":"soon"})",
        R"({"baseTime":"../../../x/0000","validTime":"20260310051000","observedAt":1})",
        R"({"baseTime":"20260310050000","validTime":"2026031005100","observedAt":1})",
    };
    // All the texts are valid JSON, so parsing succeeds and the refusal comes from the decoder:
    // wrong container, missing key, wrong types, or a time stamp of the wrong form.
    for (const auto& text : damaged) {
        const auto result = decodeJMARadarFrame(nlohmann::json::parse(text));
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_FALSE(result.error().empty()) << text;
    }
}

TEST(RadarScopeText, WithAndWithoutAFrame)
{
    // Prints whole Unix seconds in place of a formatted time, which keeps the expected texts free
    // of locale and time zone.
    const auto time = [](Date date) { return std::to_string(static_cast<long long>(date.unixTime())); };
    EXPECT_EQ(radarScopeText(std::nullopt, std::nullopt, "Tokyo", time),
        "No JMA precipitation-radar frame is cached. Radar is available only for supported Japanese locations "
        "when the weather module is loaded.");
    // The two stamps are not real times, which shows that the text neither parses nor prints them.
    // It relies on `observedAt`.
    const JMARadarFrame frame{"a", "b", Date::fromUnix(100)};
    EXPECT_EQ(radarScopeText(frame, std::nullopt, "Tokyo", time),
        "Provider: Japan Meteorological Agency\nLocation center: Tokyo\nRadar frame observed: 100\nCache fetched: "
        "unknown\nA radar image frame is available in Zentrova, but the cached metadata does not quantify "
        "precipitation at the exact point. Do not infer whether it is raining from frame availability alone; use "
        "the weather scope for forecast precipitation.");
    EXPECT_NE(
        radarScopeText(frame, Date::fromUnix(160), "Tokyo", time).find("Cache fetched: 160\n"), std::string::npos);
}

} // namespace jma_radar_test
