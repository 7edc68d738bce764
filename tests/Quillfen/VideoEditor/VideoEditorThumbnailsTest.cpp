/*
 * Checks the loading of filmstrip pictures from the cache up to the painted widget, mostly against
 * fake media whose pixel colour tells which source time was asked for. The cache tests await
 * strips directly and count frame requests and opened movies to see what was remembered, retried
 * or evicted. The widget tests turn a width and a time map into tiles, batches and source times,
 * then step a manual clock past the loading delay and run the event loop until frames arrive.
 * Strips live in an inner block, so they are destroyed before background work is drained and
 * before their cache and clock go.
 */
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineThumbnails.h"
#include "platform/Video/FakeVideoMedia.h"
#include "platform/Video/VideoMedia.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace quillfen::thumbnails_test {

using namespace std::chrono_literals;

namespace {

// For the fake this is just the name the movie is registered under; no such file has to exist.
constexpr const char* movie = "/media/clip.mov";

// A 1080p movie of 60 s whose frame at t has the colour 0xff000000 + whole tenths of t.
std::uint32_t colourAt(double t)
{
    // Rounding rather than truncating keeps a computed time such as 3.5999999 on the same colour
    // as 3.6, which is 0xff000000 + 36. Times less than a tenth apart can share a colour, so the
    // tests compare times further apart than that.
    return 0xff000000u + static_cast<std::uint32_t>(std::lround(t * 10));
}

std::shared_ptr<FakeVideoMedia> fakeMedia()
{
    auto media = std::make_shared<FakeVideoMedia>();
    VideoMediaInfo info;
    info.duration = 60;
    info.videoTracks = 1;
    // The 16:9 size is what makes the expected thumbnails 160 × 90.
    info.width = 1920;
    info.height = 1080;
    media->addMedia(movie, info, colourAt);
    return media;
}

// Video media whose frames fail at the given times, counting the movies opened; everything else is the
// fake's.
class FailingAtTimes final : public VideoMedia {
public:
    FailingAtTimes(std::shared_ptr<FakeVideoMedia> inner, std::set<double> failing)
        : m_inner(std::move(inner))
        , m_failing(std::move(failing))
    {
    }
    Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) override { return m_inner->probe(path); }
    Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) override
    {
        // Counted before the result is known, so a failed opening counts too. The counter is
        // atomic because the cache opens movies on its own thread while the test reads it.
        ++opens;
        auto reader = m_inner->openFrames(path);
        if (!reader.ok())
            return reader;
        // The reader keeps its own copy of the failing times, so it does not depend on this object
        // once it has been handed out.
        return std::unique_ptr<VideoFrameReader>(std::make_unique<Reader>(std::move(reader).value(), m_failing));
    }
    Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings) override
    {
        return m_inner->createWriter(path, settings);
    }
    Result<std::unique_ptr<MovieExportWriter>, std::string> createExportWriter(
        const std::string& path, const MovieExportSettings& settings) override
    {
        return m_inner->createExportWriter(path, settings);
    }
    std::optional<std::string> copyStreams(
        const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork) override
    {
        return m_inner->copyStreams(source, destination, seconds, optimizeForNetwork);
    }

    std::atomic<int> opens = 0;

private:
    class Reader final : public VideoFrameReader {
    public:
        Reader(std::unique_ptr<VideoFrameReader> inner, const std::set<double>& failing)
            : m_inner(std::move(inner))
            , m_failing(failing)
        {
        }
        const VideoMediaInfo& info() const override { return m_inner->info(); }
        Result<VideoImage, std::string> frameAt(double seconds, int w, int h, double tolerance) override
        {
            // The match is on the exact double, so a test must use the very value the request will
            // carry. A failing time returns before the fake is asked and is therefore missing from
            // its `frameRequests()`.
            if (m_failing.count(seconds) > 0)
                return Failure(std::string("The frame could not be decoded."));
            return m_inner->frameAt(seconds, w, h, tolerance);
        }
        std::optional<std::string> exactFrameAt(double seconds, VideoImage& image, int width, int height) override
        {
            return m_inner->exactFrameAt(seconds, image, width, height);
        }

    private:
        std::unique_ptr<VideoFrameReader> m_inner;
        std::set<double> m_failing;
    };
    std::shared_ptr<FakeVideoMedia> m_inner;
    std::set<double> m_failing;
};

