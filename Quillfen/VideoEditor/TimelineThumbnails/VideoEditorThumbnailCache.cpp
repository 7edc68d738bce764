/*
 * Produces strips of small movie frames and keeps recent ones in memory. A request passes from the
 * cache's `strip` to a pool of one thread, where `make` looks it up, has the reader decode it when
 * it is not there, and stores a success. The mutex guards the entries, index, cost and counters,
 * while the reader has no lock and relies on that single thread. Calls of `addViewer` and
 * `removeViewer` must be paired: the last removal empties the memory at once and queues the
 * closing of the reader.
 */
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailCache.h"
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"

#include "Quillfen/VideoEditor/VideoImageConversion.h"
#include "core/FreedMemory.h"
#include "platform/Video/VideoMedia.h"

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quillfen {

using namespace thumbnails;

namespace {

// The shortest decimal that reads back as `value`, with at least one digit after the point.
std::string printed(double value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string result(text, end);
    // A point, an exponent, "inf" or "nan" contains one of these characters and stays as it is; 2
    // becomes "2.0".
    if (result.find_first_of(".enia") == std::string::npos)
        result += ".0";
    return result;
}

VideoEditorThumbnailError cancelledError()
{
    return {true, {}};
}

} // namespace

VideoEditorThumbnailReader::VideoEditorThumbnailReader(std::shared_ptr<VideoMedia> media)
    : m_media(std::move(media))
{
}

VideoEditorThumbnailReader::~VideoEditorThumbnailReader() = default;

void VideoEditorThumbnailReader::close()
{
    m_reader.reset();
    m_source.clear();
}

// All or nothing: a cancellation or a failed frame discards the frames already read.
VideoEditorThumbnailStrip VideoEditorThumbnailReader::strip(
    const VideoEditorThumbnailBatch::Request& request, const CancellationToken& token)
{
    if (token.isCancelled())
        return Failure(cancelledError());
    if (std::string source = videoEditorMediaIdentity(request.url); !m_reader || m_source != source) {
        // The old movie is closed before the next is opened, so two are not held at once. If
        // opening fails, no reader is left and the next request tries again.
        close();
        auto opened = m_media->openThumbnailFrames(request.url);
        if (!opened.ok())
            return Failure(VideoEditorThumbnailError{false, opened.error()});
        m_reader = std::move(opened).value();
        m_source = std::move(source);
    }
    std::vector<QImage> frames;
    const std::size_t count = std::min(request.times.size(), batchSize);
    for (std::size_t k = 0; k < count; ++k) {
        if (token.isCancelled())
            return Failure(cancelledError());
        auto frame = m_reader->frameAt(request.times[k], maximumWidth, maximumHeight, tolerance);
        if (!frame.ok()) {
            // The next request opens the movie afresh rather than go on from a reader that failed.
            close();
            return Failure(VideoEditorThumbnailError{false, frame.error()});
        }
        frames.push_back(toImage(frame.value()));
    }
    // A cancellation during the last frame still counts, which keeps the finished strip out of the
    // cache.
    if (token.isCancelled())
        return Failure(cancelledError());
    return frames;
}

VideoEditorThumbnailCache::VideoEditorThumbnailCache(std::shared_ptr<VideoMedia> media)
    : m_reader(std::move(media))
    , m_queue(std::make_unique<QThreadPool>())
{
    // One thread is what lets `m_reader` be used without a lock; more would break it.
    m_queue->setMaxThreadCount(1);
    m_queue->setExpiryTimeout(2000);
    m_queue->setThreadPriority(QThread::LowPriority);
}

VideoEditorThumbnailCache::~VideoEditorThumbnailCache()
{
    // Queued jobs use this object, so they must finish before its members go.
    m_queue->waitForDone();
}

VideoEditorThumbnailCache& VideoEditorThumbnailCache::shared()
{
    static VideoEditorThumbnailCache cache(makeSystemVideoMedia());
    return cache;
}

QCoro::Task<VideoEditorThumbnailStrip> VideoEditorThumbnailCache::strip(
    VideoEditorThumbnailBatch::Request request, CancellationToken token)
{
    // The job holds its own request and token, so neither depends on the caller's copies.
    QFuture<std::shared_ptr<VideoEditorThumbnailStrip>> future
        = QtConcurrent::run(m_queue.get(), [this, request = std::move(request), token] {
              return std::make_shared<VideoEditorThumbnailStrip>(make(request, token));
          });
    // Suspends the coroutine instead of blocking the calling thread.
    const std::shared_ptr<VideoEditorThumbnailStrip> strip = co_await future;
    co_return *strip;
}

VideoEditorThumbnailStrip VideoEditorThumbnailCache::make(
    const VideoEditorThumbnailBatch::Request& request, const CancellationToken& token)
{
    // A request cancelled while it waited in the queue ends here without opening a movie.
    if (token.isCancelled())
        return Failure(cancelledError());
    std::string name = key(request);
    std::uint64_t release = 0;
    {
        const std::lock_guard lock(m_mutex);
        // Noted before decoding, which runs without the lock. If the last viewer goes meanwhile,
        // the count moves on and `store` drops the strip, though the caller still receives it.
        release = m_releases;
        if (auto found = m_index.find(name); found != m_index.end()) {
            // Splicing moves the entry to the front without invalidating its iterator, so the
            // index stays right.
            m_entries.splice(m_entries.begin(), m_entries, found->second);
            return found->second->frames;
        }
    }
    VideoEditorThumbnailStrip strip = m_reader.strip(request, token);
    // A copy for `holdsMovie`, which other threads may call while the reader belongs to this one.
    m_movieOpen = m_reader.isOpen();
    if (strip.ok())
        store(std::move(name), strip.value(), release);
    return strip;
}

void VideoEditorThumbnailCache::store(std::string name, std::vector<QImage> frames, std::uint64_t release)
{
    std::size_t cost = 0;
    // At 4 bytes a pixel a 160 × 90 frame costs 57,600 and six cost 345,600, so the 25th full
    // strip passes 8 MiB before the limit of 32 is reached.
    for (const QImage& frame : frames)
        cost += static_cast<std::size_t>(frame.bytesPerLine()) * static_cast<std::size_t>(frame.height());
    const std::lock_guard lock(m_mutex);
    if (release != m_releases)
        return; // made for a timeline that has gone since
    if (auto found = m_index.find(name); found != m_index.end()) {
        m_cost -= found->second->cost;
        m_entries.erase(found->second);
        m_index.erase(found);
    }
    // The name is copied here because the next line moves it into the index.
    m_entries.push_front(Entry{name, std::move(frames), cost});
    m_index[std::move(name)] = m_entries.begin();
    m_cost += cost;
    // Drops from the least recently used end. A strip larger than the whole limit ends up removing
    // itself too.
    while (!m_entries.empty() && (m_entries.size() > countLimit || m_cost > costLimit)) {
        m_cost -= m_entries.back().cost;
        m_index.erase(m_entries.back().key);
        m_entries.pop_back();
    }
}

std::string VideoEditorThumbnailCache::key(const VideoEditorThumbnailBatch::Request& request)
{
    std::string text = videoEditorMediaIdentity(request.url) + "|[";
    for (std::size_t k = 0; k < request.times.size(); ++k)
        text += (k > 0 ? ", " : "") + printed(request.times[k]);
    return text + "]";
}

void VideoEditorThumbnailCache::addViewer()
{
    const std::lock_guard lock(m_mutex);
    ++m_viewers;
}

void VideoEditorThumbnailCache::removeViewer()
{
    {
        const std::lock_guard lock(m_mutex);
        // A removal with no viewer counted is ignored, so the count cannot go below 0.
        if (m_viewers == 0 || --m_viewers > 0)
            return;
        ++m_releases;
        m_entries.clear();
        m_index.clear();
        m_cost = 0;
    }
    // The reader is the cache thread's: it is closed there, after the work queued before.
    m_queue->start([this] { releaseIfUnseen(); });
}

void VideoEditorThumbnailCache::releaseIfUnseen()
{
    {
        const std::lock_guard lock(m_mutex);
        // A new viewer may have come while this job waited; the movie then stays open for it.
        if (m_viewers > 0)
            return;
    }
    m_reader.close();
    m_movieOpen = false;
    returnFreedMemoryToSystem();
}

std::size_t VideoEditorThumbnailCache::entryCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::size_t VideoEditorThumbnailCache::totalCost() const
{
    const std::lock_guard lock(m_mutex);
    return m_cost;
}

} // namespace quillfen
