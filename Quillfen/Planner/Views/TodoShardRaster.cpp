#include "Quillfen/Planner/Views/TodoShardRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillfen {

namespace {

// `x`'s four channels times `a` / 256 (a in 0..256), every channel at once.
inline std::uint32_t scaled(std::uint32_t x, std::uint32_t a)
{
    const std::uint32_t low = (((x & 0xff00ffu) * a) >> 8) & 0xff00ffu;
    const std::uint32_t high = (((x >> 8) & 0xff00ffu) * a) & 0xff00ff00u;
    return low | high;
}

// `a` and `b` mixed, `f` / 256 of `b` (f in 0..256), every channel at once.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t f)
{
    const std::uint32_t g = 256 - f;
    const std::uint32_t low = (((a & 0xff00ffu) * g + (b & 0xff00ffu) * f) >> 8) & 0xff00ffu;
    const std::uint32_t high = ((((a >> 8) & 0xff00ffu) * g + ((b >> 8) & 0xff00ffu) * f) >> 8) & 0xff00ffu;
    return low | (high << 8);
}

// One pixel of a shard over `dest`: the picture's four pixels from `row` (the next row `stride` bytes on)
// mixed (fx, fy) / 256 of the way to the next ones, at `alpha` / 256, then white at `light` / 256. Every
// channel of a pixel at once in 32-bit words; the wide form below mixes down before across, so its
// steps round apart.
inline std::uint32_t blendSamplePortable(const uchar* row, qsizetype stride, std::uint32_t fx, std::uint32_t fy,
    std::uint32_t alpha, std::uint32_t light, std::uint32_t dest)
{
    const auto* above = reinterpret_cast<const std::uint32_t*>(row);
    const auto* below = reinterpret_cast<const std::uint32_t*>(row + stride);
    const std::uint32_t source = scaled(mix(mix(above[0], above[1], fx), mix(below[0], below[1], fx), fy), alpha);
    dest = source + scaled(dest, 256 - (source >> 24));
    if (light != 0) {
        dest = std::min(light, 255u) * 0x01010101u + scaled(dest, 256 - light);
    }
    return dest;
}

#if defined(__SSE2__)
// As `blendSamplePortable`, the channels of both pixels of a row at once as 16-bit numbers.
inline std::uint32_t blendSampleWide(const uchar* row, qsizetype stride, std::uint32_t fx, std::uint32_t fy,
    std::uint32_t alpha, std::uint32_t light, std::uint32_t dest)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + stride)), zero);
    const __m128i down
        = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fy))),
                             _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fy)))),
            8);
    const auto left = static_cast<short>(256 - fx);
    const auto right = static_cast<short>(fx);
    const __m128i weighted = _mm_mullo_epi16(down, _mm_setr_epi16(left, left, left, left, right, right, right, right));
    __m128i source = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
    source = _mm_srli_epi16(_mm_mullo_epi16(source, _mm_set1_epi16(static_cast<short>(alpha))), 8);
    const auto sourceAlpha = static_cast<short>(_mm_extract_epi16(source, 3));
    __m128i out = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dest)), zero);
    out = _mm_add_epi16(
        source, _mm_srli_epi16(_mm_mullo_epi16(out, _mm_set1_epi16(static_cast<short>(256 - sourceAlpha))), 8));
    if (light != 0) {
        out = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(light > 255 ? 255 : light)),
            _mm_srli_epi16(_mm_mullo_epi16(out, _mm_set1_epi16(static_cast<short>(256 - light))), 8));
    }
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, zero)));
}
constexpr bool wideBlends = true;
#else
constexpr bool wideBlends = false;
#endif

// A mask's coverage at (fx, fy) / 256 of the way from the byte at `at` to the next ones (the next row
// `stride` bytes on).
inline std::uint32_t coverageAt(const uchar* at, qsizetype stride, std::uint32_t fx, std::uint32_t fy)
{
    const std::uint32_t top = at[0] * (256 - fx) + at[1] * fx;
    const std::uint32_t bottom = at[stride] * (256 - fx) + at[stride + 1] * fx;
    return (top * (256 - fy) + bottom * fy) >> 16;
}

// In 1/65536 of a pixel.
std::int32_t fixedPoint(double value)
{
    return static_cast<std::int32_t>(std::lround(value * 65536));
}

