/*
 * Draws a clip's filmstrip as a row of equal tiles, grouped into batches that load independently.
 * A change of size or clip rebuilds the batch requests, after which visibility decides which
 * batches load through the shared cache. A finished load stores its frames and asks for a repaint
 * of its batch, and painting places the frames on their tiles. Batches that leave the screen drop
 * their frames. Requests have to be written before visibility is updated, because both the load
 * keys and the batch rectangles are read from them.
 */
#include "Quillfen/VideoEditor/Views/VideoEditorTimelineThumbnails.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/KeyedTask.h"
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quillfen {

using namespace std::chrono_literals;
using namespace thumbnails;

// The load task refers back to its batch by plain pointer. Being declared last, it is destroyed
// first, and the batch lives on the heap, so its address holds while the vector grows or shrinks.
struct VideoEditorTimelineThumbnails::Batch {
    VideoEditorThumbnailBatch batch;
    std::unique_ptr<KeyedTask> load;
};

VideoEditorTimelineThumbnails::VideoEditorTimelineThumbnails(
    std::string url, VideoEditorTimeMap timeMap, VideoEditorThumbnailCache& cache, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_source(videoEditorMediaIdentity(m_url))
    , m_timeMap(std::move(timeMap))
    , m_cache(cache)
    , m_clock(clock)
{
    // Mouse events pass through to the widget beneath, so clicks and drags act on the clip and not
    // on its pictures.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    relayout();
}

// Defined here because destroying the batch pointers needs the complete Batch type, which the
// header does not have.
VideoEditorTimelineThumbnails::~VideoEditorTimelineThumbnails() = default;

const VideoEditorThumbnailBatch& VideoEditorTimelineThumbnails::batch(int index) const
{
    return m_batches[static_cast<std::size_t>(index)]->batch;
}

void VideoEditorTimelineThumbnails::setClip(std::string url, VideoEditorTimeMap timeMap)
{
    std::string source = videoEditorMediaIdentity(url);
    // The media identity is compared as well as the url, so the same url with a new identity
    // counts as a change. Old frames stay on screen until their replacements load.
    if (source == m_source && url == m_url && timeMap == m_timeMap)
        return;
    m_url = std::move(url);
    m_source = std::move(source);
    m_timeMap = std::move(timeMap);
    relayout();
}

void VideoEditorTimelineThumbnails::showClip(std::string url, VideoEditorTimeMap timeMap)
{
    if (url == m_url && timeMap == m_timeMap && videoEditorMediaIdentity(url) == m_source)
        return;
    // Unlike setClip alone, this drops the old frames first, so pictures of the previous clip are
    // not shown under the new one. The early return uses the same three comparisons, so an
    // unchanged clip keeps its frames.
    for (auto& batch : m_batches)
        batch->batch.frames.clear();
    setClip(std::move(url), std::move(timeMap));
}

int VideoEditorTimelineThumbnails::tileCount(double width)
{
    // Without this test, converting an infinite or NaN quotient to int would be undefined. A
    // partial tile counts as a whole one: a width of 2.5 pitches gives 3.
    if (!std::isfinite(width) || width <= 0)
        return 0;
    return static_cast<int>(std::ceil(width / tilePitch));
}

VideoEditorThumbnailBatch::Request VideoEditorTimelineThumbnails::batchRequest(
    const std::string& url, const VideoEditorTimeMap& timeMap, double width, int batch)
{
    VideoEditorThumbnailBatch::Request request{url, {}};
    const int tiles = tileCount(width);
    const int first = static_cast<int>(batchSize) * batch;
    const int last = std::min(first + static_cast<int>(batchSize), tiles);
    const double length = timeMap.end();
    for (int tile = first; tile < last; ++tile) {
        const double x0 = tilePitch * tile;
        const double x1 = std::min(x0 + tilePitch, width);
        const double centre = (x0 + x1) / 2;
        // The tile asks for the moment at the middle of its visible part, mapped from timeline to
        // source time. With a width of 2.5 pitches and a length of 10, the third tile spans 2 to
        // 2.5, its centre is 2.25, and the time is 2.25 / 2.5 × 10 = 9. A time map without
        // segments gives 0.
        request.times.push_back(timeMap.segments.empty() ? 0 : timeMap.sourceTime(centre / width * length));
    }
    return request;
}

std::unique_ptr<VideoEditorTimelineThumbnails::Batch> VideoEditorTimelineThumbnails::makeBatch(int index)
{
    auto batch = std::make_unique<Batch>();
    Batch* raw = batch.get();
    QPointer<VideoEditorTimelineThumbnails> self(this);
    VideoEditorThumbnailCache* cache = &m_cache;
    Clock* clock = &m_clock;
    // The key is computed from the request as it stands when asked for, so rewriting the request
    // in place is enough to change it.
    batch->load = std::make_unique<KeyedTask>([raw] { return VideoEditorThumbnailCache::key(raw->batch.request); },
        [self, raw, index, cache, clock](CancellationToken token) -> QCoro::Task<> {
            // Copied before the first suspension, as a layout change may rewrite the batch's
            // request while this load waits.
            const VideoEditorThumbnailBatch::Request request = raw->batch.request;
            // A burst of layout changes (a resize, a zoom) loads once, after it has settled.
            if (!co_await clock->sleep(180ms, token))
                co_return;
            VideoEditorThumbnailStrip strip = co_await cache->strip(request, token);
            // A cancelled load leaves the frames as they are: the batch has changed or gone.
            if (!self || token.isCancelled())
                co_return;
            // A failed load empties the frames, so the batch paints nothing rather than keeping
            // outdated pictures.
            raw->batch.frames = strip.ok() ? std::move(strip).value() : std::vector<QImage>{};
            // The index stays correct because batches are added and removed at the end of the
            // vector only. Rounding the rectangle outward includes partly covered pixels in the
            // repaint.
            self->update(self->batchRect(index).toAlignedRect());
        });
    return batch;
}

void VideoEditorTimelineThumbnails::relayout()
{
    const double width = this->width();
    const int tiles = tileCount(width);
    // Integer division rounded up: with 8 tiles to a batch, say, 17 tiles give (17 + 7) / 8 = 3
    // batches.
    const auto batches
        = static_cast<std::size_t>((tiles + static_cast<int>(batchSize) - 1) / static_cast<int>(batchSize));
    // Surplus batches go from the end, and the ones that stay keep their tasks and frames, so a
    // resize does not blank the filmstrip.
    m_batches.resize(std::min(m_batches.size(), batches));
    while (m_batches.size() < batches)
        m_batches.push_back(makeBatch(static_cast<int>(m_batches.size())));
    for (std::size_t b = 0; b < m_batches.size(); ++b)
        m_batches[b]->batch.request = batchRequest(m_url, m_timeMap, width, static_cast<int>(b));
    updateShownBatches();
    update();
}

QRectF VideoEditorTimelineThumbnails::batchRect(int index) const
{
    const double first = tilePitch * static_cast<double>(batchSize) * index;
    // The count comes from the requested times, not the loaded frames, so the rectangle is known
    // before anything has loaded. The view's right edge shortens the last batch.
    const auto count = static_cast<double>(m_batches[static_cast<std::size_t>(index)]->batch.request.times.size());
    return {first, 0, std::min(count * tilePitch, width() - first), static_cast<double>(height())};
}

// A batch is on screen while the filmstrip is visible and some of it is not scrolled or clipped away.
void VideoEditorTimelineThumbnails::updateShownBatches()
{
    const QRect visible = isVisible() ? visibleRegion().boundingRect() : QRect();
    for (std::size_t b = 0; b < m_batches.size(); ++b) {
        Batch& batch = *m_batches[b];
        const bool shown = !visible.isEmpty() && batchRect(static_cast<int>(b)).intersects(QRectF(visible));
        // The previous state must be read before setShown overwrites it: frames are dropped at the
        // moment a batch leaves the screen.
        if (!shown && batch.load->isShown())
            batch.batch.frames.clear();
        batch.load->setShown(shown);
        batch.load->keyMayHaveChanged();
    }
}

void VideoEditorTimelineThumbnails::paintEvent(QPaintEvent*)
{
    // Scrolling exposes the filmstrip a piece at a time: each paint may bring batches on or off screen.
    updateShownBatches();
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (std::size_t b = 0; b < m_batches.size(); ++b) {
        const VideoEditorThumbnailBatch& batch = m_batches[b]->batch;
        if (batch.frames.empty())
            continue;
        // Each picture stands on its own tile, from the batch's left edge; the view's right edge cuts a
        // partial last tile.
        const QRectF box = batchRect(static_cast<int>(b));
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        double x = box.left();
        for (const QImage& frame : batch.frames) {
            const QRectF tile(x, box.top(), tileImageWidth, box.height());
            // The position advances before the null check, so a missing frame leaves its own tile
            // blank and the later ones keep their places.
            x += tilePitch;
            if (frame.isNull() || frame.width() <= 0 || frame.height() <= 0)
                continue;
            // Aspect fill: the frame scaled to cover the tile, its middle shown.
            const double scale = std::max(tile.width() / frame.width(), tile.height() / frame.height());
            // A 160 × 90 frame on a 60 × 60 tile is scaled by max(0.375, 0.667) to about 106.7 ×
            // 60; the tile's clip then cuts some 23.3 from each side.
            const QSizeF drawn(frame.width() * scale, frame.height() * scale);
            painter.save();
            painter.setClipRect(tile, Qt::IntersectClip);
            painter.drawImage(QRectF(tile.center().x() - drawn.width() / 2, tile.center().y() - drawn.height() / 2,
                                  drawn.width(), drawn.height()),
                frame);
            painter.restore();
        }
        painter.restore();
    }
}

void VideoEditorTimelineThumbnails::resizeEvent(QResizeEvent*)
{
    relayout();
}

void VideoEditorTimelineThumbnails::showEvent(QShowEvent*)
{
    updateShownBatches();
}

void VideoEditorTimelineThumbnails::hideEvent(QHideEvent*)
{
    // Frames are released, but batches and their requests remain, so showing the filmstrip again
    // needs no new layout.
    for (auto& batch : m_batches) {
        batch->batch.frames.clear();
        batch->load->setShown(false);
    }
}

void VideoEditorTimelineThumbnails::moveEvent(QMoveEvent*)
{
    // Moving within the parent, as in scrolling, can change which batches are visible without any
    // change of size.
    updateShownBatches();
}

} // namespace quillfen