// Turns the asynchronous request into a plain call: `waitFor` runs an event loop until the
// coroutine has ended, and by then the optional is filled. The lambda is a temporary that lives to
// the end of the full expression, so its captures stay valid across the `co_await`.
VideoEditorThumbnailStrip stripNow(
    VideoEditorThumbnailCache& cache, VideoEditorThumbnailBatch::Request request, CancellationToken token = {})
{
    std::optional<VideoEditorThumbnailStrip> strip;
    QCoro::waitFor([&]() -> QCoro::Task<> { strip = co_await cache.strip(request, token); }());
    return std::move(*strip);
}

// A time map of one constant-speed segment: `length` timeline seconds showing the source from `from` at
// `rate`.
VideoEditorTimeMap constantMap(double from, double length, double rate)
{
    VideoEditorTimeMap map;
    // With from 4, length 10 and rate 2 the segment is {4, 20, 0, 10}: source seconds 4 to 24
    // shown in ten timeline seconds.
    map.segments = {{from, length * rate, 0, length}};
    map.fullSegments = map.segments;
    return map;
}

// Called first by the tests that await the cache or create a widget, as both need an application
// object; the offscreen platform needs no display.
void application()
{
    testing::ensureWidgetApplication("videoeditor_tests", "offscreen");
}

// Runs the event loop until `condition` holds (the cache works on its own thread), 10 s at most.
bool settle(const std::function<bool()>& condition)
{
    // Returns false when the time runs out, so callers assert on the result before they index into
    // frames.
    return testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        10s);
}

} // namespace

TEST(VideoEditorThumbnailCache, StripsAreSmallFramesAtTheirTimesKeptForTheNextRequest)
{
    application();
    auto media = fakeMedia();
    VideoEditorThumbnailCache cache(media);
    const VideoEditorThumbnailBatch::Request request{movie, {0.5, 1, 2, 3.5, 4, 5, 6, 7}};
    // The key names all eight times although the strip will hold six. Whole seconds keep one
    // decimal and very small values turn to exponent form, so 1e-7 reads 1e-07.
    EXPECT_EQ(VideoEditorThumbnailCache::key(request), "/media/clip.mov|[0.5, 1.0, 2.0, 3.5, 4.0, 5.0, 6.0, 7.0]");
    EXPECT_EQ(VideoEditorThumbnailCache::key({movie, {0, 0.1, 1e-7}}), "/media/clip.mov|[0.0, 0.1, 1e-07]");

    auto strip = stripNow(cache, request);
    ASSERT_TRUE(strip.ok());
    ASSERT_EQ(strip.value().size(), 6U) << "the first six times only";
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(strip.value()[k].size(), QSize(160, 90)) << k;
        // The centre pixel carries the colour of the requested time, which shows that frame k
        // belongs to time k and not merely that six frames came back.
        EXPECT_EQ(strip.value()[k].pixel(80, 45), colourAt(request.times[k])) << k;
    }
    EXPECT_EQ(media->frameRequests(), 6);
    EXPECT_EQ(cache.entryCount(), 1U);
    // The cost is the pixel bytes of the strip: 6 frames × 90 rows × 160 pixels × 4 bytes =
    // 345,600.
    EXPECT_EQ(cache.totalCost(), 6U * 160 * 4 * 90);

    auto again = stripNow(cache, request);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().size(), 6U);
    EXPECT_EQ(media->frameRequests(), 6) << "answered from memory";
}

