#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillfen {

// A picture as the movie stores it: YUV 4:2:0 planes, BT.709 in limited range, `width` × `height` luma
// samples (both even) and half that each way of each chroma plane, rows `stride` bytes apart.
struct VideoYuvPlanes {
    int width = 0;
    int height = 0;
    std::uint8_t* luma = nullptr;
    std::uint8_t* cb = nullptr;
    std::uint8_t* cr = nullptr;
    std::ptrdiff_t lumaStride = 0;
    std::ptrdiff_t cbStride = 0;
    std::ptrdiff_t crStride = 0;
};

// BT.709 in limited range in 16-bit fixed point, rounded to nearest: 219/255 × (0.2126, 0.7152, 0.0722);
// 224/255 ÷ 1.8556 × (−0.2126, −0.7152, 0.9278); 224/255 ÷ 1.5748 × (0.7874, −0.7152, −0.0722), each ×
// 65536 (the chroma rows summing to 0).
namespace video_yuv {
inline constexpr std::int32_t yr = 11966, yg = 40254, yb = 4064;
inline constexpr std::int32_t ur = -6596, ug = -22189, ub = 28785;
inline constexpr std::int32_t vr = 28784, vg = -26145, vb = -2639;
// What is added before the shift: the offset of black (16) or of no colour (128), and a half for rounding.
inline constexpr std::int32_t lumaRounding = (16 << 16) + (1 << 15);
inline constexpr std::int32_t chromaRounding = (128 << 18) + (1 << 17);

// The luma sample of one pixel's 8-bit codes.
__attribute__((always_inline)) inline std::uint8_t luma(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return static_cast<std::uint8_t>((yr * r + yg * g + yb * b + lumaRounding) >> 16);
}
// The chroma samples of two by two pixels from the sums of their codes (the fixed point has two more
// bits).
__attribute__((always_inline)) inline std::uint8_t cb(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return static_cast<std::uint8_t>((ur * r + ug * g + ub * b + chromaRounding) >> 18);
}
__attribute__((always_inline)) inline std::uint8_t cr(std::int32_t r, std::int32_t g, std::int32_t b)
{
    return static_cast<std::uint8_t>((vr * r + vg * g + vb * b + chromaRounding) >> 18);
}
} // namespace video_yuv

// Two rows of opaque 0xAARRGGBB pixels (`width` even) into their two luma rows and their row of each
// chroma plane: each luma sample from its pixel, each chroma sample from the mean of its two by two
// pixels. Written for the compiler to vectorise at whatever width the code that inlines it is built for;
// every width gives the same bytes.
__attribute__((always_inline)) inline void videoYuvRowPair(const std::uint32_t* upper, const std::uint32_t* lower,
    int width, std::uint8_t* lumaUpper, std::uint8_t* lumaLower, std::uint8_t* cb, std::uint8_t* cr)
{
    const auto red = [](std::uint32_t p) { return static_cast<std::int32_t>((p >> 16) & 0xff); };
    const auto green = [](std::uint32_t p) { return static_cast<std::int32_t>((p >> 8) & 0xff); };
    const auto blue = [](std::uint32_t p) { return static_cast<std::int32_t>(p & 0xff); };
    for (int x = 0; x < width; ++x) {
        lumaUpper[x] = video_yuv::luma(red(upper[x]), green(upper[x]), blue(upper[x]));
        lumaLower[x] = video_yuv::luma(red(lower[x]), green(lower[x]), blue(lower[x]));
    }
    for (int x = 0; x < width / 2; ++x) {
        const std::uint32_t a = upper[2 * x], b = upper[2 * x + 1], c = lower[2 * x], d = lower[2 * x + 1];
        const std::int32_t r = red(a) + red(b) + red(c) + red(d);
        const std::int32_t g = green(a) + green(b) + green(c) + green(d);
        const std::int32_t s = blue(a) + blue(b) + blue(c) + blue(d);
        cb[x] = video_yuv::cb(r, g, s);
        cr[x] = video_yuv::cr(r, g, s);
    }
}

// A whole picture of opaque pixels (`planes`' size, rows `width` pixels apart) into `planes`.
inline void videoYuvFromPixels(const std::uint32_t* pixels, const VideoYuvPlanes& planes)
{
    const std::size_t width = static_cast<std::size_t>(planes.width);
    for (int y = 0; y + 1 < planes.height; y += 2) {
        const std::uint32_t* upper = pixels + static_cast<std::size_t>(y) * width;
        std::uint8_t* lumaUpper = planes.luma + static_cast<std::ptrdiff_t>(y) * planes.lumaStride;
        videoYuvRowPair(upper, upper + width, planes.width, lumaUpper, lumaUpper + planes.lumaStride,
            planes.cb + static_cast<std::ptrdiff_t>(y / 2) * planes.cbStride,
            planes.cr + static_cast<std::ptrdiff_t>(y / 2) * planes.crStride);
    }
}

// The colour matrix of a decoded picture's planes.
enum class VideoYuvMatrix { bt601, bt709 };

