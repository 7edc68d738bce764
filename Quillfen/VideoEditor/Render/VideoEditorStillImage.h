#pragma once

#include "core/Result.h"

#include <string>

class QImage;

namespace quillfen {

class VideoMedia;
struct VideoImage;

struct VideoEditorStillFrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const VideoEditorStillFrameSize&) const = default;
};

// The frame of a still picture of `width` × `height` pixels: fitted within 1920 × 1080 (never enlarged),
// each side truncated to whole pixels, an odd side made one smaller, at least 2.
VideoEditorStillFrameSize videoEditorStillFrameSize(int width, int height);

// `picture` drawn upright over black, stretched to its still frame size (transparent parts are black).
VideoImage videoEditorStillFrame(const QImage& picture);
// The same stretched to `size` (that of the picture's full size, when `picture` was read smaller).
VideoImage videoEditorStillFrame(const QImage& picture, VideoEditorStillFrameSize size);

// Turns the picture file at `imagePath` (any format the picture reader knows, HEIC and WebP among them,
// upright as its stored orientation says) into a movie of `seconds` showing it, written into `folder`
// (created when missing) under a new unique name ending in ".mov"; the movie's path, or why it failed.
// A picture that cannot be read fails without touching the folder.
Result<std::string, std::string> renderStillImageMovie(
    VideoMedia& media, const std::string& imagePath, const std::string& folder, double seconds);

} // namespace quillfen