template <bool wide>
void drawTile(QImage& target, QPoint origin, const QRect& clip, const QImage& picture, const QImage* mask,
    const QTransform& toDevice, double opacity, double glow)
{
    if (opacity <= 0 || picture.width() < 3 || picture.height() < 3 || target.isNull() || !toDevice.isAffine()
        || target.format() != QImage::Format_ARGB32_Premultiplied
        || picture.format() != QImage::Format_ARGB32_Premultiplied) {
        return;
    }
    bool invertible = false;
    const QTransform inverse = toDevice.inverted(&invertible);
    if (!invertible) {
        return;
    }
    const bool glows
        = mask != nullptr && glow > 0 && mask->size() == picture.size() && mask->format() == QImage::Format_Alpha8;
    // The picture without its border: what the placement maps.
    const int width = picture.width() - 2;
    const int height = picture.height() - 2;
    // What it covers, a pixel wider for the samples that reach half a pixel beyond it.
    const QRect covered = toDevice.mapRect(QRectF(0, 0, width, height)).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QRect area = covered & clip & QRect(origin, target.size());
    if (area.isEmpty()) {
        return;
    }
    const auto alpha = static_cast<std::uint32_t>(std::clamp(std::lround(opacity * 256), 0L, 256L));
    const auto white = static_cast<std::uint32_t>(glows ? std::clamp(std::lround(opacity * glow * 256), 0L, 256L) : 0L);
    const uchar* const pictureBits = picture.constBits();
    const qsizetype pictureStride = picture.bytesPerLine();
    const uchar* const maskBits = glows ? mask->constBits() : nullptr;
    const qsizetype maskStride = glows ? mask->bytesPerLine() : 0;
    uchar* const targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const std::int32_t stepX = fixedPoint(inverse.m11());
    const std::int32_t stepY = fixedPoint(inverse.m12());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line
            = reinterpret_cast<std::uint32_t*>(targetBits + static_cast<std::ptrdiff_t>(y - origin.y()) * targetStride)
            - origin.x();
        // The picture's position of this row's first pixel centre, half a pixel back for the samples.
        const double cx = area.left() + 0.5;
        const double cy = y + 0.5;
        const double startX = inverse.m11() * cx + inverse.m21() * cy + inverse.dx() - 0.5;
        const double startY = inverse.m12() * cx + inverse.m22() * cy + inverse.dy() - 0.5;
        // The row's pixels whose samples fall on the picture: where -1 < x < width and -1 < y < height.
        double from = 0;
        double to = area.width();
        const auto within = [&](double start, double step, double low, double high) {
            if (step == 0) {
                if (start <= low || start >= high) {
                    to = -1;
                }
                return;
            }
            const double a = (low - start) / step;
            const double b = (high - start) / step;
            from = std::max(from, std::min(a, b));
            to = std::min(to, std::max(a, b));
        };
        within(startX, inverse.m11(), -1, width);
        within(startY, inverse.m12(), -1, height);
        if (to < from) {
            continue;
        }
        const int first = std::max(0, static_cast<int>(std::floor(from)));
        const int last = std::min(area.width(), static_cast<int>(std::ceil(to)) + 1);
        std::int32_t sx = fixedPoint(startX + first * inverse.m11());
        std::int32_t sy = fixedPoint(startY + first * inverse.m12());
        for (int x = area.left() + first; x < area.left() + last; ++x, sx += stepX, sy += stepY) {
            const int px = sx >> 16; // the floor, below 0 as well
            const int py = sy >> 16;
            if (px < -1 || py < -1 || px >= width || py >= height) {
                continue;
            }
            const auto fx = static_cast<std::uint32_t>(sx >> 8) & 0xffu;
            const auto fy = static_cast<std::uint32_t>(sy >> 8) & 0xffu;
            // The border makes every sample's four pixels lie in the picture.
            const std::ptrdiff_t column = px + 1;
            const std::ptrdiff_t row = py + 1;
            std::uint32_t light = 0;
            if (maskBits != nullptr) {
                light = (coverageAt(maskBits + row * maskStride + column, maskStride, fx, fy) * white) >> 8;
            }
            const uchar* const at = pictureBits + row * pictureStride + 4 * column;
#if defined(__SSE2__)
            if constexpr (wide) {
                line[x] = blendSampleWide(at, pictureStride, fx, fy, alpha, light, line[x]);
                continue;
            }
#endif
            line[x] = blendSamplePortable(at, pictureStride, fx, fy, alpha, light, line[x]);
        }
    }
}

} // namespace

void drawShardTile(QImage& target, QPoint origin, const QRect& clip, const QImage& picture, const QImage* mask,
    const QTransform& toDevice, double opacity, double glow)
{
    drawTile<wideBlends>(target, origin, clip, picture, mask, toDevice, opacity, glow);
}

void drawShardTilePortably(QImage& target, QPoint origin, const QRect& clip, const QImage& picture, const QImage* mask,
    const QTransform& toDevice, double opacity, double glow)
{
    drawTile<false>(target, origin, clip, picture, mask, toDevice, opacity, glow);
}

} // namespace quillfen