// A decoded picture as the decoder left it: 8-bit YUV 4:2:0 planes (`width` × `height` luma samples, the
// chroma planes half that each way, rounded up), of `matrix` in limited or full range, kept alive by
// `owner` (the decoder's own buffers, shared without a copy). Empty (no luma) when there is none.
struct VideoDecodedPlanes {
    int width = 0;
    int height = 0;
    const std::uint8_t* luma = nullptr;
    const std::uint8_t* cb = nullptr;
    const std::uint8_t* cr = nullptr;
    std::ptrdiff_t lumaStride = 0;
    std::ptrdiff_t cbStride = 0;
    std::ptrdiff_t crStride = 0;
    VideoYuvMatrix matrix = VideoYuvMatrix::bt709;
    bool fullRange = false;
    std::shared_ptr<const void> owner;

    bool isEmpty() const { return luma == nullptr || width <= 0 || height <= 0; }
};

// The conversion of a decoded picture's samples to 8-bit codes in 16-bit fixed point: each code is
// (luma × (Y − black) + chroma terms) >> 16, clamped to 0…255. The codes are rounded down, as the
// system's scaler rounds them where it converts the frames of a movie to images, so that a frame read
// from planes and one read as an image are the same picture (a half code apart on average otherwise).
struct VideoYuvToPixels {
    std::int32_t black = 16;
    std::int32_t luma = 0;
    std::int32_t redFromCr = 0;
    std::int32_t greenFromCb = 0;
    std::int32_t greenFromCr = 0;
    std::int32_t blueFromCb = 0;

    static VideoYuvToPixels of(VideoYuvMatrix matrix, bool fullRange)
    {
        const double kr = matrix == VideoYuvMatrix::bt709 ? 0.2126 : 0.299;
        const double kb = matrix == VideoYuvMatrix::bt709 ? 0.0722 : 0.114;
        const double kg = 1 - kr - kb;
        const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
        const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
        const auto fixed = [](double value) { return static_cast<std::int32_t>(std::lround(value * 65536)); };
        VideoYuvToPixels made;
        made.black = fullRange ? 0 : 16;
        made.luma = fixed(lumaScale);
        made.redFromCr = fixed(2 * (1 - kr) * chromaScale);
        made.greenFromCb = fixed(-2 * kb * (1 - kb) / kg * chromaScale);
        made.greenFromCr = fixed(-2 * kr * (1 - kr) / kg * chromaScale);
        made.blueFromCb = fixed(2 * (1 - kb) * chromaScale);
        return made;
    }
};

// Pixels `first` … `first` + `count` − 1 of one row of a decoded picture as opaque 0xAARRGGBB pixels
// into `out`, each with the chroma samples of the two by two block it lies in. Written for the compiler
// to vectorise at whatever width the code that inlines it is built for; every width gives the same bytes.
__attribute__((always_inline)) inline void videoPixelsFromYuvRow(const VideoYuvToPixels& k, const std::uint8_t* luma,
    const std::uint8_t* cb, const std::uint8_t* cr, int first, int count, std::uint32_t* out)
{
    const auto code = [](std::int32_t value) { return static_cast<std::uint32_t>(std::clamp(value >> 16, 0, 255)); };
    const auto pixel = [&](std::int32_t y, std::int32_t red, std::int32_t green, std::int32_t blue) {
        const std::int32_t base = k.luma * (y - k.black);
        return 0xff000000u | code(base + red) << 16 | code(base + green) << 8 | code(base + blue);
    };
    const auto chroma = [&](int c, std::int32_t& red, std::int32_t& green, std::int32_t& blue) {
        const std::int32_t u = static_cast<std::int32_t>(cb[c]) - 128;
        const std::int32_t v = static_cast<std::int32_t>(cr[c]) - 128;
        red = k.redFromCr * v;
        green = k.greenFromCb * u + k.greenFromCr * v;
        blue = k.blueFromCb * u;
    };
    int x = first;
    const int end = first + count;
    std::int32_t red = 0, green = 0, blue = 0;
    if (x < end && (x & 1) != 0) {
        chroma(x >> 1, red, green, blue);
        *out++ = pixel(luma[x], red, green, blue);
        ++x;
    }
    // Whole pairs of pixels that share their chroma samples.
    const int pairs = (end - x) / 2;
    const int c0 = x >> 1;
    for (int i = 0; i < pairs; ++i) {
        std::int32_t r = 0, g = 0, b = 0;
        chroma(c0 + i, r, g, b);
        out[2 * i] = pixel(luma[x + 2 * i], r, g, b);
        out[2 * i + 1] = pixel(luma[x + 2 * i + 1], r, g, b);
    }
    out += 2 * pairs;
    x += 2 * pairs;
    if (x < end) {
        chroma(x >> 1, red, green, blue);
        *out = pixel(luma[x], red, green, blue);
    }
}

// Row `y` of `planes`, pixels `first` … `first` + `count` − 1, into `out` (see videoPixelsFromYuvRow).
__attribute__((always_inline)) inline void videoPixelsFromDecodedRow(
    const VideoDecodedPlanes& planes, const VideoYuvToPixels& k, int y, int first, int count, std::uint32_t* out)
{
    videoPixelsFromYuvRow(k, planes.luma + static_cast<std::ptrdiff_t>(y) * planes.lumaStride,
        planes.cb + static_cast<std::ptrdiff_t>(y / 2) * planes.cbStride,
        planes.cr + static_cast<std::ptrdiff_t>(y / 2) * planes.crStride, first, count, out);
}

} // namespace quillfen
