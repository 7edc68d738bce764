// The map framing, the coastline base map with its grey conversion, and the picture caches.
#include "Quillfen/WeatherMaps/BaseMap.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace quillfen;

namespace base_map_test {

// Counts its snapshots and paints a flat colour.
class CountingSnapshotter final : public MapSnapshotter {
public:
    // A scripted failure still counts as a call, because the counter goes up before the check. On
    // success the rectangle comes back exactly as it was passed in, and the picture has one pixel
    // per unit of the requested size.
    Result<MapSnapshot, WeatherMapsURLError> snapshot(const MapRect& rect, PictureSize size) override
    {
        ++calls;
        if (fails) {
            return Failure(WeatherMapsURLError{WeatherMapsURLError::Code::transport, "scripted"});
        }
        MapSnapshot snapshot{
            QImage(static_cast<int>(size.width), static_cast<int>(size.height), QImage::Format_ARGB32_Premultiplied),
            rect};
        // QImage leaves the pixels of a new image uninitialised, so the fill is what makes the
        // grey values further down predictable. The colour is opaque, so premultiplying leaves its
        // channels at 200, 100 and 50.
        snapshot.image.fill(QColor(200, 100, 50));
        return snapshot;
    }
    int calls = 0;
    bool fails = false;
};

TEST(WeatherMapFraming, ZoomStepsSpansAndRenderSizes)
{
    // Odd and oversized steps snap to -2, 0 or 2, so 1 and 3 both end at 2 and the sign is kept.
    EXPECT_EQ(effectiveZoomStep(1), 2);
    EXPECT_EQ(effectiveZoomStep(3), 2);
    EXPECT_EQ(effectiveZoomStep(-1), -2);
    EXPECT_EQ(effectiveZoomStep(-7), -2);
    EXPECT_EQ(effectiveZoomStep(0), 0);
    // Both numbers fit spans of 4.2 by 5.8 degrees at step 0 and a factor of 1.45 per step: 4.2 x
    // 1.45² = 8.8305 and 5.8 / 1.45² = 2.7586. A positive step zooms in.
    EXPECT_NEAR(latitudeSpanForZoomStep(-2), 8.8305, 1e-4);
    EXPECT_NEAR(longitudeSpanForZoomStep(2), 2.7586, 1e-4);
    // The proportions survive the shrinking: 2000 x 500 is scaled by 0.8 so that its long side
    // becomes 1600. The square below already has sides of 1600 and still comes down to 1000, so a
    // second limit applies besides the one on the side.
    EXPECT_EQ(radarRenderSize(2000, 500), (PictureSize{1600, 400}));
    EXPECT_EQ(radarRenderSize(1600, 1600), (PictureSize{1000, 1000}));
    EXPECT_EQ(radarRenderSize(800, 600), (PictureSize{800, 600}));
    // A size that cannot be drawn becomes a single pixel, so later code never divides by zero or
    // allocates from an infinite side.
    EXPECT_EQ(radarRenderSize(0, 600), (PictureSize{1, 1}));
    EXPECT_EQ(radarRenderSize(INFINITY, 600), (PictureSize{1, 1}));
    // A whole number keeps its ".0"; the cache key checked in the base map test is spelled this
    // way.
    EXPECT_EQ(shortestDecimal(35.0), "35.0");
    EXPECT_EQ(shortestDecimal(0.45), "0.45");
}

TEST(WeatherMapFraming, FittedRectangleWidensOneWayAroundTheMiddle)
{
    // The corners lie half a span from the middle, 4.2 / 2 = 2.1 and 5.8 / 2 = 2.9 degrees, which
    // gives the box before any widening. Map y grows towards the south, hence se minus nw for a
    // positive height.
    const MapPoint nw = mapPoint(35.68 + 2.1, 139.77 - 2.9);
    const MapPoint se = mapPoint(35.68 - 2.1, 139.77 + 2.9);
    const double w0 = se.x - nw.x;
    const double h0 = se.y - nw.y;
    // A tall view keeps the box's width and grows in height.
    const MapRect tall = fittedMapRect(35.68, 139.77, 4.2, 5.8, 100, 400);
    EXPECT_DOUBLE_EQ(tall.width, w0);
    // The view is 400 / 100 = 4 times as tall as it is wide, so the height follows from the width
    // that was kept.
    EXPECT_DOUBLE_EQ(tall.height, w0 * 4);
    EXPECT_NEAR(tall.x + tall.width / 2, (nw.x + se.x) / 2, 1e-6);
    EXPECT_NEAR(tall.y + tall.height / 2, (nw.y + se.y) / 2, 1e-6);
    // A wide view keeps the height.
    const MapRect wide = fittedMapRect(35.68, 139.77, 4.2, 5.8, 1000, 100);
    EXPECT_DOUBLE_EQ(wide.height, h0);
    // Zero sizes count as 1.
    EXPECT_EQ(fittedMapRect(35.68, 139.77, 4.2, 5.8, 0, -5), fittedMapRect(35.68, 139.77, 4.2, 5.8, 1, 1));

    // The wind map's region fits back onto the same rectangle.
    const MapRegion region = windMapRegion(35.68, 139.77, 1, 330, 180);
    // A wide card: the latitude span stays that of the zoom step (1 behaves as 2), the longitude grows.
    EXPECT_NEAR(region.latitudeSpan, latitudeSpanForZoomStep(2), 1e-9);
    // The card is 330 / 180 = 1.83 times as wide as it is tall, while the box is much nearer to
    // square, so the extra width has to appear in the longitude span.
    EXPECT_GT(region.longitudeSpan, longitudeSpanForZoomStep(2) * 1.5);
    const MapRect first
        = fittedMapRect(35.68, 139.77, latitudeSpanForZoomStep(2), longitudeSpanForZoomStep(2), 330, 180);
    // The region already has the card's proportions, so fitting it a second time must find nothing
    // left to widen. The tolerances are relative to the width because map units are large.
    const MapRect again
        = fittedMapRect(region.latitude, region.longitude, region.latitudeSpan, region.longitudeSpan, 330, 180);
    EXPECT_NEAR(again.x, first.x, 1e-3 * first.width);
    EXPECT_NEAR(again.width, first.width, 1e-6 * first.width);
    EXPECT_NEAR(again.height, first.height, 1e-6 * first.height);
}

TEST(BaseMap, CachedByItsArgumentsWithADarkVeil)
{
    // The cache is shared by the whole process; without emptying it, the call and entry counts
    // below would depend on which tests ran before.
    baseMapSnapshotCache().removeAll();
    CountingSnapshotter snapshotter;
    const auto light = baseMapSnapshot(35.68, 139.77, 2, 2.75, 40, 30, false, snapshotter);
    ASSERT_TRUE(light.ok());
    EXPECT_EQ(snapshotter.calls, 1);
    const auto again = baseMapSnapshot(35.68, 139.77, 2, 2.75, 40, 30, false, snapshotter);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(snapshotter.calls, 1);
    // The dark flag is part of the key, so the dark picture takes a snapshot of its own instead of
    // being derived from the cached light one.
    const auto dark = baseMapSnapshot(35.68, 139.77, 2, 2.75, 40, 30, true, snapshotter);
    ASSERT_TRUE(dark.ok());
    EXPECT_EQ(snapshotter.calls, 2);
    EXPECT_EQ(baseMapSnapshotCache().count(), 2u);
    // An entry costs 16 per unit of area, here 40 x 30 x 16 = 19,200, so the two add up to 38,400.
    EXPECT_EQ(baseMapSnapshotCache().totalCost(), 2u * 40 * 30 * 16);
    // Grey: luminance of (200, 100, 50) with contrast 0.96; the veil keeps 58 % of it.
    const QColor grey = light.value().pixelColor(5, 5);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    const double luminance = (0.2125 * 200 + 0.7154 * 100 + 0.0721 * 50) / 255;
    // Worked through, the luminance is 117.645 / 255 = 0.4614; contrast pulls it towards the
    // middle to 0.4629, or about 118. The veil then leaves about 68. The tolerances absorb
    // rounding to whole channel values.
    EXPECT_NEAR(grey.red(), ((luminance - 0.5) * 0.96 + 0.5) * 255, 1.0);
    EXPECT_NEAR(dark.value().pixelColor(5, 5).red(), grey.red() * 0.58, 1.5);
    EXPECT_EQ(baseMapSnapshotKey(35, 139.5, 2, 2.75, 40, 30, true), "35.0-139.5-2.0-2.75-40.0x30.0-darktrue");

    // The arguments must be new ones, since a cached picture would be returned without asking the
    // snapshotter. The failure reaches the caller and leaves no entry behind.
    snapshotter.fails = true;
    EXPECT_FALSE(baseMapSnapshot(1, 2, 3, 4, 40, 30, false, snapshotter).ok());
    EXPECT_EQ(baseMapSnapshotCache().count(), 2u);
    EXPECT_EQ(desaturatedMapImage(QImage()).error().code, WeatherMapsURLError::Code::cannotDecodeContentData);
}

TEST(BaseMap, ImageCacheEvictsByCountAndCost)
{
    WeatherMapsImageCache cache(3, 100);
    const QImage image(1, 1, QImage::Format_ARGB32);
    cache.setObject("a", image, 10);
    cache.setObject("b", image, 10);
    cache.setObject("c", image, 10);
    // Reading counts as use: the eviction order changes from a, b, c to b, c, a, which is why d
    // pushes out b.
    ASSERT_TRUE(cache.object("a").has_value()); // a is now the most recent
    cache.setObject("d", image, 10);
    EXPECT_FALSE(cache.object("b").has_value());
    EXPECT_EQ(cache.count(), 3u);
    // With c, a and d at 10 each, adding 90 gives 120. Dropping c and then a brings the total to
    // exactly 100, which is still allowed, so d and e remain.
    cache.setObject("e", image, 90);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.totalCost(), 100u);
    EXPECT_TRUE(cache.object("d").has_value());
    // An object costing more than the whole limit is not kept at all.
    cache.setObject("f", image, 101);
    EXPECT_FALSE(cache.object("f").has_value());
}

