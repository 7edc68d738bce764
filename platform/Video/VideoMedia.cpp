/*
 * Puts a backend loaded from a module behind the `VideoMedia` interface and adds helpers for
 * planes, export presets and still movies. `SystemVideoMedia` fetches the backend at the start of
 * each call, so a module that cannot be loaded shows up as that call's failure and not when the
 * object is made. The frame readers and export writers it hands out are wrapped in classes that
 * forward each call and tie a `FreedMemoryRelease` to the end of the wrapped object's life.
 * `writeStillMovie` works through whichever `VideoMedia` it is given and needs nothing from the
 * system one.
 */
#include "platform/Video/VideoMedia.h"

#include "core/FreedMemory.h"
#include "platform/Modules/BackendModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillfen {

VideoImage videoImageFromPlanes(const VideoDecodedPlanes& planes)
{
    VideoImage image;
    // Empty planes give the default image, 0 × 0 without pixels, which `isEmpty` reports as empty.
    if (planes.isEmpty())
        return image;
    image.width = planes.width;
    image.height = planes.height;
    image.pixels.resize(static_cast<std::size_t>(planes.width) * planes.height);
    const VideoYuvToPixels conversion = VideoYuvToPixels::of(planes.matrix, planes.fullRange);
    // Rows are packed without padding: row y starts at element y × width, the layout that
    // `VideoImage::pixel` reads.
    for (int y = 0; y < planes.height; ++y)
        videoPixelsFromDecodedRow(
            planes, conversion, y, 0, planes.width, image.pixels.data() + static_cast<std::size_t>(y) * planes.width);
    return image;
}

namespace {

// A backend's frame reader, closed with the freed memory of its decoder's threads handed back (their
// heaps keep it otherwise: tens of megabytes after a 1080p movie).
class ReleasingFrameReader final : public VideoFrameReader {
public:
    using VideoFrameReader::exactFrameAt;
    explicit ReleasingFrameReader(std::unique_ptr<VideoFrameReader> reader)
        : m_reader(std::move(reader))
    {
    }
    ~ReleasingFrameReader() override
    {
        // The order matters: the reader is closed by hand while `release` is alive. Left to the
        // member's own destruction, it would close after this body, when `release` is already
        // gone.
        const FreedMemoryRelease release;
        m_reader.reset();
    }
    const VideoMediaInfo& info() const override { return m_reader->info(); }
    Result<VideoImage, std::string> frameAt(double seconds, int maxWidth, int maxHeight, double tolerance) override
    {
        return m_reader->frameAt(seconds, maxWidth, maxHeight, tolerance);
    }
    std::optional<std::string> exactFrameAt(double seconds, VideoImage& image, int width, int height) override
    {
        return m_reader->exactFrameAt(seconds, image, width, height);
    }
    // Must be forwarded although the base class has a default: that default leaves `planes` empty,
    // which callers take as "no planes for this frame", so the backend's planes would never reach
    // them.
    std::optional<std::string> exactPlanesAt(double seconds, VideoDecodedPlanes& planes) override
    {
        return m_reader->exactPlanesAt(seconds, planes);
    }

private:
    std::unique_ptr<VideoFrameReader> m_reader;
};

// A backend's export writer, ended with the freed memory of its encoder's threads handed back.
class ReleasingExportWriter final : public MovieExportWriter {
public:
    explicit ReleasingExportWriter(std::unique_ptr<MovieExportWriter> writer)
        : m_writer(std::move(writer))
    {
    }
    ~ReleasingExportWriter() override
    {
        // As in the reader's wrapper, the writer has to end inside this scope, before `release`
        // does. If it was not finished, its destruction also removes the file.
        const FreedMemoryRelease release;
        m_writer.reset();
    }
    std::optional<std::string> addFrame(const VideoImage& image, double seconds) override
    {
        return m_writer->addFrame(image, seconds);
    }
    std::optional<std::string> prepareFrame(
        const VideoImage& image, std::unique_ptr<PreparedExportFrame>& prepared) override
    {
        return m_writer->prepareFrame(image, prepared);
    }
    bool takesPlanes() const override { return m_writer->takesPlanes(); }
    Result<VideoYuvPlanes, std::string> framePlanes(std::unique_ptr<PreparedExportFrame>& prepared) override
    {
        return m_writer->framePlanes(prepared);
    }
    std::optional<std::string> addPreparedFrame(const PreparedExportFrame& prepared, double seconds) override
    {
        return m_writer->addPreparedFrame(prepared, seconds);
    }
    std::optional<std::string> addAudio(const float* interleaved, std::size_t frames) override
    {
        return m_writer->addAudio(interleaved, frames);
    }
    std::optional<std::string> finish() override
    {
        // The encoder's threads end as it is flushed.
        const FreedMemoryRelease release;
        // The result is made before `release` is destroyed, so the flush is over by then.
        return m_writer->finish();
    }
    // Takes no lock, since it may be called while another call runs. `m_writer` is set at
    // construction and reset only in the destructor, so the pointer does not change in between.
    void cancel() override { m_writer->cancel(); }

private:
    std::unique_ptr<MovieExportWriter> m_writer;
};

Result<std::unique_ptr<VideoFrameReader>, std::string> releasing(
    Result<std::unique_ptr<VideoFrameReader>, std::string> opened)
{
    // A failure passes through unwrapped; the wrapper forwards without checking for null and needs
    // a real reader.
    if (!opened.ok())
        return opened;
    return std::unique_ptr<VideoFrameReader>(std::make_unique<ReleasingFrameReader>(std::move(opened).value()));
}

// The module's one entry point makes the backend; the module is opened with the first call.
class SystemVideoMedia final : public VideoMedia {
public:
    Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) override
    {
        auto media = backend();
        // A missing backend is reported as `cannotOpen`, with the loading error as its
        // description, so callers handle it like an unreadable file.
        if (!media.ok())
            return Failure(VideoProbeError{VideoProbeFailure::cannotOpen, media.error()});
        return media.value()->probe(path);
    }

    Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) override
    {
        auto media = backend();
        if (!media.ok())
            return Failure(media.error());
        return releasing(media.value()->openFrames(path));
    }

    // Overridden because the base class answers with `openFrames`, which would bypass the
    // backend's own choice of decoder threads for thumbnails.
    Result<std::unique_ptr<VideoFrameReader>, std::string> openThumbnailFrames(const std::string& path) override
    {
        auto media = backend();
        if (!media.ok())
            return Failure(media.error());
        return releasing(media.value()->openThumbnailFrames(path));
    }

    Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings) override
    {
        auto media = backend();
        if (!media.ok())
            return Failure(media.error());
        return media.value()->createWriter(path, settings);
    }

    Result<std::unique_ptr<MovieExportWriter>, std::string> createExportWriter(
        const std::string& path, const MovieExportSettings& settings) override
    {
        auto media = backend();
        if (!media.ok())
            return Failure(media.error());
        auto created = media.value()->createExportWriter(path, settings);
        if (!created.ok())
            return created;
        return std::unique_ptr<MovieExportWriter>(std::make_unique<ReleasingExportWriter>(std::move(created).value()));
    }

    std::optional<std::string> copyStreams(
        const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork) override
    {
        auto media = backend();
        if (!media.ok())
            return media.error();
        return media.value()->copyStreams(source, destination, seconds, optimizeForNetwork);
    }

