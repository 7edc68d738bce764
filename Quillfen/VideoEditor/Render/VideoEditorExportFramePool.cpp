#include "Quillfen/VideoEditor/Render/VideoEditorExportFramePool.h"

#include "Quillfen/VideoEditor/Render/VideoEditorRenderComposition.h"
#include "platform/Video/VideoMedia.h"

#include <algorithm>
#include <optional>

namespace quillfen {

struct VideoEditorExportFramePool::Slot {
    VideoImage image;
    std::int64_t frame = -1;
    bool drawn = false;
    std::optional<std::string> failure;
};

VideoEditorExportFramePool::VideoEditorExportFramePool(VideoMedia& media,
    const VideoEditorRenderVideoComposition& videoComposition, std::int64_t count, int threads, int width, int height)
    : m_media(media)
    , m_videoComposition(videoComposition)
    , m_count(count)
    , m_width(width)
    , m_height(height)
    , m_slots(static_cast<std::size_t>(std::max(threads, 1)) * 2)
{
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { draw(); });
}

VideoEditorExportFramePool::~VideoEditorExportFramePool()
{
    {
        const std::scoped_lock lock(m_mutex);
        m_stopping = true;
    }
    m_released.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void VideoEditorExportFramePool::draw()
{
    VideoEditorFrameRenderer renderer(m_media);
    const auto ring = static_cast<std::int64_t>(m_slots.size());
    for (;;) {
        std::int64_t frame = 0;
        {
            std::unique_lock lock(m_mutex);
            if (m_stopping || m_next >= m_count)
                return;
            frame = m_next++;
            m_released.wait(lock, [&] { return m_stopping || frame < m_written + ring; });
            if (m_stopping)
                return;
        }
        // The slot is this thread's alone until the frame is drawn and taken.
        Slot& slot = m_slots[static_cast<std::size_t>(frame % ring)];
        auto drawn = renderer.render(m_videoComposition,
            static_cast<double>(frame) * m_videoComposition.frameDuration(), slot.image, m_width, m_height);
        {
            const std::scoped_lock lock(m_mutex);
            slot.frame = frame;
            slot.drawn = true;
            slot.failure = drawn ? std::nullopt : std::optional<std::string>(drawn.error());
        }
        m_drawn.notify_all();
    }
}

Result<const VideoImage*, std::string> VideoEditorExportFramePool::take(std::int64_t frame)
{
    Slot& slot = m_slots[static_cast<std::size_t>(frame % static_cast<std::int64_t>(m_slots.size()))];
    std::unique_lock lock(m_mutex);
    m_drawn.wait(lock, [&] { return slot.drawn && slot.frame == frame; });
    if (slot.failure)
        return Failure(*slot.failure);
    return &slot.image;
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
