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

// Sixteen rows of sixteen bytes, `rows`[i] the i-th, transposed: byte j of row i goes to byte i of
// `columns`[j]. Four rounds of interleaving (bytes, pairs, quads, halves) in SSE2 registers.
inline void transposeBytes16(const std::uint8_t* const (&rows)[16], std::uint8_t* const (&columns)[16])
{
    __m128i a[16];
    __m128i b[16];
    for (int i = 0; i < 16; ++i)
        a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i]));
    // Rows 2k and 2k + 1 interleaved: columns 0-7, then 8-15.
    for (int k = 0; k < 8; ++k) {
        b[2 * k] = _mm_unpacklo_epi8(a[2 * k], a[2 * k + 1]);
        b[2 * k + 1] = _mm_unpackhi_epi8(a[2 * k], a[2 * k + 1]);
    }
    // Rows 4q … 4q + 3: columns 0-3, 4-7, 8-11, 12-15.
    for (int q = 0; q < 4; ++q) {
        const __m128i* in = b + 4 * q;
        __m128i* out = a + 4 * q;
        out[0] = _mm_unpacklo_epi16(in[0], in[2]);
        out[1] = _mm_unpackhi_epi16(in[0], in[2]);
        out[2] = _mm_unpacklo_epi16(in[1], in[3]);
        out[3] = _mm_unpackhi_epi16(in[1], in[3]);
    }
    // Rows 8h … 8h + 7: columns 2k and 2k + 1 in b[8h + k].
    for (int h = 0; h < 2; ++h) {
        const __m128i* in = a + 8 * h;
        __m128i* out = b + 8 * h;
        for (int k = 0; k < 4; ++k) {
            out[2 * k] = _mm_unpacklo_epi32(in[k], in[4 + k]);
            out[2 * k + 1] = _mm_unpackhi_epi32(in[k], in[4 + k]);
        }
    }
    for (int k = 0; k < 8; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns[2 * k]), _mm_unpacklo_epi64(b[k], b[8 + k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(columns[2 * k + 1]), _mm_unpackhi_epi64(b[k], b[8 + k]));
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
        // Bands of 16 rows, each block's columns written down 16 rows of the turned picture.
        for (int top = 0; top < wholeHeight; top += 16) {
            for (int left = 0; left < wholeWidth; left += 16) {
                const std::uint8_t* rows[16];
                std::uint8_t* columns[16];
                for (int i = 0; i < 16; ++i) {
                    if (rotation == 90) {
                        // Read from the bottom row up, so that each turned row runs left to right.
                        rows[i] = bytes + (top + 15 - i) * inStride + left;
                        columns[i] = turned + (left + i) * outStride + (h - 16 - top);
                    } else {
                        rows[i] = bytes + (top + i) * inStride + left;
                        columns[i] = turned + (w - 1 - left - i) * outStride + top;
                    }
                }
                transposeBytes16(rows, columns);
            }
        }
        turnPart(wholeWidth, w, 0, h);
        turnPart(0, wholeWidth, wholeHeight, h);
        return;
    }
    turnPart(0, w, 0, h);
}

} // namespace quillfen