private:
    // The pointer returned stays owned by `m_backend` and must not be deleted by callers. After a
    // failure `m_backend` is still empty, so the next call asks for the symbol again.
    Result<VideoMedia*, std::string> backend()
    {
        if (m_backend)
            return m_backend.get();
        using MakeFunction = VideoMedia* (*)();
        auto symbol = backendModuleSymbol("quillfen-ffmpeg-video", "quillfenMakeVideoMedia");
        if (!symbol.ok())
            return Failure("Video cannot be read on this system: " + symbol.error());
        // The cast has to match the module's function exactly: no arguments, and a `VideoMedia`
        // whose ownership passes to the caller.
        m_backend.reset(reinterpret_cast<MakeFunction>(symbol.value())());
        return m_backend.get();
    }

    std::unique_ptr<VideoMedia> m_backend;
};

} // namespace

std::optional<VideoExportEncoding> videoExportEncoding(std::string_view preset)
{
    // HEVC at 8K and high-rate 4K, H.264 elsewhere; the rate factors keep a similar look at each size.
    static const struct {
        std::string_view preset;
        VideoExportEncoding encoding;
    } table[] = {
        {"HEVC7680x4320", {VideoCodec::hevc, 24, "fast"}},
        {"HEVC3840x2160", {VideoCodec::hevc, 23, "fast"}},
        {"3840x2160", {VideoCodec::h264, 20, "medium"}},
        {"1920x1080", {VideoCodec::h264, 20, "medium"}},
        {"1280x720", {VideoCodec::h264, 21, "medium"}},
    };
    for (const auto& row : table) {
        // The whole name must match: "3840x2160" finds the H.264 row and not the HEVC one that
        // ends in the same text, and a portrait "1080x1920" finds none.
        if (row.preset == preset)
            return row.encoding;
    }
    return std::nullopt;
}

std::unique_ptr<VideoMedia> makeSystemVideoMedia()
{
    return std::make_unique<SystemVideoMedia>();
}

std::optional<std::string> writeStillMovie(
    VideoMedia& media, const VideoImage& image, double seconds, const std::string& path)
{
    // Arguments are checked before the writer is created, because creating it replaces a file
    // already at `path`; a bad call leaves that file alone.
    if (image.isEmpty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return std::string("The image is empty.");
    // Written as a negation so that NaN, which fails every comparison, is refused too; infinity
    // passes this half and is caught by `isfinite`.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return std::string("The movie's length must be positive.");
    // The 1.0 keeps small pictures from being enlarged. For 4032 × 3024 the ratios are about 0.476
    // and 0.357; the smaller wins and gives 1440 × 1080.
    const double scale = std::min({1.0, 1920.0 / image.width, 1080.0 / image.height});
    VideoWriterSettings settings;
    // Halving and doubling as integers rounds down to even: 1000 × 667 becomes 1000 × 666. A very
    // thin picture would reach 0, so 2 is the least: 10000 × 3 scales to 1920 × 1, then becomes
    // 1920 × 2.
    settings.width = std::max(2, static_cast<int>(std::lround(image.width * scale)) / 2 * 2);
    settings.height = std::max(2, static_cast<int>(std::lround(image.height * scale)) / 2 * 2);
    // One frame shown for the whole length; the encoder expects one frame a second at 400 kbit/s, which
    // keeps a still's movie small whatever the picture holds.
    settings.framesPerSecond = 1;
    // A rate above 0 takes the place of `quality`, whose default therefore has no effect here.
    settings.averageBitRate = stillMovieBitRate;
    auto writer = media.createWriter(path, settings);
    if (!writer.ok())
        return writer.error();
    std::unique_ptr<VideoWriter> movie = std::move(writer).value();
    // The image goes in at its own size; the writer scales it to the size set above.
    std::optional<std::string> failure = movie->addFrame(image, 0, seconds);
    if (!failure)
        failure = movie->finish();
    // The writer is destroyed before the file is removed, so it no longer holds the file when
    // `std::remove` runs.
    movie.reset();
    if (failure)
        std::remove(path.c_str());
    return failure;
}

} // namespace quillfen
