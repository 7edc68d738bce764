// The frame entry of the animated wallpaper and its five flow animations: Fluid Silk, Fluid Tracers,
// Glass Orbits, Aurora Veil and Mesh Gradient.
#include "Quillfen/Wallpapers/AnimatedWallpaperRenderer.h"

#include "Quillfen/Visualizer/AudioVisualizerSignal.h"
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSemaphore>
#include <QSizeF>
#include <QThreadPool>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quillfen::wallpaperdrawing {

namespace {

// The drawing thread's layer pixels, one image per divisor (1 to 4).
QImage& layerImage(int divisor)
{
    // Slot 0 stays unused so that the divisor is the index itself.
    thread_local std::array<QImage, 5> images;
    return images[std::size_t(std::clamp(divisor, 1, 4))];
}

} // namespace

// The layer borrows the thread's image for its divisor, so only one layer of a given divisor may
// be alive on a thread at a time: a second would paint into, and perhaps replace, the same image.
ReducedLayer::ReducedLayer(const QPainter& canvas, double w, double h, int divisor)
    : m_image(layerImage(divisor))
{
    const QPaintDevice* device = canvas.device();
    const double ratio = device ? device->devicePixelRatioF() : 1.0;
    m_divisor = std::clamp(divisor, 1, 4);
    // Layer pixels per canvas unit. A 1920 by 1080 canvas of pixel ratio 1 and a divisor of 2 give
    // 0.5 and a 960 by 540 image; at pixel ratio 2 a divisor of 4 gives the same.
    m_scale = ratio / double(m_divisor);
    const QSize size(std::max(1, int(std::ceil(std::max(w, 0.0) * m_scale))),
        std::max(1, int(std::ceil(std::max(h, 0.0) * m_scale))));
    // A new image has undefined pixels and must be filled. One of the right size is already empty,
    // because the destructor clears what each use has drawn.
    if (m_image.size() != size) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
    }
    m_painter.begin(&m_image);
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    // From here on callers draw in canvas coordinates.
    m_painter.scale(m_scale, m_scale);
}

ReducedLayer::~ReducedLayer()
{
    // The painter is still active when the layer was never laid down; it has to end before the
    // pixels are written directly.
    if (m_painter.isActive()) {
        m_painter.end();
    }
    // What was drawn is cleared, so that the next use of the drawing thread's layer starts empty.
    const QRect pixels = m_drawn.toAlignedRect() & m_image.rect();
    // Clears only the drawn rectangle, four bytes to a pixel. With nothing drawn the rectangle is
    // empty, its bottom lies above its top and the loop does not run.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        std::memset(m_image.scanLine(y) + std::size_t(pixels.left()) * 4, 0, std::size_t(pixels.width()) * 4);
    }
}

// Every drawing method has to call this with bounds that hold all it paints. Pixels outside them
// would neither reach the canvas nor be cleared, and would show up in a later frame. Bounds of 10
// to 20 at scale 0.5 become 5 to 10, then 4 to 11 with the margin.
void ReducedLayer::include(QRectF bounds)
{
    // In layer pixels, with a pixel to spare on every side for the smooth scaling's neighbours.
    bounds = QRectF(bounds.topLeft() * m_scale, bounds.bottomRight() * m_scale).adjusted(-1, -1, 1, 1);
    m_drawn = m_drawn.isEmpty() ? bounds : m_drawn.united(bounds);
}

