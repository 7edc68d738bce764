#pragma once

#include "Quillfen/Foundation/SrgbTransfer.h"
#include "Quillfen/ImageEditor/ImageEditRecipe.h"
#include "Quillfen/VideoEditor/Model/VideoEditorColorRenderer.h"
#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillfen {

// Storage whose new elements are left unset: every stage writes each pixel it makes, so filling
// hundreds of megabytes with zeros first would only cost time.
template <typename T> struct UnsetAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U> struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U> UnsetAllocator(const UnsetAllocator<U>&) noexcept { }
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A picture being rendered: rows from the top, four floats a pixel (red, green, blue in sRGB encoding,
// 0 ... 1, and straight alpha). A new picture's pixels are unset until a stage writes them.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<float, UnsetAllocator<float>> pixels;

    RgbaImage() = default;
    RgbaImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
    {
    }
    float* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const float* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Rows of four 8-bit channels (straight alpha) as they lie in memory, read in place: `order` gives the
// byte of red, green, blue and alpha within a pixel; an `opaque` picture's alpha byte is not read.
struct Rgba8Pixels {
    const unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerLine = 0;
    std::array<int, 4> order{0, 1, 2, 3};
    bool opaque = false;
};

// How many threads forEachRowBand runs for `rows` rows.
int rowBandWorkers(int rows, int minimumRows = 8);
// Runs `body(first, last, worker)` over the rows [0, rows) in bands of at least `minimumRows`, spread over
// rowBandWorkers() threads (`worker` is the thread's number, for scratch space of its own), and returns
// once every band is done. Bands never overlap, so a body may write its own rows.
void forEachRowBand(int rows, const std::function<void(int first, int last, int worker)>& body, int minimumRows = 8);

// One per-pixel operation, run on `count` pixels (four floats each) in place.
using PixelStep = std::function<void(float* pixels, std::size_t count)>;
// Runs `steps` in order on every pixel of `image`, row by row across the cores.
void applySteps(const std::vector<PixelStep>& steps, RgbaImage& image);

// Everything before the scale, a row at a time and without a picture-sized buffer: samples `source`
// through `transform` (source to transformed space, both y up with the origin at the bottom-left) over
// `crop` of the transformed space into `width` × `height` pixels (bilinear, with premultiplied
// interpolation; what falls outside the source is transparent), runs `steps` on each row, then sharpens
// the luminance by `sharpness` (0: not at all): the difference from a small blur, times `sharpness`, added
// to each channel alike. Hands each finished row (`width` pixels of four floats) to `sink(y, row)`, from
// several threads at once, every row exactly once.
void renderRows(const Rgba8Pixels& source, const ImageTransform& transform, const ImageRect& crop, int width,
    int height, const std::vector<PixelStep>& steps, double sharpness,
    const std::function<void(int y, const float* row)>& sink);

// The colour grade as a step on sRGB-encoded pixels: the video editor's colour renderer applied in
// linear light (the pixels decoded, graded and encoded again), so that a grade gives the same pixels
// in both editors. None for the neutral grade.
std::vector<PixelStep> imageGradeSteps(VideoEditorColorRenderer& colors, const VideoEditorColor& color);

// Exposure in linear light: every channel times 2^ev.
PixelStep exposureStep(double ev);
// Down-scaling by area averaging (the preview's cheap scale).
RgbaImage scaleByArea(const RgbaImage& image, int width, int height);
// Lanczos (three lobes) resampling in either direction (the export's scale).
RgbaImage scaleLanczos(const RgbaImage& image, int width, int height);

} // namespace quillfen