TEST(VideoEditorThumbnailCache, FailuresAndCancellationKeepNothing)
{
    application();
    auto media = fakeMedia();
    VideoEditorThumbnailCache cache(std::make_shared<FailingAtTimes>(media, std::set<double>{3}));
    // The frame at 1 is read, the one at 3 fails, and the one at 5 is not asked for. One failing
    // time fails the whole strip, so no partial result comes back.
    const VideoEditorThumbnailBatch::Request failing{movie, {1, 3, 5}};
    // The second round shows that a failure is not remembered: the frame at 1 has to be read
    // again, which brings the count to 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto strip = stripNow(cache, failing);
        ASSERT_FALSE(strip.ok());
        EXPECT_EQ(strip.error(), (VideoEditorThumbnailError{false, "The frame could not be decoded."}));
    }
    EXPECT_EQ(media->frameRequests(), 2) << "tried again: one frame before the failing one each time";
    EXPECT_EQ(cache.entryCount(), 0U);

    auto missing = stripNow(cache, {"/media/missing.mov", {0}});
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().cancelled);
    EXPECT_FALSE(missing.error().message.empty());

    CancellationSource source;
    // Cancelled before the request is made, so no frame is read and the count stays at 2. The
    // `cancelled` flag tells this case apart from the decoding error above.
    source.cancel();
    auto cancelled = stripNow(cache, {movie, {1}}, source.token());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(cancelled.error().cancelled);
    EXPECT_EQ(media->frameRequests(), 2);
    EXPECT_EQ(cache.entryCount(), 0U);
}

TEST(VideoEditorThumbnailCache, TheMovieStaysOpenFromBatchToBatchUntilAnotherOneOrAFailure)
{
    application();
    auto media = fakeMedia();
    constexpr const char* other = "/media/other.mov";
    VideoMediaInfo info;
    info.duration = 10;
    info.videoTracks = 1;
    info.width = 640;
    info.height = 360;
    media->addMedia(other, info, [](double) { return 0xff00ff00u; });
    auto counting = std::make_shared<FailingAtTimes>(media, std::set<double>{13});
    VideoEditorThumbnailCache cache(counting);
    struct Step {
        const char* url;
        std::vector<double> times;
        bool succeeds;
        int opens; // after the step
    };
    // The last number is the running total of openings. In the sixth step 12 is read and 13 fails
    // without a new opening, because the movie was still open from the step before; the seventh
    // then has to open it again.
    const std::vector<Step> steps = {
        {movie, {0, 1, 2, 3, 4, 5}, true, 1},
        {movie, {6, 7, 8, 9, 10, 11}, true, 1}, // the next batch of the same movie
        {movie, {2.5}, true, 1}, // an earlier time from the open movie
        {other, {1}, true, 2}, {movie, {20}, true, 3}, // back from another movie
        {movie, {12, 13}, false, 3}, {movie, {14}, true, 4}, // a failure closed it
    };
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const Step& step = steps[n];
        auto strip = stripNow(cache, {step.url, step.times});
        ASSERT_EQ(strip.ok(), step.succeeds) << n;
        EXPECT_EQ(counting->opens.load(), step.opens) << n;
        if (!strip.ok())
            continue;
        ASSERT_EQ(strip.value().size(), step.times.size()) << n;
        for (std::size_t k = 0; k < step.times.size(); ++k) {
            // This compares pointers, not text. It works because the steps are filled from `other`
            // itself.
            const std::uint32_t expected = step.url == other ? 0xff00ff00u : colourAt(step.times[k]);
            EXPECT_EQ(strip.value()[k].pixel(0, 0), expected) << n << " " << k;
        }
    }
}

