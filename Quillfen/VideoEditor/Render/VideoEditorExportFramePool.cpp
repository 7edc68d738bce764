#include "Quillfen/VideoEditor/Render/VideoEditorExportFramePool.h"

#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "platform/Video/VideoMedia.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace quillfen {

// A decoded source frame, waiting for the thread that draws its frame.
struct VideoEditorExportFramePool::Source {
    VideoEditorSourceFrame image;
    std::int64_t frame = -1; // -1: free
    bool shows = false; // false: no clip shows, the frame is black
    std::optional<std::string> failure;
};

struct VideoEditorExportFramePool::Slot {
    VideoImage image;
    std::unique_ptr<PreparedExportFrame> prepared;
    std::int64_t frame = -1;
    bool drawn = false;
    std::optional<std::string> failure;
};

VideoEditorExportFramePool::VideoEditorExportFramePool(VideoMedia& media,
    const VideoEditorRenderVideoComposition& videoComposition, MovieExportWriter& writer, std::int64_t count,
    int threads, int width, int height)
    : m_media(media)
    , m_videoComposition(videoComposition)
    , m_writer(writer)
    , m_count(count)
    , m_width(width)
    , m_height(height)
    , m_takesPlanes(writer.takesPlanes() && width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0)
    // A decoded source for each drawing thread and one more the decoder fills meanwhile; a picture for
    // each drawing thread and the one the writer encodes: at 8K a frame is 150 MB, so the pool holds as
    // few as keep every thread busy.
    , m_sources(static_cast<std::size_t>(std::max(threads, 1)) + 1)
    , m_slots(static_cast<std::size_t>(std::max(threads, 1)) + 1)
{
    m_threads.emplace_back([this] { decode(); });
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { draw(); });
}

VideoEditorExportFramePool::~VideoEditorExportFramePool()
{
    {
        const std::scoped_lock lock(m_mutex);
        m_stopping = true;
    }
    m_sourceFreed.notify_all();
    m_decoded.notify_all();
    m_released.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void VideoEditorExportFramePool::decode()
{
    VideoEditorFrameRenderer renderer(m_media);
    const auto ring = static_cast<std::int64_t>(m_sources.size());
    for (std::int64_t frame = 0; frame < m_count; ++frame) {
        Source& source = m_sources[static_cast<std::size_t>(frame % ring)];
        {
            std::unique_lock lock(m_mutex);
            m_sourceFreed.wait(lock, [&] { return m_stopping || source.frame < 0; });
            if (m_stopping)
                return;
        }
        // The source is this thread's alone until it is marked with its frame.
        auto decoded = renderer.decode(
            m_videoComposition, static_cast<double>(frame) * m_videoComposition.frameDuration(), source.image);
        const bool failed = !decoded;
        {
            const std::scoped_lock lock(m_mutex);
            source.frame = frame;
            source.shows = decoded && decoded.value();
            source.failure = failed ? std::optional<std::string>(decoded.error()) : std::nullopt;
        }
        m_decoded.notify_all();
        if (failed)
            return; // the writer stops at this frame
    }
}

void VideoEditorExportFramePool::draw()
{
    VideoEditorFrameRenderer renderer(m_media);
    const auto ring = static_cast<std::int64_t>(m_slots.size());
    const auto sources = static_cast<std::int64_t>(m_sources.size());
    for (;;) {
        std::int64_t frame = 0;
        Source* source = nullptr;
        {
            std::unique_lock lock(m_mutex);
            if (m_stopping || m_next >= m_count)
                return;
            frame = m_next++;
            source = &m_sources[static_cast<std::size_t>(frame % sources)];
            m_released.wait(lock, [&] { return m_stopping || frame < m_written + ring; });
            m_decoded.wait(lock, [&] { return m_stopping || source->frame == frame; });
            if (m_stopping)
                return;
        }
        // The slot is this thread's alone until the frame is drawn and taken, and so is the source
        // until it is freed.
        Slot& slot = m_slots[static_cast<std::size_t>(frame % ring)];
        std::optional<std::string> failure = source->failure;
        const double time = static_cast<double>(frame) * m_videoComposition.frameDuration();
        const VideoEditorSourceFrame* shown = source->shows ? &source->image : nullptr;
        // Straight into the writer's planes where it takes them, else a picture it converts.
        bool drawn = false;
        if (!failure && m_takesPlanes) {
            auto planes = m_writer.framePlanes(slot.prepared);
            if (planes)
                drawn = renderer.draw(m_videoComposition, time, shown, planes.value());
            else
                failure = planes.error();
        }
        if (!failure && !drawn)
            renderer.draw(m_videoComposition, time, shown, slot.image, m_width, m_height);
        // The decoder's buffers go back to it as soon as the frame is drawn.
        source->image.releasePlanes();
        {
            const std::scoped_lock lock(m_mutex);
            source->frame = -1;
        }
        m_sourceFreed.notify_one();
        if (!failure && !drawn)
            failure = m_writer.prepareFrame(slot.image, slot.prepared);
        {
            const std::scoped_lock lock(m_mutex);
            slot.frame = frame;
            slot.drawn = true;
            slot.failure = std::move(failure);
        }
        m_drawn.notify_all();
    }
}

Result<const PreparedExportFrame*, std::string> VideoEditorExportFramePool::take(std::int64_t frame)
{
    Slot& slot = m_slots[static_cast<std::size_t>(frame % static_cast<std::int64_t>(m_slots.size()))];
    std::unique_lock lock(m_mutex);
    m_drawn.wait(lock, [&] { return slot.drawn && slot.frame == frame; });
    if (slot.failure)
        return Failure(*slot.failure);
    return slot.prepared.get();
}

void VideoEditorExportFramePool::release(std::int64_t frame)
{
    {
        const std::scoped_lock lock(m_mutex);
        m_slots[static_cast<std::size_t>(frame % static_cast<std::int64_t>(m_slots.size()))].drawn = false;
        m_written = frame + 1;
    }
    m_released.notify_all();
}

} // namespace quillfen
