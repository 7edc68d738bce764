#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTransform>

namespace quillfen {

// Draws one shard of a to-do's burst into `target`: `picture` placed by `toDevice` (from the picture's
// pixels, not counting its border, to device pixels; `target`'s top-left pixel lies at `origin`) at
// `opacity`, sampled bilinearly and blended over what is there; then, when `glow` is above 0, `mask`'s
// coverage (an alpha picture of the same size) as white at `opacity * glow` over it. Both pictures have
// a transparent border of one pixel all round; `picture` and `target` are premultiplied ARGB. Touches
// only the pixels inside `clip` (device pixels). A frame of a burst draws 360 such small pictures:
// here each costs a few hundred pixel blends, where a painter's transformed drawing of it sets up a
// path, a texture and a rasterizer each time.
void drawShardTile(QImage& target, QPoint origin, const QRect& clip, const QImage& picture, const QImage* mask,
    const QTransform& toDevice, double opacity, double glow);

// `drawShardTile` with the blends written for any processor, which processors without SSE2 use: the
// same pixels but for the rounding of each step (a channel differs by one or two at most).
void drawShardTilePortably(QImage& target, QPoint origin, const QRect& clip, const QImage& picture, const QImage* mask,
    const QTransform& toDevice, double opacity, double glow);

} // namespace quillfen
