#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <emmintrin.h>

namespace quillfen {

// Pictures moved in tiles of 64 × 64 elements: read element by element down a column of a picture, each
// element took a line from memory; in a tile, the lines it reads stay in the nearest cache.

// A picture of `across.size()` × `down.size()` elements whose element (x, y) is `in`[`down`[y] + `across`[x]],
// into `out` (rows `outStride` elements apart): any picture whose each element is one of `in`'s (turned,
// mirrored, cut).
template <typename Element>
void gatherMoved(const Element* in, const std::vector<std::ptrdiff_t>& across, const std::vector<std::ptrdiff_t>& down,
    Element* out, std::ptrdiff_t outStride)
{
    constexpr std::size_t tile = 64;
    for (std::size_t top = 0; top < down.size(); top += tile) {
        const std::size_t bottom = std::min(down.size(), top + tile);
        for (std::size_t left = 0; left < across.size(); left += tile) {
            const std::size_t right = std::min(across.size(), left + tile);
            for (std::size_t y = top; y < bottom; ++y) {
                const Element* from = in + down[y];
                Element* row = out + static_cast<std::ptrdiff_t>(y) * outStride;
                for (std::size_t x = left; x < right; ++x)
                    row[x] = from[across[x]];
            }
        }
    }
}

// Sixteen rows of sixteen bytes, row i at `in` + i × `inStep`, transposed: byte j of row i goes to byte i
// of the column at `out` + j × `outStep`. Eight rows at a time, so that every value stays in one of the 16 SSE2
// registers: three rounds of interleaving (bytes, pairs, quads) leave each column's eight bytes in one half of a
// register.
__attribute__((always_inline)) inline void transposeBytes16(
    const std::uint8_t* in, std::ptrdiff_t inStep, std::uint8_t* out, std::ptrdiff_t outStep)
{
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
        __m128i r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (8 * half + i) * inStep));
        // Rows 2k and 2k + 1 interleaved: columns 0-7, then 8-15.
        __m128i b[8];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            b[2 * k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
            b[2 * k + 1] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
        }
        // Rows 4q … 4q + 3: columns 0-3, 4-7, 8-11, 12-15.
        __m128i c[8];
#pragma GCC unroll 2
        for (int q = 0; q < 2; ++q) {
            c[4 * q] = _mm_unpacklo_epi16(b[4 * q], b[4 * q + 2]);
            c[4 * q + 1] = _mm_unpackhi_epi16(b[4 * q], b[4 * q + 2]);
            c[4 * q + 2] = _mm_unpacklo_epi16(b[4 * q + 1], b[4 * q + 3]);
            c[4 * q + 3] = _mm_unpackhi_epi16(b[4 * q + 1], b[4 * q + 3]);
        }
        // Columns 2k and 2k + 1 of the eight rows, in the halves of one register.
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128i low = _mm_unpacklo_epi32(c[k], c[4 + k]);
            const __m128i high = _mm_unpackhi_epi32(c[k], c[4 + k]);
            std::uint8_t* column = out + 4 * k * outStep + 8 * half;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(column), low);
            _mm_storeh_pi(reinterpret_cast<__m64*>(column + outStep), _mm_castsi128_ps(low));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(column + 2 * outStep), high);
            _mm_storeh_pi(reinterpret_cast<__m64*>(column + 3 * outStep), _mm_castsi128_ps(high));
        }
    }
}

// Turns a picture of `w` × `h` elements (rows `inStride` elements apart) by `rotation` degrees clockwise
// (0, 90, 180 or 270) into `out` (rows `outStride` apart; `h` wide after a quarter turn). A quarter turn goes
// through the picture in tiles of 64 × 64, each tile's rows read along and written down 64 columns of the
// turned picture, whose lines stay in the nearest cache while the tile is written: for a whole turn this
// costs about two thirds of `gatherMoved`'s reads down the columns, which look each offset up. Bytes (the
// planes of a movie's frame) are turned sixteen by sixteen in registers, the edges narrower than that
// element by element.
template <typename Element>
void turnInto(
    const Element* in, std::ptrdiff_t inStride, int w, int h, int rotation, Element* out, std::ptrdiff_t outStride)
{
    if (rotation != 90 && rotation != 270) {
        for (int y = 0; y < h; ++y) {
            const Element* row = in + y * inStride;
            if (rotation == 180)
                std::reverse_copy(row, row + w, out + (h - 1 - y) * outStride);
            else
                std::copy(row, row + w, out + y * outStride);
        }
        return;
    }
    // Element (x, y) lands at (h − 1 − y, x) turned clockwise, at (y, w − 1 − x) counterclockwise.
    const std::ptrdiff_t step = rotation == 90 ? outStride : -outStride;
    // The elements of columns `x0` … `x1` − 1 and rows `y0` … `y1` − 1.
    const auto turnPart = [&](int x0, int x1, int y0, int y1) {
        constexpr int tile = 64;
        for (int top = y0; top < y1; top += tile) {
            const int bottom = std::min(y1, top + tile);
            for (int left = x0; left < x1; left += tile) {
                const int right = std::min(x1, left + tile);
                for (int y = top; y < bottom; ++y) {
                    const Element* row = in + y * inStride;
                    Element* column
                        = rotation == 90 ? out + (h - 1 - y) + left * outStride : out + y + (w - 1 - left) * outStride;
                    for (int x = left; x < right; ++x, column += step)
                        *column = row[x];
                }
            }
        }
    };
    if constexpr (sizeof(Element) == 1) {
        const int wholeWidth = w / 16 * 16;
        const int wholeHeight = h / 16 * 16;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(in);
        auto* turned = reinterpret_cast<std::uint8_t*>(out);
        // Blocks of 16 × 16 in tiles of 64 × 64, as above: each line a tile writes is written whole.
        constexpr int tile = 64;
        for (int tileTop = 0; tileTop < wholeHeight; tileTop += tile) {
            const int tileBottom = std::min(wholeHeight, tileTop + tile);
            for (int tileLeft = 0; tileLeft < wholeWidth; tileLeft += tile) {
                const int tileRight = std::min(wholeWidth, tileLeft + tile);
                for (int left = tileLeft; left < tileRight; left += 16) {
                    for (int top = tileTop; top < tileBottom; top += 16) {
                        if (rotation == 90) {
                            // Read from the bottom row up, so that each turned row runs left to right.
                            transposeBytes16(bytes + (top + 15) * inStride + left, -inStride,
                                turned + left * outStride + (h - 16 - top), outStride);
                        } else {
                            transposeBytes16(bytes + top * inStride + left, inStride,
                                turned + (w - 1 - left) * outStride + top, -outStride);
                        }
                    }
                }
            }
        }
        turnPart(wholeWidth, w, 0, h);
        turnPart(0, wholeWidth, wholeHeight, h);
        return;
    }
    turnPart(0, w, 0, h);
}

} // namespace quillfen