void ReducedLayer::stroke(const QPainterPath& path, const QPen& pen)
{
    // Half the pen's width plus one unit covers round caps and joins, which is what strokePen
    // makes. Sharp mitred corners could reach further.
    const double reach = pen.widthF() / 2 + 1;
    // The control points' rectangle holds the whole path, curves included, and is cheaper than the
    // exact bounds.
    include(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
    wallpaperdrawing::stroke(m_painter, path, pen);
}

void ReducedLayer::fillPolygon(const QPointF* points, int count, const QColor& colour)
{
    if (count <= 0) {
        return;
    }
    include(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(colour);
    m_painter.drawPolygon(points, count, Qt::WindingFill);
}

void ReducedLayer::fill(const QPainterPath& path, const QBrush& brush)
{
    include(path.controlPointRect());
    m_painter.fillPath(path, brush);
}

void ReducedLayer::drawOnto(QPainter& canvas)
{
    // Ending the painter finishes all drawing before the image is read. Nothing can be drawn into
    // the layer after this call.
    m_painter.end();
    lay(canvas);
}

void ReducedLayer::lay(QPainter& canvas)
{
    const QRect pixels = m_drawn.toAlignedRect() & m_image.rect();
    if (pixels.isEmpty()) {
        return;
    }
    // Straight into the canvas's pixels where the painter would draw them unchanged; through its smooth
    // scaling otherwise.
    const int factor = int(std::lround(1 / m_scale));
    QImage* image = imagePaintedDirectly(canvas);
    if (image && factor * m_scale == 1.0 && canvas.combinedTransform().isIdentity()
        && layScaledUp(*image, m_image, pixels, factor)) {
        return;
    }
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The target is the drawn rectangle in canvas units, the source the same rectangle in layer
    // pixels: at scale 0.5, layer pixel 10 lands at 20.
    canvas.drawImage(
        QRectF(QPointF(pixels.topLeft()) / m_scale, QSizeF(pixels.size()) / m_scale), m_image, QRectF(pixels));
    canvas.restore();
}

} // namespace quillfen::wallpaperdrawing

namespace quillfen::AnimatedWallpaperRenderer {

using wallpaperdrawing::frac;
using wallpaperdrawing::hsb;
using wallpaperdrawing::ReducedLayer;
using wallpaperdrawing::stroke;
using wallpaperdrawing::strokePen;
using wallpaperdrawing::withOpacity;

namespace {

constexpr double pi = std::numbers::pi;

// A line and its colour, kept until the glows beneath the lines are on the canvas.
struct ColouredPath {
    QPainterPath path;
    QColor colour;
};

} // namespace

double animationTime(const DesktopAnimatedWallpaperConfiguration& configuration, FrameDate date)
{
    if (!date) {
        return 0;
    }
    return std::fmod(*date, 3600.0) * (configuration.speed * 0.78 + 0.12);
}

// A fixed pseudo-random value from 0 to 0.9999 for an index; the salt gives one object several
// unrelated values. It stays the same from frame to frame, so objects keep their places and sizes.
// Index 0 with salt 37035 gives 0.7035. The multiplication wraps in 32 unsigned bits by design.
double indexHash(std::int64_t index, std::uint32_t salt)
{
    const std::uint32_t mixed = static_cast<std::uint32_t>(index) * 1103515245u + salt;
    return double((mixed & 0x7FFFFFFFu) % 10000u) / 10000.0;
}

WallpaperAudioBands audioBands(const std::vector<double>& levels)
{
    // Both ends are included. Levels past the end of a short list are left out of the average
    // rather than counted as silence, and a band without any is 0.
    const auto mean = [&levels](std::size_t first, std::size_t last) {
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t i = first; i <= last && i < levels.size(); ++i) {
            // NaN has to be caught first, since clamp would pass it on and it would spoil the
            // whole band.
            sum += std::isnan(levels[i]) ? 0.0 : std::clamp(levels[i], 0.0, 1.0);
            ++count;
        }
        return count == 0 ? 0.0 : sum / double(count);
    };
    WallpaperAudioBands bands;
    bands.low = mean(0, 4);
    bands.mid = mean(5, 15);
    bands.high = mean(16, 27);
    // The weights add up to 1, so the energy stays within 0...1 like the bands.
    bands.energy = 0.46 * bands.low + 0.36 * bands.mid + 0.18 * bands.high;
    return bands;
}

// Runs the drawing exactly once on a thread of the global pool and returns when it is finished. It
// runs on the calling thread instead when that already belongs to the pool or no pool thread is
// free.
void drawUnsplit(const std::function<void()>& draw)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        draw();
        return;
    }
    QSemaphore done;
    // The task refers to this call's own variables. That holds because the call waits on the
    // semaphore below before it returns.
    if (!pool->tryStart([&draw, &done] {
            draw();
            done.release();
        })) {
        draw();
        return;
    }
    done.acquire();
}

