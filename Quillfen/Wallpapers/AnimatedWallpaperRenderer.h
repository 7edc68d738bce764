#pragma once

#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"

#include <QRgb>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QImage;
class QPainter;
class QPainterPath;
class QSizeF;

namespace quillfen {

struct FractalTerrainHeightMap;

// The terrain's module ripple for one frame: a ring of squared radius `radiusSquared` (in the grid's
// unit coordinates, where the grid spans -1 to 1), edge sharpness and amplitude; `none` draws none.
struct WallpaperModuleRipple {
    double radiusSquared = 0;
    double sharpness = 0;
    double amplitude = 0;
    bool none = true;

    friend bool operator==(const WallpaperModuleRipple&, const WallpaperModuleRipple&) = default;
};

// One point of the audio focus fractal's cloud: centred on 0, spanning about -1...1 across and
// -1...0.88 down; `order` is its place in the generated sequence, in [0, 1).
struct AudioFocusFractalPoint {
    double x = 0;
    double y = 0;
    double order = 0;

    friend bool operator==(const AudioFocusFractalPoint&, const AudioFocusFractalPoint&) = default;

    // The 720 points of the Sierpinski triangle's chaos game, computed once and shared.
    static const std::vector<AudioFocusFractalPoint>& fractalPoints();
};

// The bands of the audio levels that the audio focus fractal follows.
struct WallpaperAudioBands {
    double low = 0;
    double mid = 0;
    double high = 0;
    double energy = 0;
};

// The pure drawing of the animated wallpaper: everything in a frame follows from the configuration,
// the animation time and fixed hashes of element indices; nothing carries over between frames.
// Coordinates are the canvas's: origin top left, y down.
namespace AnimatedWallpaperRenderer {

// A frame's date in seconds since 2001-01-01 00:00:00 UTC; none is the still frame (time 0).
using FrameDate = std::optional<double>;

// The animation time of a frame: 0 for the still frame, else the date modulo one hour times the
// configuration's speed factor (speed x 0.78 + 0.12).
double animationTime(const DesktopAnimatedWallpaperConfiguration& configuration, FrameDate date);

// The per-element variety: (i x 1103515245 + salt) wrapped to 32 bits, low 31 bits, modulo 10000,
// divided by 10000.
double indexHash(std::int64_t index, std::uint32_t salt);

// Low (levels 0-4), mid (5-15) and high (16-27) means of the levels clamped to 0...1, and their
// weighted energy; missing levels are skipped and an empty range is 0.
WallpaperAudioBands audioBands(const std::vector<double>& levels);

// Draws one frame of the configured animation into (0, 0, size).
void drawWallpaperFrame(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const std::vector<AudioFocusFractalPoint>& focusPoints,
    const std::vector<double>& levels, const WallpaperModuleRipple& ripple, const QSizeF& size, FrameDate date);

// Draws one frame of the configured animation into (0, 0, size) of `frame`, every pixel of which is set to
// `background` (premultiplied) first: transparent, or opaque for a window without transparency.
void drawWallpaperFrameInto(QImage& frame, QRgb background, const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const std::vector<AudioFocusFractalPoint>& focusPoints,
    const std::vector<double>& levels, const WallpaperModuleRipple& ripple, const QSizeF& size, FrameDate date);

// Runs `draw` on a thread of Qt's global thread pool and waits for it; here when no thread of the pool is
// free at once. Qt's raster painter (6.4) splits each large blend of spans into tasks on that pool and
// waits for them, except on the pool's own threads: for a full-screen frame of many soft shapes and thin
// strokes the hand-offs cost more than the drawing (about half of a frame's processor time, and thousands
// of thread wake-ups a frame). `draw` must not reach for the caller's thread-bound objects.
void drawUnsplit(const std::function<void()>& draw);

// The ripple for a time since it started: none when negative, not finite, or at least 2.4 s.
WallpaperModuleRipple moduleRippleParameters(double elapsed);
// The ripple a frame at `now` shows, from a render state's ripple start, last activity and the
// number of module uses in progress (all times in seconds since the reference date).
WallpaperModuleRipple moduleRipple(FrameDate now, double startedAt, double lastActivity, std::int64_t activeUses);

// The fractal terrain's projected grid for a frame, row by row: (detail + 1)^2 points.
struct ProjectedTerrainPoint {
    double x = 0;
    double y = 0;
    double depth = 0;
    double elevation = 0;
};
std::vector<ProjectedTerrainPoint> projectTerrain(const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const WallpaperModuleRipple& ripple, double t, double w, double h);

// The fractal bloom's path for a frame (one move and one line per segment drawn).
QPainterPath fractalBloomPath(const DesktopAnimatedWallpaperConfiguration& configuration, double t, double w, double h);

// The workers of drawWallpaperFrame, each with the context, the configuration, `t`, `w` and `h`.
void drawFluidSilk(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h);
void drawFluidTracers(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h);
void drawGlassOrbits(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h);
void drawAuroraVeil(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h);
void drawMeshGradient(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h);
void drawFractalTerrain(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c,
    const FractalTerrainHeightMap& terrain, const WallpaperModuleRipple& ripple, double t, double w, double h);
void drawFractalBloom(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h);
void drawAudioFocusFractal(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c,
    const std::vector<AudioFocusFractalPoint>& points, const WallpaperAudioBands& bands, double t, double w, double h);

} // namespace AnimatedWallpaperRenderer

} // namespace quillfen
