#pragma once

// The one reader of picture files from outside (the image editor, the video editor's stills, desktop
// pictures): every format Qt's readers and libheif know (PNG, JPEG, TIFF, WebP, GIF, BMP, HEIC/HEIF,
// AVIF), the stored orientation applied, colours brought into sRGB, and bounded by the file's size and
// the decoded pixels before any pixel is decoded. Needs QtGui; any thread.

#include "core/Result.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

namespace quillfen {

enum class PictureFailure {
    invalid, // not a picture, a damaged one, or not a regular file
    tooLarge, // over the file size or pixel bounds
};

// Why a picture could not be read: one of the failures above, or a description of its own (a missing
// file, a denied read, a decoder library that is not installed, a JPEG of more scans than its size is
// read in).
struct PictureError {
    std::optional<PictureFailure> failure;
    std::string systemMessage;
    // For a picture over the bounds, what it is: its stored size (0 x 0 when its file is over the
    // bound before its header is read) and its file's bytes.
    int width = 0;
    int height = 0;
    std::uintmax_t bytes = 0;
    bool operator==(const PictureError&) const = default;
};

struct PictureLimits {
    std::uintmax_t maximumFileBytes = 100'000'000;
    double maximumPixels = 40'000'000; // of the stored picture, checked from its header
    int maximumEdge = 0; // > 0: the picture comes scaled to at most this on its longer edge
    bool requireWholeJpeg = false; // a JPEG cut short (which Qt fills with grey) is invalid
};

struct PictureFile {
    QImage image; // upright, sRGB, scaled to the limits' edge
    int width = 0; // the full upright size
    int height = 0;
};

// Reads the picture at `path`. The file is opened without waiting (a pipe or a device is refused, never
// read) and must be a regular file within the limits.
Result<PictureFile, PictureError> readPictureFile(const std::string& path, const PictureLimits& limits = {});

} // namespace quillfen
