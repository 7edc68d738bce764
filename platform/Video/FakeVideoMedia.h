#pragma once

#include "platform/Video/VideoMedia.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quillfen {

// Video media for tests: files are registered with what a probe answers and the colour of the frame at
// each time; frames are solid images of that colour at the media's display size (scaled to fit); writers
// and export writers record what they are given, and stream copies what they copy. Paths not registered
// fail as unreadable files. Each step of an export can be made to fail. Thread-safe.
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

    // A frame written into a writer's planes: each plane's rows without padding.
    struct ExportedPlanes {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> luma;
        std::vector<std::uint8_t> cb;
        std::vector<std::uint8_t> cr;
    };
    struct ExportedFrame {
        double seconds = 0;
        VideoImage image; // empty for a frame written into planes
        std::optional<ExportedPlanes> planes;
    };
    struct WrittenExport {
        MovieExportSettings settings;
        std::vector<ExportedFrame> frames;
        std::vector<float> audio; // interleaved, as given
        std::size_t audioFrames = 0;
        bool finished = false;
        bool removed = false; // cancelled or failed: the file is gone
    };
    struct StreamCopy {
        std::string source;
        std::string destination;
        double seconds = 0;
        bool optimizeForNetwork = false;
    };
    enum class ExportStep { create, frame, audio, finish, copy };

    void addMedia(
        const std::string& path, VideoMediaInfo info,
        std::function<std::uint32_t(double)> colourAt = [](double) { return 0xff000000u; });
    // Probing and frame reading of `path` fail with `error` from now on.
    void failMedia(const std::string& path, VideoProbeError error);
    // Writers fail at `createWriter` with this text while it is set.
    void setWriteFailure(std::optional<std::string> failure);

    // Frame readers hand over their frames as planes (BT.709, limited range, of the colour) where the
    // media needs no turn (off: as images only).
    void setDecoderPlanes(bool handed);
    // How many frames readers have handed over as planes, and how many of those are still held.
    int handedDecoderPlanes() const;
    int heldDecoderPlanes() const;
    // Export writers made from now on take frames written into their planes (off: images only).
    void setExportPlanes(bool taken);
    // Every call of `step` fails with `text` from now on; none clears it.
    void failExport(ExportStep step, std::optional<std::string> text);

    std::optional<WrittenMovie> writtenMovie(const std::string& path) const;
    // What an export writer or a stream copy wrote at `path` (a copy: the source's record cut at its
    // length, its audio by the frames of its rate).
    std::optional<WrittenExport> writtenExport(const std::string& path) const;
    std::vector<StreamCopy> streamCopies() const;
    // While held, probes wait (on the thread that asked) until they are let go.
    void holdProbes(bool held);
    int probeCount() const;
    int frameRequests() const;

    Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) override;
    Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) override;
    Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings) override;
    Result<std::unique_ptr<MovieExportWriter>, std::string> createExportWriter(
        const std::string& path, const MovieExportSettings& settings) override;
    std::optional<std::string> copyStreams(
        const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork) override;

private:
    struct Media {
        VideoMediaInfo info;
        std::function<std::uint32_t(double)> colourAt;
        std::optional<VideoProbeError> failure;
    };
    class Reader;
    class Writer;
    class ExportWriter;

    std::optional<std::string> exportFailure(ExportStep step) const;

    mutable std::mutex m_mutex;
    std::map<std::string, Media> m_media;
    std::map<std::string, WrittenMovie> m_written;
    std::optional<std::string> m_writeFailure;
    std::map<std::string, WrittenExport> m_exports;
    std::vector<StreamCopy> m_copies;
    std::map<ExportStep, std::string> m_exportFailures;
    int m_probes = 0;
    bool m_probesHeld = false;
    std::condition_variable m_probeGate;
    int m_frameRequests = 0;
    bool m_exportPlanes = false;
    bool m_decoderPlanes = false;
    std::vector<std::weak_ptr<const void>> m_handedPlanes;
};

} // namespace quillfen