namespace {

void drawFrame(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const std::vector<AudioFocusFractalPoint>& focusPoints,
    const std::vector<double>& levels, const WallpaperModuleRipple& ripple, const QSizeF& size, FrameDate date);

} // namespace

void drawWallpaperFrame(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const std::vector<AudioFocusFractalPoint>& focusPoints,
    const std::vector<double>& levels, const WallpaperModuleRipple& ripple, const QSizeF& size, FrameDate date)
{
    drawFrame(painter, configuration, terrain, focusPoints, levels, ripple, size, date);
}

void drawWallpaperFrameInto(QImage& frame, QRgb background, const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const std::vector<AudioFocusFractalPoint>& focusPoints,
    const std::vector<double>& levels, const WallpaperModuleRipple& ripple, const QSizeF& size, FrameDate date)
{
    // The animations are largely translucent, so without this fill the previous frame would show
    // through.
    frame.fill(background);
    QPainter painter(&frame);
    drawFrame(painter, configuration, terrain, focusPoints, levels, ripple, size, date);
}

namespace {

// The picture depends on the date only through t. The ripple is used by the terrain alone, the
// levels and focus points by the audio fractal alone.
void drawFrame(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& configuration,
    const FractalTerrainHeightMap& terrain, const std::vector<AudioFocusFractalPoint>& focusPoints,
    const std::vector<double>& levels, const WallpaperModuleRipple& ripple, const QSizeF& size, FrameDate date)
{
    const double t = animationTime(configuration, date);
    const double w = size.width();
    const double h = size.height();
    // The drawers change the pen, brush and hints freely; the matching restore gives the caller's
    // painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (configuration.animation) {
    case DesktopWallpaperAnimation::fluidSilk:
        drawFluidSilk(painter, configuration, t, w, h);
        break;
    case DesktopWallpaperAnimation::fluidTracers:
        drawFluidTracers(painter, configuration, t, w, h);
        break;
    case DesktopWallpaperAnimation::glassOrbits:
        drawGlassOrbits(painter, configuration, t, w, h);
        break;
    case DesktopWallpaperAnimation::auroraVeil:
        drawAuroraVeil(painter, configuration, t, w, h);
        break;
    case DesktopWallpaperAnimation::meshGradient:
        drawMeshGradient(painter, configuration, t, w, h);
        break;
    case DesktopWallpaperAnimation::fractalTerrain:
        drawFractalTerrain(painter, configuration, terrain, ripple, t, w, h);
        break;
    case DesktopWallpaperAnimation::fractalBloom:
        drawFractalBloom(painter, configuration, t, w, h);
        break;
    case DesktopWallpaperAnimation::audioFocusFractal:
        drawAudioFocusFractal(painter, configuration, focusPoints, audioBands(levels), t, w, h);
        break;
    case DesktopWallpaperAnimation::aiGenerated:
        // Without a scene nothing is drawn and the background stays as it is.
        if (configuration.generatedScene) {
            configuration.generatedScene->draw(painter, t, configuration.opacity, size);
        }
        break;
    }
    painter.restore();
}

} // namespace

