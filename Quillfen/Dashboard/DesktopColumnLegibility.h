#pragma once

#include <QColor>

class QImage;

namespace quillfen {

struct DesktopDashboardPalette;

// How the text of a column stays legible over whatever lies behind it. Behind the cards lies a glass of
// the palette's surface colour over the ground (the wallpaper, where a compositing manager shows it
// through the column); each card fills its shape with the palette's ink at `cardFillOpacity`, and the
// dimmest text every card shows, its title, is the ink at `dimmestTextOpacity`. The glass is made as
// strong as the ground needs for that text to keep `minimumTextContrast` (WCAG AA for normal text).
inline constexpr double cardFillOpacity = 0.05;
inline constexpr double dimmestTextOpacity = 0.56;
inline constexpr double minimumTextContrast = 4.5;
// The faintest ink any secondary text (captions, labels, hints, values) of a card or a clear window is
// drawn in: above `dimmestTextOpacity`, as the thin strokes of small type (10 to 12 pixels) reach their
// ink only in their cores. Fainter ink stays under `minimumTextContrast` on the palette's own surface.
inline constexpr double secondaryTextOpacity = 0.68;
// The faintest ink of secondary text under about 9 pixels (a clock's date, a graph's axis, a tile's
// caption): the strokes of such small type cover barely two thirds of their pixels, so that only ink
// this strong reaches `minimumTextContrast` in them. Their size keeps them below the primary texts.
inline constexpr double smallSecondaryTextOpacity = 0.88;

// `colour` (a warning's orange or red), shaded toward the palette's ink, keeping its hue, just far enough
// to keep `minimumTextContrast` on the hardest card ground the glass allows: darker for dark ink, lighter
// for light ink. A colour already that legible comes back as it is.
QColor legibleCardShade(const QColor& colour, const DesktopDashboardPalette& palette);
// The same shade for text under about 9 pixels: far enough for the contrast that the ink at
// `smallSecondaryTextOpacity` has there, which the thin strokes of such type need.
QColor smallLegibleCardShade(const QColor& colour, const DesktopDashboardPalette& palette);
// The same shade for the words of a message of several lines at about 9 pixels: 7:1 on that ground, so
// that each word, whose thin strokes reach less of their ink than the line's strongest, keeps
// `minimumTextContrast`.
QColor smallestLegibleCardShade(const QColor& colour, const DesktopDashboardPalette& palette);

// `backdrop` (a highlight behind a text in `text`), shaded away from the text's colour, keeping its hue,
// just far enough for the text to keep `minimumTextContrast` on it: darker under light text, lighter under
// dark text. A backdrop already that legible comes back as it is.
QColor legibleBackdropShade(const QColor& backdrop, const QColor& text);

// WCAG's contrast ratio of two opaque sRGB colours, from 1 to 21.
double contrastRatio(const QColor& first, const QColor& second);

// `over` at `opacity` over the opaque `under`, blended in sRGB as the compositing manager blends.
QColor blendedOver(const QColor& over, double opacity, const QColor& under);

// The ground in `behind` on which the palette's ink is hardest to read: among its darker pixels for dark
// ink, its lighter ones for light ink (the 1st percentile of luminance from that side, so that a few
// stray pixels do not count). Invalid for an empty picture.
QColor hardestGround(const QImage& behind, const DesktopDashboardPalette& palette);

// The ground a card's text lies on: the card's fill over the glass at `glassOpacity` over `ground`.
QColor cardGround(const QColor& ground, const DesktopDashboardPalette& palette, double glassOpacity);

// The least opacity, at least `atLeast`, of the palette's surface over `ground` at which the cards' text
// keeps `minimumTextContrast` (with a small margin for rounding); 1 when no glass reaches it.
double legibleGlassOpacity(const QColor& ground, const DesktopDashboardPalette& palette, double atLeast = 0);

// The least opacity of `veil` over the opaque `ground` at which text in `ink` at `inkOpacity` over it keeps
// `minimumTextContrast` (with the same margin); 1 when none reaches it, 0 for an invalid ground.
double legibleVeilOpacity(const QColor& ground, const QColor& veil, const QColor& ink, double inkOpacity);

} // namespace quillfen