TEST(CoastlineMap, DrawsLandAndSeaAndFailsWithoutData)
{
    CoastlineMapSnapshotter& coast = CoastlineMapSnapshotter::shared();
    ASSERT_TRUE(coast.hasData());
    // Tokyo Bay: land around, sea in the bay and to the south.
    const MapRect rect = fittedMapRect(35.3, 139.8, 2.0, 2.76, 400, 300);
    const auto snapshot = coast.snapshot(rect, {400, 300});
    ASSERT_TRUE(snapshot.ok());
    const QImage& image = snapshot.value().image;
    // The snapshot's own projection turns the coordinate into a pixel, so this checks the drawing
    // and point() together. The margin of 20 keeps a neutral grey from passing as sea. The
    // coordinate must lie inside the rectangle.
    const auto isSea = [&](double lat, double lon) {
        const QPointF p = snapshot.value().point(lat, lon);
        return image.pixelColor(p.toPoint()).blue() > image.pixelColor(p.toPoint()).red() + 20;
    };
    EXPECT_FALSE(isSea(35.9, 139.6)); // Saitama
    EXPECT_TRUE(isSea(34.6, 139.9)); // the Pacific south of the Boso peninsula
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    // QImage::save does not create folders, so the directory has to exist first.
    std::filesystem::create_directories(artifacts);
    image.save(QString::fromStdString((artifacts / "weathermaps-coastline-tokyo.png").string()));

    const quillfen::testing::TemporaryDirectory folder;
    // Constructing with a missing file does not fail; the error appears when a snapshot is asked
    // for.
    CoastlineMapSnapshotter missing(folder.file("none.bin"));
    EXPECT_EQ(missing.snapshot(rect, {400, 300}).error().code, WeatherMapsURLError::Code::resourceUnavailable);
    const std::string real
        = quillfen::testing::readFile(QUILLFEN_SOURCE_DIR + "/Quillfen/WeatherMaps/data/gshhg-low-coastlines.bin");
    // The cuts fall very early, just after the first 20 octets, in the middle and one octet before
    // the end, so even the smallest loss must make the whole file unusable rather than give a
    // partial coastline.
    for (const std::size_t cut : {std::size_t{7}, std::size_t{21}, real.size() / 2, real.size() - 1}) {
        quillfen::testing::writeFile(folder.file("cut.bin"), real.substr(0, cut));
        CoastlineMapSnapshotter damaged(folder.file("cut.bin"));
        EXPECT_FALSE(damaged.hasData()) << cut;
        EXPECT_FALSE(damaged.snapshot(rect, {400, 300}).ok());
    }
    std::string absurd = real.substr(0, 20);
    // The explicit length of 4 gives exactly four octets, which read as 2,147,483,647 in
    // little-endian order. Nothing follows them, so the reader must refuse the claim instead of
    // reserving room for it.
    absurd.replace(16, 4, std::string("\xff\xff\xff\x7f", 4));
    quillfen::testing::writeFile(folder.file("absurd.bin"), absurd);
    EXPECT_FALSE(CoastlineMapSnapshotter(folder.file("absurd.bin")).hasData());
}

} // namespace base_map_test