// Each stream starts at its hashed place and follows a field of moving waves for up to 42 steps of
// equal length, at most 0.88 of the shorter side in all. Only the field changes with time, so the
// lines bend while their starts stay put.
void drawFluidSilk(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h)
{
    const std::int64_t n = c.fluidStreamCount;
    if (n <= 0) {
        return;
    }
    const double op = c.opacity;
    const double step = std::min(w, h) * 0.021;
    const double curl = c.fluidCurl * 1.6 + 0.65;
    // At least 1, so that a single stream does not divide by zero and keeps the base hue. With
    // more streams the hue runs over 0.16 from the first to the last.
    const double d = double(std::max<std::int64_t>(n, 2) - 1);
    const double W = std::max(w, 1.0);
    const double H = std::max(h, 1.0);
    // The wide glows go into a layer of half the resolution, under every stream's line.
    ReducedLayer glows(painter, w, h, 2);
    std::vector<ColouredPath> lines;
    lines.reserve(std::size_t(n));
    for (std::int64_t i = 0; i < n; ++i) {
        double x = w * (indexHash(i, 37035) * 0.84 + 0.08);
        double y = h * (indexHash(i, 135795) * 0.84 + 0.08);
        QPainterPath path;
        path.moveTo(x, y);
        for (int s = 0; s < 42; ++s) {
            const double ax = 2 * pi * x / W;
            const double ay = 2 * pi * y / H;
            const double s1 = std::sin(t + curl * ax);
            const double c1 = std::cos(t + curl * ax);
            const double s2 = std::sin(ay - 0.41 * t);
            const double c2 = std::cos(ay - 0.41 * t);
            const double s3 = std::sin(0.7 * t + 2.1 * ay);
            const double s4 = std::sin(1.7 * ax - 0.5 * t);
            const double vx = -s1 * s2 - 0.38 * s3;
            const double vy = 0.38 * s4 - curl * c1 * c2;
            // Only the direction of the field is used. The lower limit avoids dividing by zero
            // where the waves cancel out.
            const double length = std::max(std::hypot(vx, vy), 0.001);
            const double nx = x + step * vx / length;
            const double ny = y + step * vy / length;
            // A stream ends once it is 20 units outside the canvas. The negated form also ends it
            // on NaN.
            if (!(nx > -20 && nx < w + 20 && ny > -20 && ny < h + 20)) {
                break;
            }
            x = nx;
            y = ny;
            path.lineTo(x, y);
        }
        const double hue = frac(c.hue + 0.16 * double(i) / d);
        // The glow must be stroked before the path is moved into the list below.
        glows.stroke(path, strokePen(hsb(hue, 0.46, 0.94, op * 0.16), 10));
        lines.push_back({std::move(path), hsb(hue, 0.46, 0.94, op * 0.72)});
    }
    glows.drawOnto(painter);
    for (const ColouredPath& line : lines) {
        stroke(painter, line.path, strokePen(line.colour, 1.15));
    }
}

