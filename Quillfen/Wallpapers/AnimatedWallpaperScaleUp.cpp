// Laying a reduced layer onto the full-resolution frame: the painter's smooth scaling samples every
// destination pixel through its general transformed fetch, which for a layer covering the screen costs
// more than drawing the layer. A reduced layer only ever grows by 2 or 4, so every destination pixel
// takes fixed weights of its two nearest source pixels in each direction, and the empty parts of the
// layer (most of it, for thin glows) are skipped.
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quillfen::wallpaperdrawing {

#if defined(__SSE2__)
namespace {

// Source over for eight destination pixels given as two halves the way unpacking the 32 bytes at `at`
// splits them (each 128-bit lane: pixels 0-1 of the lane in lo, 2-3 in hi).
[[gnu::target("avx2")]] inline __m256i overWide(__m256i v, __m256i under)
{
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
    __m256i t = _mm256_mullo_epi16(under, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha));
    t = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
    return _mm256_add_epi16(v, t);
}

// The doubling of source pixels k to `end` of one vertically interpolated row `c` (weights in 1/16)
// onto the destination row `d`, four source pixels at a time; returns the first source pixel left.
[[gnu::target("avx2")]] int layFourDoubled(const std::uint16_t* c, std::uint8_t* d, int k, int end)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi16(8);
    for (; k + 3 < end; k += 4) {
        const std::uint16_t* p = c + k * 4;
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 4));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4));
        const __m256i either = _mm256_or_si256(left, right);
        if (_mm256_testz_si256(either, either) != 0) {
            continue;
        }
        const __m256i middle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i thrice = _mm256_add_epi16(_mm256_add_epi16(middle, middle), middle);
        const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(left, thrice), round), 4);
        const __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(thrice, right), round), 4);
        auto* at = reinterpret_cast<__m256i*>(d + std::size_t(k) * 8);
        const __m256i under = _mm256_loadu_si256(at);
        _mm256_storeu_si256(at,
            _mm256_packus_epi16(overWide(_mm256_unpacklo_epi64(even, odd), _mm256_unpacklo_epi8(under, zero)),
                overWide(_mm256_unpackhi_epi64(even, odd), _mm256_unpackhi_epi8(under, zero))));
    }
    return k;
}

// Four destination pixels of a quadrupling: 3/8 and 5/8, 1/8 and 7/8 of the first two source pixels in
// `first`, then 7/8 and 1/8, 5/8 and 3/8 of the two in `second` (weights in 1/8 on rows weighed in 1/8).
[[gnu::target("avx2")]] inline __m256i quadrupled(__m256i first, __m256i second)
{
    const __m256i nearWeights = _mm256_setr_epi16(3, 3, 3, 3, 1, 1, 1, 1, 7, 7, 7, 7, 5, 5, 5, 5);
    const __m256i farWeights = _mm256_setr_epi16(5, 5, 5, 5, 7, 7, 7, 7, 1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i sum
        = _mm256_add_epi16(_mm256_mullo_epi16(first, nearWeights), _mm256_mullo_epi16(second, farWeights));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(32)), 6);
}

// The quadrupling of source pixels k to `end` of one vertically interpolated row `c` (weights in 1/8)
// onto the destination row `d`, a source pixel (four destination pixels) at a time; returns the first
// source pixel left.
[[gnu::target("avx2")]] int layQuadrupled(const std::uint16_t* c, std::uint8_t* d, int k, int end)
{
    // Destination pixels 4k to 4k + 3 take 3/8 and 5/8, 1/8 and 7/8 of the source pixels left of k and k,
    // then 7/8 and 1/8, 5/8 and 3/8 of k and the one right of it.
    // Two source pixels at a time: the four source pixels from the one left of k, each interpolated
    // pair of them spread over a register.
    for (; k + 1 < end; k += 2) {
        const __m256i four = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + (k - 1) * 4));
        if (_mm256_testz_si256(four, four) != 0) {
            continue;
        }
        const __m256i leftMiddle = _mm256_permute4x64_epi64(four, 0x50); // k - 1, k - 1, k, k
        const __m256i middleRight = _mm256_permute4x64_epi64(four, 0xA5); // k, k, k + 1, k + 1
        const __m256i rightFar = _mm256_permute4x64_epi64(four, 0xFA); // k + 1, k + 1, k + 2, k + 2
        auto* at = d + std::size_t(k) * 16;
        const __m256i lower = overWide(quadrupled(leftMiddle, middleRight),
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
        const __m256i upper = overWide(quadrupled(middleRight, rightFar),
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16))));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(at), _mm256_permute4x64_epi64(_mm256_packus_epi16(lower, upper), 0xD8));
    }
    for (; k < end; ++k) {
        const std::uint16_t* p = c + (k - 1) * 4;
        const __m128i lm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i mr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const __m128i either = _mm_or_si128(lm, mr);
        if (_mm_testz_si128(either, either) != 0) {
            continue;
        }
        const __m128i m = _mm_unpackhi_epi64(lm, lm);
        const __m256i first = _mm256_set_m128i(m, _mm_unpacklo_epi64(lm, lm));
        const __m256i second = _mm256_set_m128i(_mm_unpackhi_epi64(mr, mr), m);
        const __m256i v = quadrupled(first, second);
        auto* at = reinterpret_cast<__m128i*>(d + std::size_t(k) * 16);
        const __m256i under = _mm256_cvtepu8_epi16(_mm_loadu_si128(at));
        const __m256i blended = overWide(v, under);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(blended, blended), 0x08);
        _mm_storeu_si128(at, _mm256_castsi256_si128(packed));
    }
    return k;
}