TEST(VideoEditorThumbnailCache, CountAndCostLimitsEvictTheLeastRecentlyUsed)
{
    application();
    auto media = fakeMedia();
    VideoEditorThumbnailCache cache(media);
    // One-frame strips: 32 at most.
    for (int k = 0; k < 33; ++k)
        ASSERT_TRUE(stripNow(cache, {movie, {static_cast<double>(k)}}).ok());
    EXPECT_EQ(cache.entryCount(), 32U);
    const int requests = media->frameRequests();
    // The hit is checked before the miss: asking for second 0 reads a frame and stores a strip,
    // which would disturb the count compared here.
    ASSERT_TRUE(stripNow(cache, {movie, {32}}).ok());
    EXPECT_EQ(media->frameRequests(), requests) << "the newest is kept";
    ASSERT_TRUE(stripNow(cache, {movie, {0}}).ok());
    EXPECT_EQ(media->frameRequests(), requests + 1) << "the oldest was evicted";

    // Six-frame strips of 160 × 90 cost 345,600 bytes: 24 fit in 8 MiB.
    VideoEditorThumbnailCache large(media);
    // Thirty strips stay under the limit of 32 entries, so it is the cost that evicts here: 24 ×
    // 345,600 = 8,294,400 bytes fit into 8,388,608, and a 25th would not.
    for (int k = 0; k < 30; ++k)
        ASSERT_TRUE(stripNow(large, {movie, {k + 0.0, k + 0.1, k + 0.2, k + 0.3, k + 0.4, k + 0.5}}).ok());
    EXPECT_EQ(large.entryCount(), 24U);
    EXPECT_LE(large.totalCost(), 8U * 1024 * 1024);
}

// A grainy movie of 12 s with one key frame (its frames refer back to the first, B-frames among them), as
// a photo made into a movie is: the filmstrip of a clip 24 tiles wide gets the pictures of all four of its
// batches, each at its own time, whether they are asked for from the start onwards (decoded on from batch
// to batch) or from the end backwards (each a seek back to the only key frame).
TEST(VideoEditorThumbnailCache, AGrainyMovieWithOneKeyFrameGivesEveryBatchItsPictures)
{
    application();
    const std::string ffmpeg = testing::findProgram("ffmpeg");
    ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg makes the movie";
    testing::TemporaryDirectory folder;
    const std::string path = folder.file("grain.mp4");
    // 12 s at 25 frames a second are 300 frames, fewer than the key frame interval of 1000, and a
    // scene cut threshold of 0 stops the encoder from adding key frames at cuts. That leaves the
    // first frame as the only one to seek to.
    testing::Subprocess make(
        {ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=12,noise=alls=60:allf=t+u",
            "-c:v", "libx264", "-preset", "veryfast", "-tune", "grain", "-g", "1000", "-keyint_min", "1000",
            "-sc_threshold", "0", "-bf", "3", "-crf", "14", "-pix_fmt", "yuv420p", path});
    ASSERT_EQ(make.waitForExit(120s), std::optional<int>(0));

    const VideoEditorTimeMap map = constantMap(0, 12, 1);
    // 24 tiles over 12 s are half a second each, with centres at 0.25, 0.75 and so on to 11.75,
    // far enough apart to fall on different frames of the movie.
    const double width = 24 * thumbnails::tilePitch;
    for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{3, 2, 1, 0}}) {
        // Each order gets a new cache; with a shared one the backward pass would be answered from
        // memory and decode nothing.
        VideoEditorThumbnailCache cache(makeSystemVideoMedia());
        // Kept across batches, so the first picture of a batch is also compared with the last one
        // of the batch before. It starts out null, which differs from any real frame.
        QImage last;
        for (const int batch : order) {
            const auto request = VideoEditorTimelineThumbnails::batchRequest(path, map, width, batch);
            ASSERT_EQ(request.times.size(), 6u) << batch;
            const auto strip = stripNow(cache, request);
            ASSERT_TRUE(strip.ok()) << "batch " << batch << " at " << request.times.front()
                                    << " s: " << strip.error().message;
            ASSERT_EQ(strip.value().size(), 6u) << batch;
            for (const QImage& frame : strip.value()) {
                EXPECT_FALSE(frame.isNull()) << batch;
                EXPECT_NE(frame, last) << "batch " << batch << ": a picture of its own time";
                last = frame;
            }
        }
    }
}

