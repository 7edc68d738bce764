#pragma once

#include "platform/Video/VideoMedia.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quillfen {

// Video media for tests: files are registered with what a probe answers and the colour of the frame at
// each time; frames are solid images of that colour at the media's display size (scaled to fit); writers
// record what they are given. Paths not registered fail as unreadable files. Thread-safe.
class FakeVideoMedia final : public VideoMedia {
public:
    struct WrittenFrame {
        double seconds = 0;
        double duration = 0;
        VideoImage image;
    };
    struct WrittenMovie {
        VideoWriterSettings settings;
        std::vector<WrittenFrame> frames;
        bool finished = false;
    };

    void addMedia(
        const std::string& path, VideoMediaInfo info,
        std::function<std::uint32_t(double)> colourAt = [](double) { return 0xff000000u; });
    // Probing and frame reading of `path` fail with `error` from now on.
    void failMedia(const std::string& path, VideoProbeError error);
    // Writers fail at `createWriter` with this text while it is set.
    void setWriteFailure(std::optional<std::string> failure);

    std::optional<WrittenMovie> writtenMovie(const std::string& path) const;
    int probeCount() const;
    int frameRequests() const;

    Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) override;
    Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) override;
    Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings) override;

private:
    struct Media {
        VideoMediaInfo info;
        std::function<std::uint32_t(double)> colourAt;
        std::optional<VideoProbeError> failure;
    };
    class Reader;
    class Writer;

    mutable std::mutex m_mutex;
    std::map<std::string, Media> m_media;
    std::map<std::string, WrittenMovie> m_written;
    std::optional<std::string> m_writeFailure;
    int m_probes = 0;
    int m_frameRequests = 0;
};

} // namespace quillfen