void drawFluidTracers(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h)
{
    const std::int64_t n = c.tracerCount;
    if (n <= 0) {
        return;
    }
    const double op = c.opacity;
    // The trail's length in whole steps: 3 at setting 0 and 14 at setting 1.
    const int trail = int(c.tracerTrailLength * 11 + 3);
    const double f = (c.tracerVorticity * 1.3 + 1.45) * pi;
    const double vort = c.tracerVorticity;
    const double mix = c.tracerColorMix;
    constexpr double phi = 0.61803398875;
    // Every tracer's field and start, then all their streamlines together.
    thread_local std::vector<wallpaperdrawing::TracerField> fields;
    thread_local std::vector<double> steps;
    thread_local std::vector<double> xs;
    thread_local std::vector<double> ys;
    thread_local std::vector<QPointF> streamlines;
    fields.resize(std::size_t(n));
    steps.resize(std::size_t(n));
    xs.resize(std::size_t(n));
    ys.resize(std::size_t(n));
    streamlines.resize(std::size_t(n) * wallpaperdrawing::tracerPoints);
    for (std::int64_t i = 0; i < n; ++i) {
        // Each tracer sees the field at a slightly later time than the one before it, so
        // neighbours do not follow identical currents.
        const double A = 0.34 * t + 0.08 * double(i) * phi;
        fields[std::size_t(i)]
            = {f, vort, 0.73 * A, 0.51 * A, std::sin(0.37 * A) * 0.24 + 0.5, std::cos(0.29 * A) * 0.22 + 0.5};
        steps[std::size_t(i)] = indexHash(i, 876495) * 0.008 + 0.019;
        xs[std::size_t(i)] = indexHash(i, 654285) * 0.92 + 0.04;
        ys[std::size_t(i)] = indexHash(i, 753045) * 0.92 + 0.04;
    }
    wallpaperdrawing::traceStreamlines(
        fields.data(), steps.data(), xs.data(), ys.data(), int(n), w, h, streamlines.data());
    constexpr double glowWidth = 4.2;
    constexpr double glowOpacity = 0.16;
    constexpr double trailWidth = 0.82;
    constexpr double trailOpacity = 0.86;
    // Straight into the frame's pixels where the painter draws them unchanged.
    QImage* const image = wallpaperdrawing::imageDrawnStraightInto(painter);
    // A tracer's trail, its head the last point.
    std::vector<QPointF> trailPoints;
    trailPoints.reserve(wallpaperdrawing::tracerPoints + 1);
    const auto trailPath = [&trailPoints] {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(trailPoints.begin(), trailPoints.end())));
        return path;
    };
    for (std::int64_t i = 0; i < n; ++i) {
        // The tracer's place along its streamline, from 0 to 1. At t = 0 the multiples of phi
        // spread the tracers to 0, 0.618, 0.236, 0.854 and so on. A run takes about 23 to 36 units
        // of t, depending on the hash.
        double phase = frac(double(i) * phi + t * (indexHash(i, 827115) * 0.016 + 0.028));
        if (phase < 0) {
            phase += 1;
        }
        const QPointF* points = streamlines.data() + std::size_t(i) * wallpaperdrawing::tracerPoints;
        const double F = phase * 34;
        // Held to 33 so that k + 1 is at most 34, the last of the 35 points, even if rounding
        // brings the phase to 1.
        const int k = std::min(int(std::floor(F)), 33);
        const int first = std::max(k - trail, 0);
        // The head glides between two points. A phase of 0.51 gives F = 17.34, so it sits 0.34 of
        // the way from point 17 to 18; with a trail of 8, points 9 to 17 and the head are drawn.
        const QPointF head = points[k] + (points[k + 1] - points[k]) * (F - k);
        trailPoints.assign(points + first, points + k + 1);
        trailPoints.push_back(head);
        // The velocity works in unit coordinates, hence the division by the canvas size.
        const QPointF headVelocity
            = fields[std::size_t(i)].velocity(head.x() / std::max(w, 1.0), head.y() / std::max(h, 1.0));
        const double s = std::min(std::hypot(headVelocity.x(), headVelocity.y()) / 2.4, 1.0);
        const double hue = frac(c.hue + mix * (indexHash(i, 975255) - 0.5) + mix * s * 0.16 + 1);
        // Zero at both ends of the run, which hides the jump back to the start. The limit at 0
        // keeps a tiny negative sine from turning into NaN under the fractional power.
        const double fade = std::pow(std::max(std::sin(pi * phase), 0.0), 0.62);
        // In red, green and blue once: a colour given by hue converts at every use.
        const QColor colour = hsb(hue, 0.5 + 0.28 * s, 0.82 + 0.16 * s, op * fade).toRgb();
        const double radius = 1.25 * s + 0.8;
        // The trail's wide glow, the trail and its head; points the image's own drawers leave to the
        // painter (far off the canvas) go to it.
        const int count = int(trailPoints.size());
        const QColor glow = withOpacity(colour, glowOpacity);
        const QColor line = withOpacity(colour, trailOpacity);
        // Each direct drawer draws nothing when it returns false, so falling back one part at a
        // time paints every part exactly once, in the order glow, trail, head.
        if (!image || !wallpaperdrawing::strokeByDistance(*image, trailPoints.data(), count, glowWidth, glow.rgba())) {
            stroke(painter, trailPath(), strokePen(glow, glowWidth));
        }
        if (!image || !wallpaperdrawing::strokeHairline(*image, trailPoints.data(), count, trailWidth, line.rgba())) {
            stroke(painter, trailPath(), strokePen(line, trailWidth));
        }
        if (!image || !wallpaperdrawing::fillDisc(*image, head, radius, colour.rgba())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(head, radius, radius);
        }
    }
}

