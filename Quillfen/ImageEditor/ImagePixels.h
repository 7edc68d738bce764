#pragma once

#include "Quillfen/ImageEditor/ImageEditRecipe.h"
#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <array>
#include <mutex>
#include <vector>

namespace quillfen {

// A picture being rendered: rows from the top, four floats a pixel (red, green, blue in sRGB encoding,
// 0 ... 1, and straight alpha).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    RgbaImage() = default;
    RgbaImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0.0f)
    {
    }
    float* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const float* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

float srgbToLinear(float encoded);
float linearToSrgb(float linear);

// Samples `source` through `transform` (source to transformed space, both y up with the origin at the
// bottom-left) over `crop` of the transformed space, into `width` × `height` pixels. Bilinear, with
// premultiplied interpolation; what falls outside the source is transparent.
RgbaImage warpAndCrop(
    const RgbaImage& source, const ImageTransform& transform, const ImageRect& crop, int width, int height);

// The colour grade as a chain of steps, each skipped when neutral: contrast around mid grey, shadows
// and highlights on the luminance, vibrance (saturation weighted towards the muted colours), white
// balance from temperature and tint in linear light, the tone curves through a 33-entry table, and the
// neutral channel gains in linear light.
class VideoEditorColorRenderer {
public:
    using CurveTable = std::array<float, 99>; // 33 entries of red, green, blue for inputs i / 32

    // Grades `image` in place; the neutral grade leaves it untouched.
    void apply(const VideoEditorColor& color, RgbaImage& image);
    CurveTable curveTable(const std::vector<VideoEditorColor::Curve>& curves);
    bool holdsTable(const std::vector<VideoEditorColor::Curve>& curves);

    static double curveValue(const VideoEditorColor::Curve& curve, double x);
    static double curveSlope(const VideoEditorColor::Curve& curve, int index);

private:
    static constexpr std::size_t cacheSize = 4;
    std::mutex m_lock;
    std::vector<std::pair<std::vector<VideoEditorColor::Curve>, CurveTable>> m_tables; // oldest first
};

// Exposure in linear light: every channel times 2^ev.
void applyExposure(RgbaImage& image, double ev);
// Unsharp masking of the luminance only: the difference from a small blur, times `amount`, added to
// each channel alike.
void sharpenLuminance(RgbaImage& image, double amount);
// Down-scaling by area averaging (the preview's cheap scale).
RgbaImage scaleByArea(const RgbaImage& image, int width, int height);
// Lanczos (three lobes) resampling in either direction (the export's scale).
RgbaImage scaleLanczos(const RgbaImage& image, int width, int height);

} // namespace quillfen
