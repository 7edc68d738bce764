#pragma once

#include "core/Result.h"

#include <QImage>

#include <cstddef>
#include <string>
#include <vector>

namespace quillfen {

// One batch of a clip's filmstrip: the frames of up to six tiles.
struct VideoEditorThumbnailBatch {
    struct Request {
        std::string url; // the media file
        std::vector<double> times; // source seconds, one per tile
        bool operator==(const Request&) const = default;
    };
    Request request;
    std::vector<QImage> frames;
};

// Why a strip has no frames: cancelled, or the frame generator's description of the first frame that
// failed.
struct VideoEditorThumbnailError {
    bool cancelled = false;
    std::string message;
    bool operator==(const VideoEditorThumbnailError&) const = default;
};

using VideoEditorThumbnailStrip = Result<std::vector<QImage>, VideoEditorThumbnailError>;

namespace thumbnails {
inline constexpr int maximumWidth = 160;
inline constexpr int maximumHeight = 90;
inline constexpr double tolerance = 0.1;
inline constexpr std::size_t batchSize = 6;
inline constexpr std::size_t countLimit = 32;
inline constexpr std::size_t costLimit = 8 * 1024 * 1024;
} // namespace thumbnails

} // namespace quillfen