// Channels i to `end` of the layer rows `a` and `b` weighed by `wa` and `wb` into `c`, 32 at a time;
// returns the first channel left.
[[gnu::target("avx2")]] int interpolateRows(
    const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* c, int i, int end, int wa, int wb)
{
    const __m256i va16 = _mm256_set1_epi16(std::int16_t(wa));
    const __m256i vb16 = _mm256_set1_epi16(std::int16_t(wb));
    for (; i + 32 <= end; i += 32) {
        for (int half = 0; half < 32; half += 16) {
            const __m256i fromA = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + half)));
            const __m256i fromB = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + half)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + i + half),
                _mm256_add_epi16(_mm256_mullo_epi16(fromA, va16), _mm256_mullo_epi16(fromB, vb16)));
        }
    }
    return i;
}

} // namespace
#endif

bool layScaledUp(QImage& canvas, const QImage& layer, const QRect& from, int factor)
{
#if defined(__SSE2__)
    if ((factor != 2 && factor != 4) || canvas.format() != QImage::Format_ARGB32_Premultiplied
        || layer.format() != QImage::Format_ARGB32_Premultiplied || !layer.rect().contains(from)) {
        return false;
    }
    // Weights in 1/(2 x factor): destination pixel x samples the layer at (x + 0.5) / factor - 0.5.
    const int unit = 2 * factor;
    const int shift = factor == 2 ? 4 : 6; // the two weights' product is in 1/unit^2
    const int sw = from.width();
    const int sh = from.height();
    const int dx0 = from.left() * factor;
    const int dy0 = from.top() * factor;
    const int dw = std::min(sw * factor, canvas.width() - dx0);
    const int dh = std::min(sh * factor, canvas.height() - dy0);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) {
        return true;
    }
    // The source row destination row y samples first (the one below is the second): the one whose centre
    // is nearest above y's, clamped to `from`.
    const auto sourceRow = [&](int y) {
        const int twiceY = 2 * y + 1 - factor;
        return twiceY >= 0 ? twiceY / unit : -1;
    };
    // The source rows the destination rows sample.
    const int rFirst = std::clamp(sourceRow(0), 0, sh - 1);
    const int rEnd = std::clamp(sourceRow(dh - 1) + 1, 0, sh - 1) + 1;
    // One row of the layer interpolated vertically, 16 bits a channel, with its edge pixels repeated
    // once on either side.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(sw + 2) * 4 + 8);
    std::uint16_t* const c = row.data() + 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(std::int16_t(1 << (shift - 1)));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    // Per destination pair: the weights of the source pixel left of it, its own and the one right of it.
    const __m128i w2l = _mm_setr_epi16(1, 1, 1, 1, 0, 0, 0, 0);
    const __m128i w2m = _mm_set1_epi16(3);
    const __m128i w2r = _mm_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1);
    const __m128i w4l = _mm_setr_epi16(3, 3, 3, 3, 1, 1, 1, 1);
    const __m128i w4ml = _mm_setr_epi16(5, 5, 5, 5, 7, 7, 7, 7);
    const __m128i w4mr = _mm_setr_epi16(7, 7, 7, 7, 5, 5, 5, 5);
    const __m128i w4r = _mm_setr_epi16(1, 1, 1, 1, 3, 3, 3, 3);
    // Source over for two destination pixels: v (16 bits a channel, premultiplied) onto the 8 bytes at `at`.
    const auto blend = [&](std::uint8_t* at, __m128i v) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
        const __m128i under = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
        __m128i t = _mm_mullo_epi16(under, _mm_sub_epi16(full, alpha));
        t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(_mm_add_epi16(v, t), zero));
    };
    // The same for four destination pixels: lo and hi onto the 16 bytes at `at`.
    const auto blendFour = [&](std::uint8_t* at, __m128i lo, __m128i hi) {
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const auto over = [&](__m128i v, __m128i u) {
            const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
            __m128i t = _mm_mullo_epi16(u, _mm_sub_epi16(full, alpha));
            t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
            return _mm_add_epi16(v, t);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
            _mm_packus_epi16(over(lo, _mm_unpacklo_epi8(under, zero)), over(hi, _mm_unpackhi_epi8(under, zero))));
    };
    const bool wide = hasAvx2();
    // Which runs of 64 source pixels of each row hold anything: only those, and their neighbours (the
    // sampling reaches a pixel to either side), are scaled.
    constexpr int run = 64;
    const int runs = (sw + run - 1) / run;
    std::vector<std::uint8_t> filled(std::size_t(rEnd - rFirst) * std::size_t(runs));
    for (int r = rFirst; r < rEnd; ++r) {
        const auto* line = layer.constScanLine(r + from.top()) + from.left() * 4;
        for (int j = 0; j < runs; ++j) {
            const int end = std::min(sw, (j + 1) * run) * 4;
            int i = j * run * 4;
            // Up to the first pixel that holds anything.
            bool any = false;
            for (; i + 16 <= end && !any; i += 16) {
                const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
                any = _mm_movemask_epi8(_mm_cmpeq_epi8(bits, zero)) != 0xFFFF;
            }
            for (; i < end && !any; ++i) {
                any = line[i] != 0;
            }
            filled[std::size_t(r - rFirst) * std::size_t(runs) + std::size_t(j)] = any ? 1 : 0;
        }
    }
    // Per run of this destination row: whether its sources hold anything, padded by two runs each side.
    std::vector<std::uint8_t> needed(std::size_t(runs) + 4);
    const auto near = [&](int j, int distance) {
        for (int k = j - distance; k <= j + distance; ++k) {
            if (needed[std::size_t(k + 2)] != 0) {
                return true;
            }
        }
        return false;
    };
    for (int y = 0; y < dh; ++y) {
        const int y0 = sourceRow(y);
        const int wy = 2 * y + 1 - factor - y0 * unit;
        const int r0 = std::clamp(y0, 0, sh - 1);
        const int r1 = std::clamp(y0 + 1, 0, sh - 1);
        bool any = false;
        for (int j = 0; j < runs; ++j) {
            needed[std::size_t(j + 2)] = filled[std::size_t(r0 - rFirst) * std::size_t(runs) + std::size_t(j)]
                | filled[std::size_t(r1 - rFirst) * std::size_t(runs) + std::size_t(j)];
            any = any || needed[std::size_t(j + 2)] != 0;
        }
        if (!any) {
            continue;
        }
        const auto* a = layer.constScanLine(r0 + from.top()) + from.left() * 4;
        const auto* b = layer.constScanLine(r1 + from.top()) + from.left() * 4;
        const __m128i wa = _mm_set1_epi16(std::int16_t(unit - wy));
        const __m128i wb = _mm_set1_epi16(std::int16_t(wy));
        // The rows interpolated vertically over the runs scaled and their neighbours, which are empty
        // or scaled themselves.
        for (int j = 0; j < runs; ++j) {
            if (!near(j, 2)) {
                continue;
            }
            const int end = std::min(sw, (j + 1) * run) * 4;
            int i = j * run * 4;
            if (wide) {
                i = interpolateRows(a, b, c, i, end, unit - wy, wy);
            }
            for (; i + 16 <= end; i += 16) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i),
                    _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i + 8),
                    _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                        _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb)));
            }
            for (; i + 8 <= end; i += 8) {
                const __m128i va = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)), zero);
                const __m128i vb = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i)), zero);
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(c + i), _mm_add_epi16(_mm_mullo_epi16(va, wa), _mm_mullo_epi16(vb, wb)));
            }
            for (; i < end; ++i) {
                c[i] = std::uint16_t(a[i] * (unit - wy) + b[i] * wy);
            }
        }
        for (int k = 0; k < 4; ++k) {
            c[k - 4] = c[k];
            c[sw * 4 + k] = c[(sw - 1) * 4 + k];
        }
        std::uint8_t* d = canvas.scanLine(dy0 + y) + std::size_t(dx0) * 4;
        // Source pixel k gives destination pixels k x factor onwards: the first half from it and its
        // left neighbour, the second from it and its right one.
        const int whole = dw / factor;
        for (int j = 0; j * run < whole; ++j) {
            if (!near(j, 1)) {
                continue;
            }
            const int runEnd = std::min(whole, (j + 1) * run);
            int k = j * run;
            if (factor == 2) {
                if (wide) {
                    k = layFourDoubled(c, d, k, runEnd);
                }
                // Two source pixels at a time, k and k + 1: their four destination pixels are
                // c[k - 1] + 3c[k], 3c[k] + c[k + 1], c[k] + 3c[k + 1] and 3c[k + 1] + c[k + 2].
                for (; k + 1 < runEnd; k += 2) {
                    const std::uint16_t* p = c + k * 4;
                    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4));
                    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
                    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(left, right), zero)) == 0xFFFF) {
                        continue;
                    }
                    const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    const __m128i thrice = _mm_add_epi16(_mm_add_epi16(middle, middle), middle);
                    const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(left, thrice), round), shift);
                    const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(thrice, right), round), shift);
                    blendFour(d + std::size_t(k) * 8, _mm_unpacklo_epi64(even, odd), _mm_unpackhi_epi64(even, odd));
                }
            }
            if (factor == 4 && wide) {
                k = layQuadrupled(c, d, k, runEnd);
            }
            for (; k < runEnd; ++k) {
                const std::uint16_t* p = c + (k - 1) * 4;
                const __m128i lm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i mr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
                if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(lm, mr), zero)) == 0xFFFF) {
                    continue;
                }
                const __m128i l = _mm_unpacklo_epi64(lm, lm);
                const __m128i m = _mm_unpackhi_epi64(lm, lm);
                const __m128i r = _mm_unpackhi_epi64(mr, mr);
                std::uint8_t* at = d + std::size_t(k) * std::size_t(factor) * 4;
                if (factor == 2) {
                    const __m128i s = _mm_add_epi16(
                        _mm_add_epi16(_mm_mullo_epi16(l, w2l), _mm_mullo_epi16(m, w2m)), _mm_mullo_epi16(r, w2r));
                    blend(at, _mm_srli_epi16(_mm_add_epi16(s, round), shift));
                } else {
                    const __m128i s0 = _mm_add_epi16(_mm_mullo_epi16(l, w4l), _mm_mullo_epi16(m, w4ml));
                    const __m128i s1 = _mm_add_epi16(_mm_mullo_epi16(m, w4mr), _mm_mullo_epi16(r, w4r));
                    blend(at, _mm_srli_epi16(_mm_add_epi16(s0, round), shift));
                    blend(at + 8, _mm_srli_epi16(_mm_add_epi16(s1, round), shift));
                }
            }
        }
        // The last destination pixels where the canvas ends inside a source pixel.
        for (int x = whole * factor; x < dw; ++x) {
            const int twiceX = 2 * x + 1 - factor;
            const int x0 = twiceX >= 0 ? twiceX / unit : -1;
            const int wx = twiceX - x0 * unit;
            if (!near(std::max(x0, 0) / run, 1)) {
                continue;
            }
            const std::uint16_t* p = c + x0 * 4;
            const auto sample = [&](int channel) {
                return (p[channel] * (unit - wx) + p[4 + channel] * wx + (1 << (shift - 1))) >> shift;
            };
            const int inverse = 255 - sample(3);
            for (int channel = 0; channel < 4; ++channel) {
                const int t = d[x * 4 + channel] * inverse;
                d[x * 4 + channel] = std::uint8_t(sample(channel) + ((t + (t >> 8) + 0x80) >> 8));
            }
        }
    }
    return true;
#else
    (void)canvas;
    (void)layer;
    (void)from;
    (void)factor;
    return false;
#endif
}

} // namespace quillfen::wallpaperdrawing
