#include "platform/Video/VideoMedia.h"

#include "platform/Modules/BackendModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillfen {

VideoImage videoImageFromPlanes(const VideoDecodedPlanes& planes)
{
    VideoImage image;
    if (planes.isEmpty())
        return image;
    image.width = planes.width;
    image.height = planes.height;
    image.pixels.resize(static_cast<std::size_t>(planes.width) * planes.height);
    const VideoYuvToPixels conversion = VideoYuvToPixels::of(planes.matrix, planes.fullRange);
    for (int y = 0; y < planes.height; ++y)
        videoPixelsFromDecodedRow(
            planes, conversion, y, 0, planes.width, image.pixels.data() + static_cast<std::size_t>(y) * planes.width);
    return image;
}

namespace {

// The module's one entry point makes the backend; the module is opened with the first call.
class SystemVideoMedia final : public VideoMedia {
public:
    Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) override
    {
        auto media = backend();
        if (!media.ok())
            return Failure(VideoProbeError{VideoProbeFailure::cannotOpen, media.error()});
        return media.value()->probe(path);
    }

    Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) override
    {
        auto media = backend();
        if (!media.ok())
            return Failure(media.error());
        return media.value()->openFrames(path);
    }

    Result<std::unique_ptr<VideoFrameReader>, std::string> openThumbnailFrames(const std::string& path) override
    {
        auto media = backend();
        if (!media.ok())
            return Failure(media.error());
        return media.value()->openThumbnailFrames(path);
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
        return media.value()->createExportWriter(path, settings);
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
    Result<VideoMedia*, std::string> backend()
    {
        if (m_backend)
            return m_backend.get();
        using MakeFunction = VideoMedia* (*)();
        auto symbol = backendModuleSymbol("quillfen-ffmpeg-video", "quillfenMakeVideoMedia");
        if (!symbol.ok())
            return Failure("Video cannot be read on this system: " + symbol.error());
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
    if (image.isEmpty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return std::string("The image is empty.");
    if (!(seconds > 0) || !std::isfinite(seconds))
        return std::string("The movie's length must be positive.");
    const double scale = std::min({1.0, 1920.0 / image.width, 1080.0 / image.height});
    VideoWriterSettings settings;
    settings.width = std::max(2, static_cast<int>(std::lround(image.width * scale)) / 2 * 2);
    settings.height = std::max(2, static_cast<int>(std::lround(image.height * scale)) / 2 * 2);
    settings.framesPerSecond = 1.0 / seconds;
    auto writer = media.createWriter(path, settings);
    if (!writer.ok())
        return writer.error();
    std::unique_ptr<VideoWriter> movie = std::move(writer).value();
    std::optional<std::string> failure = movie->addFrame(image, 0, seconds);
    if (!failure)
        failure = movie->finish();
    movie.reset();
    if (failure)
        std::remove(path.c_str());
    return failure;
}

} // namespace quillfen
