#pragma once

#include "core/Result.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillfen {

class VideoMedia;
class VideoEditorRenderVideoComposition;
struct VideoImage;

// Draws the frames 0 ... count − 1 of an export ahead of the writer on a few threads, each with its own
// frame renderer, into a ring of reused images (no allocation per frame once each image has its size).
// The writer takes the frames in order and gives each back when it has written it; a thread draws at
// most a ring's length ahead of the writer. Frame i shows at i × the composition's frame duration;
// where no clip shows, the frame is black at `width` × `height`.
class VideoEditorExportFramePool {
public:
    VideoEditorExportFramePool(VideoMedia& media, const VideoEditorRenderVideoComposition& videoComposition,
        std::int64_t count, int threads, int width, int height);
    // Stops the threads (a frame being drawn is finished first).
    ~VideoEditorExportFramePool();
    VideoEditorExportFramePool(const VideoEditorExportFramePool&) = delete;
    VideoEditorExportFramePool& operator=(const VideoEditorExportFramePool&) = delete;

    // Frame `frame` (the one after the last given back), once drawn; valid until it is given back. The
    // description of a source that could not be read.
    Result<const VideoImage*, std::string> take(std::int64_t frame);
    void release(std::int64_t frame);

private:
    struct Slot;
    void draw();

    VideoMedia& m_media;
    const VideoEditorRenderVideoComposition& m_videoComposition;
    const std::int64_t m_count;
    const int m_width;
    const int m_height;
    std::vector<Slot> m_slots;
    std::mutex m_mutex;
    std::condition_variable m_drawn;
    std::condition_variable m_released;
    std::int64_t m_next = 0;
    std::int64_t m_written = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace quillfen
