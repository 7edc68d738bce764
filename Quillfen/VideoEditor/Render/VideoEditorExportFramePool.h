#pragma once

#include "core/Result.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillfen {

class MovieExportWriter;
class PreparedExportFrame;
class VideoMedia;
class VideoEditorRenderVideoComposition;

// Makes the frames 0 ... count − 1 of an export ahead of the writer: one thread decodes the source
// frames in order (each source is decoded once, forward), and a few threads draw them, each with its own
// frame renderer, into a ring of reused frames of the writer's format (no allocation per frame once each
// has its size): written straight into the writer's planes, row by row, where the writer takes them,
// else drawn as pictures and converted. The writer takes the frames in order and gives each back
// when it has written it; a thread draws at most a ring's length ahead of the writer. Frame i shows at
// i × the composition's frame duration; where no clip shows, the frame is black at `width` × `height`.
class VideoEditorExportFramePool {
public:
    VideoEditorExportFramePool(VideoMedia& media, const VideoEditorRenderVideoComposition& videoComposition,
        MovieExportWriter& writer, std::int64_t count, int threads, int width, int height);
    // Stops the threads (a frame being decoded or drawn is finished first).
    ~VideoEditorExportFramePool();
    VideoEditorExportFramePool(const VideoEditorExportFramePool&) = delete;
    VideoEditorExportFramePool& operator=(const VideoEditorExportFramePool&) = delete;

    // Frame `frame` (the one after the last given back), once drawn and converted; valid until it is
    // given back. The description of a source that could not be read or a frame that could not be
    // converted.
    Result<const PreparedExportFrame*, std::string> take(std::int64_t frame);
    void release(std::int64_t frame);

private:
    struct Source;
    struct Slot;
    void decode();
    void draw();

    VideoMedia& m_media;
    const VideoEditorRenderVideoComposition& m_videoComposition;
    MovieExportWriter& m_writer;
    const std::int64_t m_count;
    const int m_width;
    const int m_height;
    const bool m_takesPlanes;
    std::vector<Source> m_sources;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_decoded;
    std::condition_variable m_sourceFreed;
    std::condition_variable m_drawn;
    std::condition_variable m_released;
    std::int64_t m_next = 0;
    std::int64_t m_written = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace quillfen