TEST(VideoEditorTimelineThumbnails, TilesBatchesAndTheirSourceTimes)
{
    // Widths that are zero, negative or not finite give no tiles, so a strip without a proper
    // layout has nothing to request.
    for (const double width : std::initializer_list<double>{0.0, -10.0, NAN, INFINITY, -INFINITY})
        EXPECT_EQ(VideoEditorTimelineThumbnails::tileCount(width), 0) << width;
    EXPECT_EQ(VideoEditorTimelineThumbnails::tileCount(1), 1);
    EXPECT_EQ(VideoEditorTimelineThumbnails::tileCount(72), 1);
    // The count is the width divided by 72, rounded up: half a point beyond the first tile already
    // starts a second.
    EXPECT_EQ(VideoEditorTimelineThumbnails::tileCount(72.5), 2);

    // 100 points of a 10-second clip at double speed from source second 4: tile centres at 36 and 86.
    const VideoEditorTimeMap map = constantMap(4, 10, 2);
    const auto two = VideoEditorTimelineThumbnails::batchRequest(movie, map, 100, 0);
    EXPECT_EQ(two.url, movie);
    ASSERT_EQ(two.times.size(), 2U);
    // The centre at 36 of 100 points is 0.36 of the clip, and the clip covers 20 source seconds: 4
    // + 7.2 = 11.2. The second tile is cut at 100, so its centre is (72 + 100) / 2 = 86 and its
    // time 21.2.
    EXPECT_DOUBLE_EQ(two.times[0], 4 + 0.36 * 20);
    EXPECT_DOUBLE_EQ(two.times[1], 4 + 0.86 * 20);

    // 13 tiles: batches of 6, 6 and 1.
    const double width = 13 * 72 - 10;
    for (const auto& [batch, count] : std::initializer_list<std::pair<int, std::size_t>>{{0, 6}, {1, 6}, {2, 1}})
        EXPECT_EQ(VideoEditorTimelineThumbnails::batchRequest(movie, map, width, batch).times.size(), count) << batch;
    // The last tile runs from 864 to the clip's end at 926, not to 936, so its centre is 895 and
    // its time about 23.33 s.
    EXPECT_DOUBLE_EQ(VideoEditorTimelineThumbnails::batchRequest(movie, map, width, 2).times[0],
        4 + (12 * 72 + width) / 2 / width * 20);

    // 300 points are five tiles, the last one partial. The empty map answers source time 0 for
    // each of them.
    EXPECT_EQ(VideoEditorTimelineThumbnails::batchRequest(movie, VideoEditorTimeMap{}, 300, 0).times,
        std::vector<double>(5, 0.0))
        << "a clip without segments shows its first frame on every tile";
}

