#pragma once

#include <QImage>

namespace quillfen {

struct VideoImage;

// The media layer's frames hold premultiplied ARGB pixels row by row, the layout of
// QImage::Format_ARGB32_Premultiplied: these copy between the two. An empty frame gives a null image.
QImage toImage(const VideoImage& frame);
// `image` in any format; a null image gives an empty frame.
VideoImage toVideoImage(const QImage& image);

} // namespace quillfen
