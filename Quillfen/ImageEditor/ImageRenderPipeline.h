#pragma once

#include "Quillfen/ImageEditor/ImageEditRecipe.h"
#include "core/Result.h"

#include <QImage>

namespace quillfen {

class VideoEditorColorRenderer;

struct ImageRenderLimits {
    static constexpr int previewEdge = 1600;
    static constexpr int maximumExportWidth = 16000;
    static constexpr double maximumExportPixels = 40'000'000;
};

// Turns an upright source and a recipe into the finished 8-bit sRGB picture with its annotations burnt
// in: geometry, crop, colour grade, exposure, sharpening, then the scale (a preview fits within 1600
// pixels and is never enlarged; an export is Lanczos-scaled to `width`), flattened onto white when
// `opaque`. The result is RGBA8888, premultiplied.
Result<QImage, ImageEditorFailure> renderEditedImage(const QImage& source, const ImageEditRecipe& recipe, int width,
    bool preview, bool opaque, VideoEditorColorRenderer& colors);

// Draws the annotations onto a picture of the output's size (points normalised to it, y down).
void drawImageMarkup(QImage& image, const std::vector<ImageMarkup>& marks);

} // namespace quillfen