void drawGlassOrbits(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h)
{
    const double op = c.opacity;
    const double minSide = std::min(w, h);
    const QColor white = withOpacity(Qt::white, op * 0.12);
    const QColor rimWhite = withOpacity(Qt::white, op * 0.72);
    for (std::int64_t i = 0; i < c.glassOrbCount; ++i) {
        // Before the glass scale an orb measures from 0.1 to 0.26 of the shorter side. The two
        // lines below give its top left corner, hence the subtracted half size.
        const double size = minSide * c.glassScale * (indexHash(i, 86415) * 0.16 + 0.1);
        const double x = w * (std::sin(0.37 * t + 1.91 * double(i)) * 0.39 + 0.5) - size / 2;
        const double y = h * (std::cos(0.29 * t + 1.91 * 0.73 * double(i)) * 0.38 + 0.5) - size / 2;
        const QColor colour = hsb(frac(c.hue + 0.055 * double(i)), 0.46, 0.94, op * 0.34);
        const QRectF square(x, y, size, size);
        // The highlight sits up and left of the middle. Its radius ends before the far edge of the
        // disc, so the lower right fades out completely.
        QRadialGradient fill(QPointF(square.center().x() - 0.18 * size, square.center().y() - 0.2 * size), 0.62 * size);
        fill.setColorAt(0, white);
        fill.setColorAt(0.5, colour);
        fill.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(square);
        QLinearGradient rim(square.topLeft(), square.bottomRight());
        rim.setColorAt(0, rimWhite);
        rim.setColorAt(0.5, colour);
        rim.setColorAt(1, Qt::transparent);
        QPainterPath outline;
        // Drawn in by one unit so that the rim's stroke stays inside the orb.
        outline.addEllipse(square.adjusted(1, 1, -1, -1));
        stroke(painter, outline, strokePen(rim, 1));
    }
}

void drawAuroraVeil(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h)
{
    // With no bands the loops do not run and the empty layer lays nothing down; the limits on d
    // and on the reserve keep such counts harmless.
    const std::int64_t n = c.auroraBandCount;
    const double op = c.opacity;
    const double spread = c.auroraSpread;
    const double amp = h * (spread * 0.12 + 0.05);
    const double glowWidth = spread * 58 + 28;
    const double d = double(std::max<std::int64_t>(n, 2) - 1);
    // The glows, at least 28 wide, go into a layer of a quarter of the resolution, under every band's line.
    ReducedLayer glows(painter, w, h, 4);
    std::vector<ColouredPath> lines;
    lines.reserve(std::size_t(std::max<std::int64_t>(n, 0)));
    for (std::int64_t i = 0; i < n; ++i) {
        const double u = double(i) / d;
        // Bands are spread evenly from 0.15 to 0.87 of the height: four of them rest at 0.15,
        // 0.39, 0.63 and 0.87. A single band rests at 0.15.
        const double base = h * (0.72 * u + 0.15);
        QPainterPath path;
        // Starting 40 units left of the canvas keeps the line's round end out of sight.
        path.moveTo(-40, base);
        for (int j = 1; j <= 18; ++j) {
            const double fi = double(i);
            // The two waves together swing up to 1.45 times the amplitude. The band's index shifts
            // their phases, so neighbouring bands do not move in step.
            path.lineTo(w * j / 18.0,
                base + amp * (std::sin(0.8 * fi + t + 0.63 * j) + 0.45 * std::sin(0.21 * j - 0.7 * t + fi)));
        }
        const double hue = frac(c.hue + 0.22 * u);
        glows.stroke(path, strokePen(hsb(hue, 0.46, 0.94, op * 0.1), glowWidth));
        lines.push_back({std::move(path), hsb(hue, 0.46, 0.94, op * 0.62)});
    }
    glows.drawOnto(painter);
    for (const ColouredPath& line : lines) {
        stroke(painter, line.path, strokePen(line.colour, 1.2));
    }
}

