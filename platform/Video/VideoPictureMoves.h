#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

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

// Turns a picture of `w` × `h` elements (rows `inStride` elements apart) by `rotation` degrees clockwise
// (0, 90, 180 or 270) into `out` (rows `outStride` apart; `h` wide after a quarter turn). A quarter turn goes
// through the picture in tiles of 64 × 64, each tile's rows read along and written down 64 columns of the
// turned picture, whose lines stay in the nearest cache while the tile is written: for a whole turn this
// costs about two thirds of `gatherMoved`'s reads down the columns, which look each offset up.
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
    constexpr int tile = 64;
    const std::ptrdiff_t step = rotation == 90 ? outStride : -outStride;
    for (int top = 0; top < h; top += tile) {
        const int bottom = std::min(h, top + tile);
        for (int left = 0; left < w; left += tile) {
            const int right = std::min(w, left + tile);
            for (int y = top; y < bottom; ++y) {
                const Element* row = in + y * inStride;
                Element* column
                    = rotation == 90 ? out + (h - 1 - y) + left * outStride : out + y + (w - 1 - left) * outStride;
                for (int x = left; x < right; ++x, column += step)
                    *column = row[x];
            }
        }
    }
}

} // namespace quillfen
