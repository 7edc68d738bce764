/*
 * Copies pictures between the media layer's frames and QImage in both directions, one row at a
 * time because the frame's pixels are tightly packed while a QImage row is reached through its own
 * scan line.
 */
#include "Quillfen/VideoEditor/VideoImageConversion.h"

#include "platform/Video/VideoMedia.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillfen {

QImage toImage(const VideoImage& frame)
{
    // A frame with fewer pixels than its size promises also gives a null image, since the copy
    // would read past the vector's end: 4 by 2 needs 8 entries.
    if (frame.isEmpty() || frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height)
        return {};
    QImage image(frame.width, frame.height, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation as a null image, which has no rows to write.
    if (image.isNull())
        return image;
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.scanLine(y), frame.pixels.data() + static_cast<std::size_t>(y) * frame.width,
            static_cast<std::size_t>(frame.width) * sizeof(std::uint32_t));
    return image;
}

VideoImage toVideoImage(const QImage& image)
{
    VideoImage frame;
    if (image.isNull())
        return frame;
    const QImage converted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    frame.width = converted.width();
    frame.height = converted.height();
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(converted.constScanLine(y));
        std::copy(row, row + frame.width, frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * frame.width);
    }
    return frame;
}

} // namespace quillfen