TEST(VideoEditorTimelineThumbnails, BatchesLoadAfterTheirRequestSettlesAndOnlyWhileShown)
{
    application();
    auto media = fakeMedia();
    VideoEditorThumbnailCache cache(media);
    ManualClock clock;
    {
        VideoEditorTimelineThumbnails strip(movie, constantMap(0, 20, 1), cache, clock);
        strip.resize(300, 40);
        clock.advance(1s);
        EXPECT_EQ(clock.sleeperCount(), 0) << "nothing waits while the filmstrip is hidden";
        EXPECT_EQ(media->frameRequests(), 0);

        strip.show();
        EXPECT_EQ(strip.batchCount(), 1);
        // The resize after 100 ms starts the delay anew. At 200 ms the first layout would have
        // been due since 180 ms, yet nothing is read; the last 80 ms complete 180 ms for the new
        // width, whose six tiles make one batch.
        clock.advance(100ms);
        // The width changes during the delay: only the final layout loads.
        strip.resize(400, 40);
        clock.advance(100ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(media->frameRequests(), 0);
        clock.advance(80ms);
        ASSERT_TRUE(settle([&] { return strip.batch(0).frames.size() == 6; }));
        EXPECT_EQ(media->frameRequests(), 6);
        EXPECT_EQ(strip.batch(0).request.times.size(), 6U);

        // Hidden: the frames go; shown again: the same request is answered from memory after the delay.
        strip.hide();
        EXPECT_TRUE(strip.batch(0).frames.empty());
        strip.show();
        // 179 ms and then 1 ms pin the delay to exactly 180 ms. It applies to a strip the cache
        // already holds as well.
        clock.advance(179ms);
        QCoreApplication::processEvents();
        EXPECT_TRUE(strip.batch(0).frames.empty());
        clock.advance(1ms);
        ASSERT_TRUE(settle([&] { return strip.batch(0).frames.size() == 6; }));
        // Still six: hiding drops the widget's frames but not the cache's entry.
        EXPECT_EQ(media->frameRequests(), 6);

        // No width: no tiles, nothing waits.
        strip.resize(0, 40);
        EXPECT_EQ(strip.batchCount(), 0);
        EXPECT_EQ(clock.sleeperCount(), 0);
    }
    // The strip is destroyed by now, while the cache and the clock are still there for any task
    // that is finishing.
    TaskHandle::drain(5s);
}

TEST(VideoEditorTimelineThumbnails, PicturesStandOnTheirTilesAndAPartialLastTileIsCut)
{
    application();
    auto media = fakeMedia();
    VideoEditorThumbnailCache cache(media);
    ManualClock clock;
    {
        // 100 points of 10 s: tiles at 0–71 (source 3.6 s) and 72–100 (source 8.6 s).
        VideoEditorTimelineThumbnails strip(movie, constantMap(0, 10, 1), cache, clock);
        strip.resize(100, 30);
        strip.show();
        clock.advance(180ms);
        ASSERT_TRUE(settle([&] { return strip.batch(0).frames.size() == 2; }));
        const QImage picture = strip.grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        // The grabbed picture is in device pixels, so the logical x and the row halfway down the
        // 30-point strip are scaled by the ratio before the lookup.
        const auto at = [&](int x) { return picture.pixel(static_cast<int>(x * ratio), static_cast<int>(15 * ratio)); };
        EXPECT_EQ(at(2), colourAt(3.6));
        EXPECT_EQ(at(60), colourAt(3.6));
        EXPECT_NE(at(71), colourAt(3.6)) << "the gap between tiles";
        EXPECT_EQ(at(80), colourAt(8.6));
        // The last visible column still belongs to the second tile: its picture is cut at the
        // widget's edge rather than squeezed or left out.
        EXPECT_EQ(at(99), colourAt(8.6));
    }
    TaskHandle::drain(5s);
}

TEST(VideoEditorTimelineThumbnails, AFailingBatchStaysEmptyWhileItsNeighboursShowFrames)
{
    application();
    auto media = fakeMedia();
    // 15 tiles over 15 s of source: tile centres at whole seconds and a half.
    const double width = 15 * 72;
    const VideoEditorTimeMap map = constantMap(0, 15, 1);
    // Batch 1 holds tiles 6 to 11, so its third time is the centre of tile 8, at 8.5 s. It is
    // taken from `batchRequest` because the failing media matches the exact double.
    const double failing = VideoEditorTimelineThumbnails::batchRequest(movie, map, width, 1).times[2];
    VideoEditorThumbnailCache cache(std::make_shared<FailingAtTimes>(media, std::set<double>{failing}));
    ManualClock clock;
    {
        VideoEditorTimelineThumbnails strip(movie, map, cache, clock);
        strip.resize(static_cast<int>(width), 40);
        strip.show();
        ASSERT_EQ(strip.batchCount(), 3);
        clock.advance(180ms);
        // The wait is on the two neighbours alone, since batch 1 will not receive any frames.
        ASSERT_TRUE(settle([&] { return strip.batch(0).frames.size() == 6 && strip.batch(2).frames.size() == 3; }));
        EXPECT_TRUE(strip.batch(1).frames.empty());
        // Batch 1 adds two requests, for 6.5 s and 7.5 s. The failing time does not reach the
        // fake, and the three after it are not asked for.
        EXPECT_EQ(media->frameRequests(), 6 + 2 + 3) << "batch 1 stopped at its failing frame";
        EXPECT_EQ(strip.batch(2).frames[0].pixel(0, 0), colourAt(strip.batch(2).request.times[0]));
    }
    TaskHandle::drain(5s);
}

} // namespace quillfen::thumbnails_test
