#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace quillfen
