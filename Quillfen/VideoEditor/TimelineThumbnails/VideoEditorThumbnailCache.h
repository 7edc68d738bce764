#pragma once

#include "Quillfen/Foundation/Cancellation.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailBatch.h"
#include "core/Result.h"

#include <QCoroTask>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QThreadPool;

namespace quillfen {

class VideoFrameReader;
class VideoMedia;

// Makes the frames of requests from the media, keeping the movie it read last open for the next request
// (a filmstrip asks for one batch after another of the same movie, each later than the one before, which
// an open movie decodes onwards from where it stands). A different movie, a failure or `close` closes it.
// One thread at a time.
class VideoEditorThumbnailReader {
public:
    explicit VideoEditorThumbnailReader(std::shared_ptr<VideoMedia> media);
    ~VideoEditorThumbnailReader();
    VideoEditorThumbnailReader(const VideoEditorThumbnailReader&) = delete;
    VideoEditorThumbnailReader& operator=(const VideoEditorThumbnailReader&) = delete;

    // The frames of a request: the first six times in order, each at most 160 × 90, upright, up to 0.1 s
    // from its time. Stops with the cancellation error once `token` is cancelled (looked at before and
    // after, and before each frame). Blocking.
    VideoEditorThumbnailStrip strip(const VideoEditorThumbnailBatch::Request& request, const CancellationToken& token);
    void close();
    bool isOpen() const { return m_reader != nullptr; }

private:
    std::shared_ptr<VideoMedia> m_media;
    std::string m_source; // the media identity of the movie `m_reader` reads
    std::unique_ptr<VideoFrameReader> m_reader;
};

// The filmstrips' frame generator and its memory: every strip is made on the cache's own thread, one at a
// time for the whole process, and recent strips are kept (at most 32, at most 8 MiB of image rows; the
// least recently used go first). Nothing is written to disk. While no timeline shows, it keeps nothing:
// when the last viewer goes, its strips are dropped, its movie closed (with the decoder's threads) and the
// freed memory handed back; its own thread ends two seconds after its last piece of work.
class VideoEditorThumbnailCache {
public:
    explicit VideoEditorThumbnailCache(std::shared_ptr<VideoMedia> media);
    ~VideoEditorThumbnailCache();
    VideoEditorThumbnailCache(const VideoEditorThumbnailCache&) = delete;
    VideoEditorThumbnailCache& operator=(const VideoEditorThumbnailCache&) = delete;

    // The process's cache over the system's video media, made on first use.
    static VideoEditorThumbnailCache& shared();

    // The frames of `request`, from memory when it was made before, else generated on the cache's thread
    // (at low priority) and kept; a failure or cancellation keeps nothing. The result comes back on the
    // calling thread.
    QCoro::Task<VideoEditorThumbnailStrip> strip(VideoEditorThumbnailBatch::Request request, CancellationToken token);

    // The key a request is kept under: the location's media identity, "|", and the times as "[0.0, 1.5]".
    static std::string key(const VideoEditorThumbnailBatch::Request& request);
    std::size_t entryCount() const;
    std::size_t totalCost() const;

    // A timeline showing filmstrips from the cache comes and goes. When the last one goes the cache
    // releases everything it holds; strips being made then are not kept.
    void addViewer();
    void removeViewer();
    // Whether the cache's reader holds a movie (and its decoder) open.
    bool holdsMovie() const { return m_movieOpen.load(); }

private:
    struct Entry {
        std::string key;
        std::vector<QImage> frames;
        std::size_t cost = 0;
    };
    VideoEditorThumbnailStrip make(const VideoEditorThumbnailBatch::Request& request, const CancellationToken& token);
    void store(std::string key, std::vector<QImage> frames, std::uint64_t release);
    void releaseIfUnseen();

    VideoEditorThumbnailReader m_reader; // used on the cache's thread only
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    std::map<std::string, std::list<Entry>::iterator> m_index;
    std::size_t m_cost = 0;
    int m_viewers = 0;
    std::uint64_t m_releases = 0; // how many times the last viewer went
    std::atomic<bool> m_movieOpen = false;
    std::unique_ptr<QThreadPool> m_queue;
};

} // namespace quillfen
