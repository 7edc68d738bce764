#include "platform/Video/FakeVideoMedia.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

class FakeVideoMedia::Reader final : public VideoFrameReader {
public:
    Reader(FakeVideoMedia& owner, Media media)
        : m_owner(owner)
        , m_media(std::move(media))
    {
    }

    const VideoMediaInfo& info() const override { return m_media.info; }

    Result<VideoImage, std::string> frameAt(double seconds, int maxWidth, int maxHeight, double) override
    {
        {
            std::lock_guard lock(m_owner.m_mutex);
            ++m_owner.m_frameRequests;
        }
        if (maxWidth < 1 || maxHeight < 1)
            return Failure(std::string("The frame's size must be at least one pixel."));
        const double width = std::max(1, m_media.info.displayWidth());
        const double height = std::max(1, m_media.info.displayHeight());
        const double scale = std::min({1.0, maxWidth / width, maxHeight / height});
        VideoImage image;
        image.width = std::max(1, static_cast<int>(std::lround(width * scale)));
        image.height = std::max(1, static_cast<int>(std::lround(height * scale)));
        const double time = std::clamp(seconds, 0.0, std::max(0.0, m_media.info.duration));
        image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, m_media.colourAt(time));
        return image;
    }

private:
    FakeVideoMedia& m_owner;
    Media m_media;
};

class FakeVideoMedia::Writer final : public VideoWriter {
public:
    Writer(FakeVideoMedia& owner, std::string path)
        : m_owner(owner)
        , m_path(std::move(path))
    {
    }

    std::optional<std::string> addFrame(const VideoImage& image, double seconds, double duration) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        WrittenMovie& movie = m_owner.m_written[m_path];
        if (movie.finished)
            return std::string("The movie is already finished.");
        if (!movie.frames.empty() && seconds <= movie.frames.back().seconds)
            return std::string("The frames' times must increase.");
        movie.frames.push_back({seconds, duration, image});
        return std::nullopt;
    }

    std::optional<std::string> finish() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_written[m_path].finished = true;
        return std::nullopt;
    }

private:
    FakeVideoMedia& m_owner;
    std::string m_path;
};

void FakeVideoMedia::addMedia(
    const std::string& path, VideoMediaInfo info, std::function<std::uint32_t(double)> colourAt)
{
    std::lock_guard lock(m_mutex);
    m_media[path] = Media{std::move(info), std::move(colourAt), std::nullopt};
}

void FakeVideoMedia::failMedia(const std::string& path, VideoProbeError error)
{
    std::lock_guard lock(m_mutex);
    m_media[path].failure = std::move(error);
}

void FakeVideoMedia::setWriteFailure(std::optional<std::string> failure)
{
    std::lock_guard lock(m_mutex);
    m_writeFailure = std::move(failure);
}

std::optional<FakeVideoMedia::WrittenMovie> FakeVideoMedia::writtenMovie(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_written.find(path);
    if (found == m_written.end())
        return std::nullopt;
    return found->second;
}

int FakeVideoMedia::probeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_probes;
}

int FakeVideoMedia::frameRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_frameRequests;
}

Result<VideoMediaInfo, VideoProbeError> FakeVideoMedia::probe(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    ++m_probes;
    const auto found = m_media.find(path);
    if (found == m_media.end())
        return Failure(
            VideoProbeError{VideoProbeFailure::cannotOpen, "The file could not be opened: No such file or directory"});
    if (found->second.failure)
        return Failure(*found->second.failure);
    return found->second.info;
}

Result<std::unique_ptr<VideoFrameReader>, std::string> FakeVideoMedia::openFrames(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_media.find(path);
    if (found == m_media.end())
        return Failure(std::string("The file could not be opened: No such file or directory"));
    if (found->second.failure)
        return Failure(found->second.failure->description);
    if (found->second.info.videoTracks == 0)
        return Failure(std::string("The file holds no video."));
    return std::unique_ptr<VideoFrameReader>(std::make_unique<Reader>(*this, found->second));
}

Result<std::unique_ptr<VideoWriter>, std::string> FakeVideoMedia::createWriter(
    const std::string& path, const VideoWriterSettings& settings)
{
    std::lock_guard lock(m_mutex);
    if (m_writeFailure)
        return Failure(*m_writeFailure);
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 || settings.height % 2 != 0)
        return Failure(std::string("The movie's size must be even and at most 16384 on each side."));
    m_written[path] = WrittenMovie{settings, {}, false};
    return std::unique_ptr<VideoWriter>(std::make_unique<Writer>(*this, path));
}

} // namespace quillfen
