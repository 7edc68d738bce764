#pragma once

// The standard headers come first: moc cannot read <compare> when it is the first standard header it meets.
#include <memory>
#include <string>
#include <vector>

#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"
#include "Quillfen/VideoEditor/TimelineThumbnails/VideoEditorThumbnailBatch.h"

#include <QWidget>

namespace quillfen {

class Clock;
class KeyedTask;
class VideoEditorThumbnailCache;

namespace thumbnails {
inline constexpr double tilePitch = 72; // points: 71 of image and a 1-point gap on the trailing side
inline constexpr double tileImageWidth = 71;
} // namespace thumbnails

// The filmstrip of a video clip on the timeline: its width divided into tiles of 72 points, each showing
// the source frame at the tile's centre through the clip's speed mapping, loaded in batches of six from
// the thumbnail cache 0.18 s after a batch's request settles (a request that changes within that time
// never loads). A batch loads only while it is on screen and lets go of its frames when it leaves;
// until its frames come the clip's own background shows through. Main thread only.
class VideoEditorTimelineThumbnails final : public QWidget {
    Q_OBJECT

public:
    VideoEditorTimelineThumbnails(std::string url, VideoEditorTimeMap timeMap, VideoEditorThumbnailCache& cache,
        Clock& clock, QWidget* parent = nullptr);
    ~VideoEditorTimelineThumbnails() override;

    // The same clip changed (a trim, a new rendering): the frames shown stay until their batch's new ones
    // come.
    void setClip(std::string url, VideoEditorTimeMap timeMap);
    // Another clip: nothing of the last one shows, even for a moment.
    void showClip(std::string url, VideoEditorTimeMap timeMap);

    // The tiles of a width: ⌈width / 72⌉ when it is finite and above 0, else none.
    static int tileCount(double width);
    // The request of batch `batch` for a filmstrip `width` points wide.
    static VideoEditorThumbnailBatch::Request batchRequest(
        const std::string& url, const VideoEditorTimeMap& timeMap, double width, int batch);

    int batchCount() const { return static_cast<int>(m_batches.size()); }
    const VideoEditorThumbnailBatch& batch(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct Batch;
    void relayout();
    void updateShownBatches();
    QRectF batchRect(int index) const;
    std::unique_ptr<Batch> makeBatch(int index);

    std::string m_url;
    // The media identity of `m_url` when it was given: a descriptor path that now reads another file is
    // another clip.
    std::string m_source;
    VideoEditorTimeMap m_timeMap;
    VideoEditorThumbnailCache& m_cache;
    Clock& m_clock;
    std::vector<std::unique_ptr<Batch>> m_batches;
};

} // namespace quillfen