void drawMeshGradient(QPainter& painter, const DesktopAnimatedWallpaperConfiguration& c, double t, double w, double h)
{
    const std::int64_t n = c.meshSpotCount;
    const double op = c.opacity;
    const double m = double(std::max<std::int64_t>(n - 1, 1));
    const double cs = c.meshColorSpread;
    const double dist = c.meshDistortion;
    const double swirl = c.meshSwirl;
    const double minSide = std::min(w, h);

    QLinearGradient wash(QPointF(0, 0), QPointF(w, h));
    wash.setColorAt(0, hsb(frac(c.hue - 0.5 * cs + 1), 0.56, 0.96, op * 0.1));
    wash.setColorAt(0.5, Qt::transparent);
    // The wash ends on the hues of the first and last spots, so it matches them at any colour
    // spread. The added 1 keeps moderate negative offsets from leaving the hue below 0.
    wash.setColorAt(1, hsb(frac(c.hue + (double(n - 1) / m - 0.5) * cs + 1), 0.56, 0.96, op * 0.08));
    // The wash and the spots are soft throughout: they go into a layer of a quarter of the resolution, the
    // spots' edges softened over four pixels.
    ReducedLayer layer(painter, w, h, 4);
    QPainterPath canvas;
    canvas.addRect(QRectF(0, 0, w, h));
    // The wash goes in before the spots and covers the whole canvas, so the whole layer is laid
    // down and cleared every frame.
    layer.fill(canvas, wash);

    for (std::int64_t i = 0; i < n; ++i) {
        const double a = 2.39996323 * double(i);
        const double r1 = indexHash(i, 209865);
        const double r2 = indexHash(i, 283935);
        const double r3 = indexHash(i, 382695);
        const double r4 = indexHash(i, 456765);
        const double r5 = indexHash(i, 506145);
        const double v = std::sin(a + t * (r1 * 0.13 + 0.21));
        const double A = std::cos(0.83 * a + t * (r2 * 0.11 + 0.17)) * 0.32 + 0.5;
        const double B = std::sin(a + 0.47 * t + 11 * A);
        const double E = std::cos(1.3 * a + 9 * (0.34 * v + 0.5) - 0.41 * t);
        // The spot's place relative to the middle of the canvas: slow wandering plus a small
        // ripple scaled by the distortion.
        const double xn = 0.34 * v + dist * B * 0.075;
        const double yn = A + dist * E * 0.075 - 0.5;
        // The swirl turns the place about the middle by an angle that grows with the distance from
        // it; half the canvas is added back after the turn. At swirl 0 the place is left alone.
        const double s = std::sin(0.22 * t + a) * swirl * (std::hypot(xn, yn) + 0.55);
        const double cx = w * (xn * std::cos(s) - yn * std::sin(s) + 0.5);
        const double cy = h * (xn * std::sin(s) + yn * std::cos(s) + 0.5);
        // The base radius is 0.24 to 0.37 of the shorter side. N stretches it sideways by 1 to
        // 1.45 and O scales its height by 0.78 to 1.16, so spots differ in shape as well as size.
        const double M = minSide * (r3 * 0.13 + 0.24);
        const double N = r4 * 0.45 + 1;
        const double O = r5 * 0.38 + 0.78;
        QPainterPath outline;
        for (int j = 0; j < 20; ++j) {
            const double theta = 2 * pi * j / 20.0;
            // The radius varies around 1 by at most 0.135 times the distortion. The angle is
            // multiplied by whole numbers, 5 and 3, so the outline meets itself after a full turn
            // without a step.
            const double wobble = 0.045 * dist * std::sin(5 * theta - 0.7 * a - 0.23 * t)
                + 0.09 * dist * std::sin(0.31 * t + a + 3 * theta) + 1;
            const QPointF point(cx + N * M * std::cos(theta) * wobble, cy + O * M * std::sin(theta) * wobble);
            if (j == 0) {
                outline.moveTo(point);
            } else {
                outline.lineTo(point);
            }
        }
        outline.closeSubpath();
        outline.setFillRule(Qt::WindingFill);
        const QColor colour = hsb(frac(c.hue + cs * (double(i) / m - 0.5) + 1), 0.56, 0.96, op * 0.82);
        // The gradient reaches as far as the longer half-axis and fades to nothing there, so the
        // straight edges of the 20-sided outline hardly show.
        QRadialGradient fill(QPointF(cx - 0.14 * M, cy - 0.12 * M), M * std::max(N, O));
        fill.setColorAt(0, colour);
        fill.setColorAt(0.5, withOpacity(colour, 0.52));
        fill.setColorAt(1, Qt::transparent);
        layer.fill(outline, fill);
    }
    // Wash and spots have already been blended with each other in the layer and reach the canvas
    // in a single pass.
    layer.drawOnto(painter);
}

} // namespace quillfen::AnimatedWallpaperRenderer
