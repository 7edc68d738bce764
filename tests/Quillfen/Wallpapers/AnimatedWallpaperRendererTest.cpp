// The animated wallpaper's drawing: the shared time base and hashes, every animation drawn into an
// image and checked at points its formulas place, and one picture of each kept under the build
// folder's test-artifacts.
#include "Quillfen/Wallpapers/AnimatedWallpaperRenderer.h"
#include "Quillfen/Visualizer/AudioVisualizerSignal.h"
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSemaphore>
#include <QSizeF>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

namespace quillfen {
namespace {

namespace R = AnimatedWallpaperRenderer;
using A = DesktopWallpaperAnimation;
using Configuration = DesktopAnimatedWallpaperConfiguration;

constexpr double w = 480;
constexpr double h = 270;

const FractalTerrainHeightMap& defaultTerrain()
{
    static const FractalTerrainHeightMap map(7319, 0.55);
    return map;
}

Configuration configured(A animation, double opacity = 0.65)
{
    Configuration c;
    c.isEnabled = true;
    c.animation = animation;
    c.opacity = opacity;
    return c;
}

QImage frame(const Configuration& c, R::FrameDate date, const std::vector<double>& levels = {},
    WallpaperModuleRipple ripple = {}, QSize size = QSize(int(w), int(h)))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    R::drawWallpaperFrame(
        painter, c, defaultTerrain(), AudioFocusFractalPoint::fractalPoints(), levels, ripple, QSizeF(size), date);
    return image;
}

int alphaAt(const QImage& image, double x, double y)
{
    return qAlpha(image.pixel(int(std::floor(x)), int(std::floor(y))));
}

int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(line[x]) > 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(AnimatedWallpaperRenderer, TimeBaseAndHashes)
{
    Configuration c;
    c.speed = 0.05;
    EXPECT_DOUBLE_EQ(R::animationTime(c, std::nullopt), 0);
    EXPECT_NEAR(R::animationTime(c, 100.0), 15.9, 1e-9);
    c.speed = 1;
    EXPECT_NEAR(R::animationTime(c, 100.0), 90, 1e-9);
    EXPECT_NEAR(R::animationTime(c, 3600.0 * 5 + 100), 90, 1e-6); // the clock repeats every hour

    // (i x 1103515245 + salt) wrapped, low 31 bits, modulo 10000.
    EXPECT_DOUBLE_EQ(R::indexHash(0, 37035), 0.7035);
    EXPECT_DOUBLE_EQ(R::indexHash(1, 0), double(1103515245u % 10000u) / 10000);
    EXPECT_DOUBLE_EQ(R::indexHash(2, 5), double(((2u * 1103515245u + 5u) & 0x7FFFFFFFu) % 10000u) / 10000);

    const auto empty = R::audioBands({});
    EXPECT_EQ(empty.low + empty.mid + empty.high + empty.energy, 0);
    std::vector<double> levels(28, 0.5);
    levels[0] = 3; // clamped to 1
    levels[20] = -1; // clamped to 0
    const auto bands = R::audioBands(levels);
    EXPECT_DOUBLE_EQ(bands.low, (1 + 4 * 0.5) / 5);
    EXPECT_DOUBLE_EQ(bands.mid, 0.5);
    EXPECT_DOUBLE_EQ(bands.high, 11 * 0.5 / 12);
    EXPECT_DOUBLE_EQ(bands.energy, 0.46 * bands.low + 0.36 * bands.mid + 0.18 * bands.high);
    EXPECT_DOUBLE_EQ(R::audioBands({0.4, 0.4, 0.4}).low, 0.4); // missing levels are skipped
}

TEST(AnimatedWallpaperRenderer, ReducedLayerDrawsWhatFullResolutionDraws)
{
    QPainterPath curve;
    curve.moveTo(40, 60);
    curve.cubicTo(160, 10, 300, 250, 440, 120);
    const auto draw = [&](double ratio, const QPen& pen, int divisor) {
        QImage image(QSize(int(w * ratio), int(h * ratio)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (divisor == 1) {
            wallpaperdrawing::stroke(painter, curve, pen);
        } else {
            wallpaperdrawing::ReducedLayer layer(painter, w, h, divisor);
            layer.stroke(curve, pen);
            layer.drawOnto(painter);
        }
        return image;
    };
    const auto alphaSum = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                sum += qAlpha(image.pixel(x, y));
            }
        }
        return sum;
    };
    // A narrow glow, the silk's glow on a screen of twice the pixels, the aurora's narrowest glow.
    struct Case {
        int divisor;
        double ratio;
        double width;
    };
    for (const Case& k : {Case{2, 1, 4.2}, Case{2, 2, 10}, Case{4, 1, 28}}) {
        SCOPED_TRACE(::testing::Message() << "divisor " << k.divisor << ", ratio " << k.ratio);
        const QPen pen = wallpaperdrawing::strokePen(QColor(200, 120, 255, 41), k.width);
        const QImage direct = draw(k.ratio, pen, 1);
        const QImage layered = draw(k.ratio, pen, k.divisor);
        EXPECT_NEAR(alphaSum(layered) / alphaSum(direct), 1, 0.06);
        // Along the glow (its two ends are softened over a few pixels by the scaling).
        for (double along = 0.125; along < 1; along += 0.125) {
            const QPointF p = curve.pointAtPercent(along) * k.ratio;
            EXPECT_NEAR(alphaAt(layered, p.x(), p.y()), alphaAt(direct, p.x(), p.y()), 5) << along;
        }
        EXPECT_EQ(alphaAt(layered, 240 * k.ratio, 262 * k.ratio), 0);
    }

    // Every use of a layer starts empty, also after one that was never laid onto a canvas.
    {
        QImage scratch(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&scratch);
        wallpaperdrawing::ReducedLayer abandoned(painter, w, h, 2);
        abandoned.stroke(curve, wallpaperdrawing::strokePen(Qt::white, 10));
    }
    QPainterPath corner;
    corner.moveTo(10, 250);
    corner.lineTo(30, 250);
    QImage later(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    later.fill(Qt::transparent);
    {
        QPainter painter(&later);
        wallpaperdrawing::ReducedLayer layer(painter, w, h, 2);
        layer.stroke(corner, wallpaperdrawing::strokePen(Qt::white, 10));
        layer.drawOnto(painter);
    }
    EXPECT_GT(alphaAt(later, 20, 250), 200);
    EXPECT_EQ(alphaAt(later, 440, 120), 0);
    EXPECT_EQ(alphaAt(later, 40, 60), 0);
}

TEST(AnimatedWallpaperRenderer, ThinLinesAreDrawnStraightIntoTheImageAsThePainterStrokesThem)
{
    // A screen-wide wave (the aurora's and the silk's lines, and the aurora's widest glow at a quarter of
    // the resolution), a trail that crosses itself and turns back (the tracers' glow, at half resolution,
    // and their trail), and two subpaths with a point on its own. Lines over a pixel wide are drawn by distance, whose
    // edges' pixels differ a little from the painter's (area against distance); lines of a pixel or less as the
    // painter's thin-line drawer draws them, whose joins and ends differ a little. The sum of the lines does not.
    QPainterPath wave;
    wave.moveTo(-40, 300);
    for (int j = 1; j <= 18; ++j) {
        wave.lineTo(480 * j / 18.0, 300 + 150 * std::sin(0.63 * j));
    }
    const QPainterPath trail = [] {
        QPainterPath path;
        path.addPolygon(QPolygonF({{100, 100}, {300, 180}, {180, 60}, {200, 240}, {200.4, 240.2}}));
        return path;
    }();
    QPainterPath pieces;
    pieces.moveTo(20, 400);
    pieces.lineTo(460, 420);
    pieces.moveTo(50, 50);
    pieces.moveTo(240, 350);
    pieces.lineTo(240, 460);
    struct Case {
        const char* name;
        const QPainterPath& path;
        double width;
        double scale;
    };
    for (const Case& k : {Case{"wave", wave, 1.2, 1}, Case{"wave", wave, 1.15, 1}, Case{"trail", trail, 4.2, 0.5},
             Case{"pieces", pieces, 10, 0.5}, Case{"wave", wave, 86, 0.25}, Case{"wave", wave, 1, 1},
             Case{"trail", trail, 0.82, 1}, Case{"pieces", pieces, 1.1, 0.5}}) {
        SCOPED_TRACE(::testing::Message() << k.name << " at " << k.width << " x " << k.scale);
        const QPen pen = wallpaperdrawing::strokePen(QColor(120, 160, 240, 102), k.width);
        const bool hairline = k.width * k.scale <= 1;
        // A clear canvas with a translucent strip over its top to draw on.
        const auto canvas = [] {
            QImage image(480, 480, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter(&image).fillRect(QRect(0, 0, 480, 200), QColor(40, 20, 10, 128));
            return image;
        };
        const auto draw = [&](bool byDistance) {
            QImage image = canvas();
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.scale(k.scale, k.scale);
            if (byDistance) {
                EXPECT_TRUE(hairline ? wallpaperdrawing::strokeHairline(painter, k.path, pen)
                                     : wallpaperdrawing::strokeByDistance(painter, k.path, pen));
            } else {
                painter.strokePath(k.path, pen);
            }
            return image;
        };
        const QImage painted = draw(false);
        const QImage drawn = draw(true);
        // The same polyline given by its points to the image's own drawers.
        if (k.scale == 1 && &k.path != &pieces) {
            std::vector<QPointF> points;
            for (int i = 0; i < k.path.elementCount(); ++i) {
                points.emplace_back(k.path.elementAt(i).x, k.path.elementAt(i).y);
            }
            QImage direct = canvas();
            const int count = int(points.size());
            const QRgb colour = pen.color().rgba();
            EXPECT_TRUE(hairline ? wallpaperdrawing::strokeHairline(direct, points.data(), count, k.width, colour)
                                 : wallpaperdrawing::strokeByDistance(direct, points.data(), count, k.width, colour));
            EXPECT_EQ(direct, drawn);
        }
        double paintedSum = 0;
        double drawnSum = 0;
        int largest = 0;
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 480; ++x) {
                const QRgb a = painted.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                paintedSum += qBlue(a);
                drawnSum += qBlue(b);
                largest = std::max(largest, std::abs(qBlue(a) - qBlue(b)));
            }
        }
        EXPECT_NEAR(drawnSum / paintedSum, 1, 0.01);
        // The painter's outline of a wide line's round joins lies up to half a pixel outside the points
        // within half its width of the line.
        EXPECT_LE(largest, k.width * k.scale > 8 ? 50 : 40);
        // Where the trail crosses itself a wide line is drawn once, not twice over.
        if (&k.path == &trail && !hairline) {
            const QPoint crossing = (QPointF(188.37, 135.35) * k.scale).toPoint();
            EXPECT_NEAR(qBlue(drawn.pixel(crossing)), qBlue(painted.pixel(crossing)), 4);
        }
    }
    // Curves, lines of the other drawer's widths, points far off the canvas and turned painters are left
    // to the painter.
    {
        QPainterPath curve;
        curve.moveTo(10, 10);
        curve.cubicTo(300, 40, 20, 300, 280, 250);
        QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        wallpaperdrawing::stroke(painter, curve, wallpaperdrawing::strokePen(QColor(250, 200, 120, 160), 3));
        painter.end();
        EXPECT_GT(paintedPixels(image), 500);
    }
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath curve;
    curve.moveTo(10, 10);
    curve.quadTo(50, 90, 90, 10);
    EXPECT_FALSE(wallpaperdrawing::strokeByDistance(painter, curve, wallpaperdrawing::strokePen(Qt::white, 2)));
    EXPECT_FALSE(wallpaperdrawing::strokeHairline(painter, curve, wallpaperdrawing::strokePen(Qt::white, 0.8)));
    EXPECT_FALSE(wallpaperdrawing::strokeByDistance(painter, trail, wallpaperdrawing::strokePen(Qt::white, 0.82)));
    EXPECT_FALSE(wallpaperdrawing::strokeHairline(painter, trail, wallpaperdrawing::strokePen(Qt::white, 1.2)));
    QPainterPath far;
    far.moveTo(10, 10);
    far.lineTo(1e9, 50);
    EXPECT_FALSE(wallpaperdrawing::strokeByDistance(painter, far, wallpaperdrawing::strokePen(Qt::white, 2)));
    EXPECT_FALSE(wallpaperdrawing::strokeHairline(painter, far, wallpaperdrawing::strokePen(Qt::white, 1)));
    const QPointF farPoints[] = {{10, 10}, {1e9, 50}};
    EXPECT_FALSE(wallpaperdrawing::strokeByDistance(image, farPoints, 2, 2, 0xffffffffU));
    EXPECT_FALSE(wallpaperdrawing::strokeHairline(image, farPoints, 2, 1, 0xffffffffU));
    EXPECT_FALSE(wallpaperdrawing::strokeHairline(image, farPoints, 1, 2, 0xffffffffU));
    EXPECT_FALSE(wallpaperdrawing::fillDisc(image, QPointF(50, 50), 5, 0xffffffffU));
    painter.rotate(10);
    EXPECT_FALSE(wallpaperdrawing::strokeByDistance(painter, trail, wallpaperdrawing::strokePen(Qt::white, 2)));
    EXPECT_FALSE(wallpaperdrawing::strokeHairline(painter, trail, wallpaperdrawing::strokePen(Qt::white, 1)));
    painter.end();
    EXPECT_EQ(image, [] {
        QImage empty(100, 100, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        return empty;
    }());
}

TEST(AnimatedWallpaperRenderer, DiscsAreFilledStraightIntoTheImageOnceWhereTheyOverlap)
{
    // The audio focus fractal's halos and dots: discs of several sizes, some overlapping, one far in
    // the painter's scale.
    std::vector<QPointF> centres;
    std::vector<double> radii;
    for (int i = 0; i < 40; ++i) {
        centres.emplace_back(30 + 11.3 * i, 100 + 37 * std::sin(0.7 * i));
        radii.push_back(0.6 + 0.17 * (i % 30));
    }
    centres.insert(centres.end(), {QPointF(400, 200), QPointF(405, 200)});
    radii.insert(radii.end(), {6, 6});
    const QColor colour(120, 160, 240, 60);
    const auto draw = [&](bool straight, double scale) {
        QImage image(960, 480, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(scale, scale);
        if (straight) {
            EXPECT_TRUE(wallpaperdrawing::fillDiscs(painter, centres, radii, colour));
        } else {
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            for (std::size_t i = 0; i < centres.size(); ++i) {
                path.addEllipse(centres[i], radii[i], radii[i]);
            }
            painter.fillPath(path, colour);
        }
        return image;
    };
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale);
        const QImage painted = draw(false, scale);
        const QImage drawn = draw(true, scale);
        double paintedSum = 0;
        double drawnSum = 0;
        int largest = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                paintedSum += qAlpha(painted.pixel(x, y));
                drawnSum += qAlpha(drawn.pixel(x, y));
                largest = std::max(largest, std::abs(qAlpha(painted.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
            }
        }
        EXPECT_NEAR(drawnSum / paintedSum, 1, 0.08);
        // Edge pixels differ (distance against area); where two discs overlap, the colour is laid once.
        EXPECT_LE(largest, 40);
        const QPointF overlap = QPointF(402.5, 200) * scale;
        EXPECT_EQ(alphaAt(drawn, overlap.x(), overlap.y()), 60);
    }
    // Discs of a pixel or less across are left to the painter.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    EXPECT_FALSE(wallpaperdrawing::fillDiscs(painter, {QPointF(50, 50), QPointF(20, 20)}, {3, 0.45}, colour));
    painter.end();
    EXPECT_EQ(paintedPixels(image), 0);
}

TEST(AnimatedWallpaperRenderer, ALayerScaledUpIsWhatThePaintersSmoothScalingDraws)
{
    // A layer with soft strokes, hard edges and empty parts, laid onto a half-covered canvas: part of it
    // at an offset, and onto a canvas that ends inside the layer's last pixels.
    QImage layer(121, 71, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(250, 90, 30, 140), 3.5));
        painter.drawLine(QPointF(3, 5), QPointF(118, 66));
        painter.fillRect(QRect(80, 8, 30, 20), QColor(20, 200, 120, 255));
        painter.fillRect(QRect(0, 50, 12, 21), QColor(0, 0, 90, 90));
    }
    QImage canvas(240, 140, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter(&canvas).fillRect(QRect(0, 0, 240, 70), QColor(60, 60, 200, 128));
    struct Case {
        int factor;
        QRect from;
        int canvasWidth;
    };
    for (const Case& k : {Case{2, QRect(0, 0, 121, 70), 240}, Case{2, QRect(20, 10, 80, 50), 239},
             Case{4, QRect(0, 0, 60, 35), 240}, Case{4, QRect(7, 3, 53, 31), 237}}) {
        SCOPED_TRACE(::testing::Message() << "factor " << k.factor << ", width " << k.canvasWidth);
        QImage painted = canvas.copy(0, 0, k.canvasWidth, canvas.height());
        QImage laid = painted.copy();
        {
            QPainter painter(&painted);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(
                QRectF(QPointF(k.from.topLeft() * k.factor), QSizeF(k.from.size() * k.factor)), layer, QRectF(k.from));
        }
        ASSERT_TRUE(wallpaperdrawing::layScaledUp(laid, layer, k.from, k.factor));
        int largest = 0;
        for (int y = 0; y < laid.height(); ++y) {
            const auto* a = painted.constScanLine(y);
            const auto* b = laid.constScanLine(y);
            for (int x = 0; x < laid.width() * 4; ++x) {
                largest = std::max(largest, std::abs(int(a[x]) - int(b[x])));
            }
        }
        EXPECT_LE(largest, 3);
        EXPECT_NE(laid, canvas.copy(0, 0, k.canvasWidth, canvas.height()));
    }
    // Other sizes and formats are left to the painter.
    QImage opaque(240, 140, QImage::Format_RGB32);
    EXPECT_FALSE(wallpaperdrawing::layScaledUp(opaque, layer, QRect(0, 0, 10, 10), 2));
    EXPECT_FALSE(wallpaperdrawing::layScaledUp(canvas, layer, QRect(0, 0, 10, 10), 3));
    EXPECT_FALSE(wallpaperdrawing::layScaledUp(canvas, layer, QRect(100, 0, 30, 10), 2));
}

TEST(AnimatedWallpaperRenderer, TracersFollowTheFieldFourAtATimeToTheSamePoints)
{
    namespace D = wallpaperdrawing;
    // The sine and cosine against the library's, in every octant, with both signs and at the angles the
    // field reaches; beyond 2^26 they are the library's own.
    for (const double x : {0.0, -0.0, 1e-9, 0.5, -std::numbers::pi / 4, std::numbers::pi / 2, 2.0, 3.0, -3.0, 4.5, 5.6,
             10.0, 123.456, -2049.3, 100000.1, 3e7, 1e9, -1e12}) {
        double sine = 0;
        double cosine = 0;
        D::sinCos(x, sine, cosine);
        EXPECT_NEAR(sine, std::sin(x), 1e-15) << x;
        EXPECT_NEAR(cosine, std::cos(x), 1e-15) << x;
        EXPECT_EQ(std::signbit(sine), std::signbit(std::sin(x))) << x;
    }
    // Eleven tracers (two fours and three alone) of one field strength, their phases, vortices and starts
    // apart, one of them starting on the vortex's centre and one at a corner.
    constexpr int count = 11;
    const double f = (0.68 * 1.3 + 1.45) * std::numbers::pi;
    std::vector<D::TracerField> fields;
    std::vector<double> steps;
    std::vector<double> xs;
    std::vector<double> ys;
    for (int i = 0; i < count; ++i) {
        const double phase = 0.34 * 4321.5 + 0.08 * i * 0.61803398875 - (i == 5 ? 3000 : 0);
        fields.push_back({f, 0.68, 0.73 * phase, 0.51 * phase, std::sin(0.37 * phase) * 0.24 + 0.5,
            std::cos(0.29 * phase) * 0.22 + 0.5});
        steps.push_back(0.019 + 0.0007 * i);
        xs.push_back(i == 3 ? fields.back().c : i == 7 ? 0.0 : 0.04 + 0.085 * i);
        ys.push_back(i == 3 ? fields.back().d : i == 7 ? 1.0 : 0.96 - 0.08 * i);
    }
    std::vector<QPointF> together(count * D::tracerPoints);
    std::vector<QPointF> alone(count * D::tracerPoints);
    D::traceStreamlines(fields.data(), steps.data(), xs.data(), ys.data(), count, w, h, together.data());
    D::traceStreamlines(fields.data(), steps.data(), xs.data(), ys.data(), count, w, h, alone.data(), false);
    for (int i = 0; i < count; ++i) {
        // The streamline by the field's formula with the library's sine and cosine.
        const D::TracerField& field = fields[std::size_t(i)];
        double x = xs[std::size_t(i)];
        double y = ys[std::size_t(i)];
        for (int s = 0; s < D::tracerPoints; ++s) {
            if (s > 0) {
                const double dx = x - field.c;
                const double dy = y - field.d;
                const double K = 1 / (dx * dx + dy * dy + 0.055);
                const double vx = f * std::cos(f * y - field.a1) * std::sin(field.a2 + f * x) - 0.72 * 0.68 * K * dy;
                const double vy = -f * std::sin(f * y - field.a1) * std::cos(field.a2 + f * x) + 0.72 * 0.68 * K * dx;
                const double length = std::max(std::hypot(vx, vy), 0.001);
                x += steps[std::size_t(i)] * vx / length;
                y += steps[std::size_t(i)] * vy / length;
                x = x < 0 ? std::min(-x, 1.0) : x > 1 ? std::max(2 - x, 0.0) : x;
                y = y < 0 ? std::min(-y, 1.0) : y > 1 ? std::max(2 - y, 0.0) : y;
            }
            const std::size_t at = std::size_t(i * D::tracerPoints + s);
            // Exactly the same figures (a point's own comparison allows for a little).
            EXPECT_EQ(together[at].x(), alone[at].x()) << "tracer " << i << " point " << s;
            EXPECT_EQ(together[at].y(), alone[at].y()) << "tracer " << i << " point " << s;
            EXPECT_NEAR(together[at].x(), x * w, 1e-6) << "tracer " << i << " point " << s;
            EXPECT_NEAR(together[at].y(), y * h, 1e-6) << "tracer " << i << " point " << s;
            EXPECT_TRUE(
                together[at].x() >= 0 && together[at].x() <= w && together[at].y() >= 0 && together[at].y() <= h);
        }
    }
}

TEST(AnimatedWallpaperRenderer, FramesAreDrawnOnAThreadOfThePaintersPoolOrHereWhenNoneIsFree)
{
    // On one of the pool's threads the painter does not hand its blends to the pool.
    QThreadPool* pool = QThreadPool::globalInstance();
    const QThread* drawnOn = nullptr;
    const QThread* nestedOn = nullptr;
    R::drawUnsplit([&] {
        drawnOn = QThread::currentThread();
        R::drawUnsplit([&] { nestedOn = QThread::currentThread(); });
    });
    EXPECT_NE(drawnOn, QThread::currentThread());
    EXPECT_TRUE(pool->contains(drawnOn));
    EXPECT_EQ(nestedOn, drawnOn) << "a call from the pool draws where it is";

    // Every thread of the pool busy: the frame is drawn here at once, not after the busy work.
    // The thread that drew above counts as busy until its task has returned: wait for it first.
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore release;
    ASSERT_TRUE(pool->tryStart([&] {
        started.release();
        release.acquire();
    }));
    started.acquire();
    R::drawUnsplit([&] { drawnOn = QThread::currentThread(); });
    EXPECT_EQ(drawnOn, QThread::currentThread());
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
}

TEST(AnimatedWallpaperRenderer, AFrameDrawnIntoAnImageSetsEveryPixelToTheBackgroundFirst)
{
    // Whatever the image held before, drawn straight into the pixels or through the painter (a ratio of 2).
    Configuration tracers = configured(A::fluidTracers);
    tracers.tracerCount = 180;
    tracers.tracerTrailLength = 1;
    Configuration none = configured(A::fluidTracers);
    none.tracerCount = 0;
    for (const Configuration& c : {tracers, none, configured(A::auroraVeil)}) {
        for (const double ratio : {1.0, 2.0}) {
            for (const QRgb background : {QRgb(0), QRgb(0xff000000)}) {
                SCOPED_TRACE(::testing::Message() << rawValue(c.animation) << " x" << c.tracerCount << " at ratio "
                                                  << ratio << " on " << std::hex << background);
                const QSize pixels = (QSizeF(w, h) * ratio).toSize();
                QImage expected(pixels, QImage::Format_ARGB32_Premultiplied);
                expected.setDevicePixelRatio(ratio);
                expected.fill(background);
                {
                    QPainter painter(&expected);
                    R::drawWallpaperFrame(painter, c, defaultTerrain(), AudioFocusFractalPoint::fractalPoints(), {}, {},
                        QSizeF(w, h), 812345.0);
                }
                QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
                drawn.setDevicePixelRatio(ratio);
                drawn.fill(0x80402010U);
                R::drawWallpaperFrameInto(drawn, background, c, defaultTerrain(),
                    AudioFocusFractalPoint::fractalPoints(), {}, {}, QSizeF(w, h), 812345.0);
                EXPECT_EQ(drawn, expected);
            }
        }
    }
}

TEST(AnimatedWallpaperRenderer, EveryAnimationIsDeterministicAndRepeatsHourly)
{
    for (const A animation : allDesktopWallpaperAnimations) {
        if (animation == A::aiGenerated) {
            continue;
        }
        SCOPED_TRACE(std::string(rawValue(animation)));
        const Configuration c = configured(animation);
        const QImage still = frame(c, std::nullopt);
        EXPECT_GT(paintedPixels(still), 500);
        EXPECT_EQ(still, frame(c, std::nullopt));
        EXPECT_EQ(still, frame(c, 0.0)); // date 0 is time 0 as well
        EXPECT_EQ(frame(c, 812345.25), frame(c, 812345.25 + 3600));
        EXPECT_NE(frame(c, 812345.25), frame(c, 812345.25 + 40));
    }
    // The assistant's animation without a scene draws nothing.
    Configuration bare;
    bare.animation = A::aiGenerated;
    EXPECT_EQ(paintedPixels(frame(bare, 100.0)), 0);
}

TEST(AnimatedWallpaperRenderer, FlowAnimationsDrawWhereTheirFormulasPlaceThem)
{
    // Glass orbits at time 0: orb 0 centred at (w/2, h x 0.88), orb 1 at its own place.
    {
        const QImage image = frame(configured(A::glassOrbits), std::nullopt);
        EXPECT_GT(alphaAt(image, w / 2, h * (0.38 + 0.5)), 0);
        const double x1 = w * (std::sin(1.91) * 0.39 + 0.5);
        const double y1 = h * (std::cos(1.91 * 0.73) * 0.38 + 0.5);
        EXPECT_GT(alphaAt(image, x1, y1), 0);
        EXPECT_EQ(alphaAt(image, 2, 2), 0);
    }
    // Aurora veil at time 0: band 0 runs through its 9th point.
    {
        Configuration c = configured(A::auroraVeil);
        const QImage image = frame(c, std::nullopt);
        const double amp = h * (c.auroraSpread * 0.12 + 0.05);
        const double y9 = h * 0.15 + amp * (std::sin(0.63 * 9) + 0.45 * std::sin(0.21 * 9));
        EXPECT_GT(alphaAt(image, w / 2, y9), 40);
    }
    // Fluid silk: every stream starts at its hashed point.
    {
        const QImage image = frame(configured(A::fluidSilk), std::nullopt);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(
                alphaAt(image, w * (R::indexHash(i, 37035) * 0.84 + 0.08), h * (R::indexHash(i, 135795) * 0.84 + 0.08)),
                0)
                << i;
        }
    }
    // Mesh gradient: a wash over the whole canvas, strongest in the corners, and spot 0's centre lit.
    {
        const QImage image = frame(configured(A::meshGradient), std::nullopt);
        EXPECT_GT(alphaAt(image, 0, 0), 0);
        EXPECT_GT(alphaAt(image, w - 1, h - 1), 0);
        const double A0 = 0.32 + 0.5;
        const double E0 = std::cos(9 * 0.5);
        const double cx = w * (0.5 + 0.72 * std::sin(11 * A0) * 0.075);
        const double cy = h * (A0 + 0.72 * E0 * 0.075);
        EXPECT_GT(alphaAt(image, cx, cy), alphaAt(image, 0, 0));
    }
    // Fluid tracers: drawn straight into the frame, what the painter draws (to a little at the edges: its
    // heads are ellipses, the direct drawers' heads and glows are covered by distance), every row once (the
    // glows are covered a few rows at a time).
    {
        Configuration c = configured(A::fluidTracers);
        c.tracerCount = 180;
        c.tracerTrailLength = 1;
        const QSize size(480, 300);
        const QImage direct = frame(c, 5000.0, {}, {}, size);
        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            painter.setClipRect(painted.rect()); // a painter that clips does not draw straight into pixels
            R::drawWallpaperFrame(
                painter, c, defaultTerrain(), AudioFocusFractalPoint::fractalPoints(), {}, {}, QSizeF(size), 5000.0);
        }
        double directSum = 0;
        double paintedSum = 0;
        for (int y = 0; y < size.height(); ++y) {
            double directRow = 0;
            double paintedRow = 0;
            for (int x = 0; x < size.width(); ++x) {
                directRow += qAlpha(direct.pixel(x, y));
                paintedRow += qAlpha(painted.pixel(x, y));
            }
            directSum += directRow;
            paintedSum += paintedRow;
            EXPECT_NEAR(directRow, paintedRow, paintedRow * 0.1 + 200) << "row " << y;
        }
        EXPECT_NEAR(directSum / paintedSum, 1, 0.03);
    }
    // Fluid tracers: a denser, longer-trailed field paints more.
    {
        Configuration sparse = configured(A::fluidTracers);
        sparse.tracerCount = 32;
        sparse.tracerTrailLength = 0.1;
        Configuration dense = sparse;
        dense.tracerCount = 180;
        dense.tracerTrailLength = 1;
        EXPECT_LT(paintedPixels(frame(sparse, 5000.0)), paintedPixels(frame(dense, 5000.0)));
    }
}

TEST(FractalTerrain, HeightMapSeedsSpanAndSampling)
{
    const FractalTerrainHeightMap one(1, 0.55);
    Configuration zero;
    zero.terrainSeed = 0;
    EXPECT_EQ(zero.normalized().terrainSeed, 1);
    EXPECT_EQ(FractalTerrainHeightMap(0, 0.55).values, one.values);
    ASSERT_EQ(one.values.size(), 1089U);
    const auto [lo, hi] = std::minmax_element(one.values.begin(), one.values.end());
    EXPECT_DOUBLE_EQ(*lo, -1);
    EXPECT_DOUBLE_EQ(*hi, 1);
    EXPECT_DOUBLE_EQ(one.sample(0, 0), one.values[0]);
    EXPECT_DOUBLE_EQ(one.sample(1, 1), one.values[1088]);
    EXPECT_DOUBLE_EQ(one.sample(-3, 7), one.values[1056]); // clamped: left edge, bottom row
    EXPECT_DOUBLE_EQ(one.sample(0.5 / 32, 0), (one.values[0] + one.values[1]) / 2);

    // Rougher with smoothness 0: neighbouring values differ more on average.
    const auto roughness = [](const FractalTerrainHeightMap& map) {
        double sum = 0;
        for (int r = 0; r < 33; ++r) {
            for (int c = 0; c < 32; ++c) {
                sum += std::abs(map.values[std::size_t(r * 33 + c + 1)] - map.values[std::size_t(r * 33 + c)]);
            }
        }
        return sum;
    };
    EXPECT_GT(roughness(FractalTerrainHeightMap(7319, 0)), roughness(FractalTerrainHeightMap(7319, 1)));
}

TEST(FractalTerrain, RippleTiming)
{
    EXPECT_TRUE(R::moduleRippleParameters(-0.1).none);
    EXPECT_TRUE(R::moduleRippleParameters(2.4).none);
    EXPECT_TRUE(R::moduleRippleParameters(std::nan("")).none);
    const WallpaperModuleRipple start = R::moduleRippleParameters(0);
    EXPECT_FALSE(start.none);
    EXPECT_DOUBLE_EQ(start.amplitude, 0); // fades in
    EXPECT_DOUBLE_EQ(start.sharpness, 10);
    const WallpaperModuleRipple mid = R::moduleRippleParameters(1.2);
    EXPECT_DOUBLE_EQ(mid.radiusSquared, 0.81);
    EXPECT_DOUBLE_EQ(mid.amplitude, 0.25 * 0.24);

    const double inf = -std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        R::FrameDate now;
        double started;
        double last;
        std::int64_t uses;
        bool drawn;
    };
    const Case cases[] = {
        {"never started", 100.0, inf, inf, 0, false},
        {"still frame", std::nullopt, 99, 99, 1, false},
        {"1 s after, done", 101.0, 100, 100, 0, true},
        {"2.5 s after, done", 102.5, 100, 100, 0, false},
        {"2.5 s after, still in use", 102.5, 100, 100, 1, true},
        {"last activity in the second cycle", 104.0, 100, 102.6, 0, true},
        {"after the second cycle", 104.9, 100, 102.6, 0, false},
        {"start in the future", 99.0, 100, 100, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!R::moduleRipple(c.now, c.started, c.last, c.uses).none, c.drawn);
    }
    EXPECT_EQ(R::moduleRipple(102.5, 100, 100, 1), R::moduleRippleParameters(std::fmod(2.5, 2.4)));
}

TEST(FractalTerrain, ProjectionAndDrawing)
{
    Configuration c = configured(A::fractalTerrain);
    c.terrainDetail = 10;
    const auto points = R::projectTerrain(c, defaultTerrain(), {}, 0, w, h);
    ASSERT_EQ(points.size(), 121U);
    // At time 0 the centre column stands at x = w/2; the centre point at y 0.53h minus its relief.
    const auto& centre = points[5 * 11 + 5];
    EXPECT_DOUBLE_EQ(centre.x, w / 2);
    EXPECT_DOUBLE_EQ(centre.depth, 0);
    EXPECT_NEAR(centre.y, 0.53 * h - 0.46 * c.terrainElevation * h * 0.285 * defaultTerrain().sample(0.5, 0.5), 1e-9);
    const QImage image = frame(c, std::nullopt);
    EXPECT_GT(alphaAt(image, centre.x, centre.y), 0);
    EXPECT_EQ(alphaAt(image, 3, 3), 0);

    // A ripple lifts the points on its ring and leaves the far corners alone.
    const WallpaperModuleRipple ripple = R::moduleRippleParameters(1.2);
    const auto rippled = R::projectTerrain(c, defaultTerrain(), ripple, 0, w, h);
    double moved = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        moved = std::max(moved, std::abs(rippled[i].elevation - points[i].elevation));
    }
    EXPECT_GT(moved, 0.01);
    EXPECT_DOUBLE_EQ(rippled[0].elevation, points[0].elevation);
    EXPECT_NE(frame(c, std::nullopt, {}, ripple), image);
}

TEST(FractalBloom, TheBudgetDecidesHowMuchOfTheTreeIsDrawn)
{
    Configuration c = configured(A::fractalBloom);
    c.fractalDepth = 3;
    c.fractalSymmetry = 1;
    const auto segments = [&](double t) {
        const QPainterPath path = R::fractalBloomPath(c, t, w, h);
        std::vector<double> lengths;
        for (int i = 0; i + 1 < path.elementCount(); i += 2) {
            lengths.push_back(std::hypot(
                path.elementAt(i + 1).x - path.elementAt(i).x, path.elementAt(i + 1).y - path.elementAt(i).y));
        }
        return lengths;
    };
    // At the bottom of the swing (sin(0.42t) = -1) the budget is 22 % of 7 segments: one full, one 54 %.
    const double bottom = 3 * std::numbers::pi / 2 / 0.42;
    const auto small = segments(bottom);
    ASSERT_EQ(small.size(), 2U);
    EXPECT_NEAR(small[1] / small[0], 0.71 * 0.54, 1e-3);
    // At the top all 7; the first goes straight up from the centre (its angle is 0.025t - pi/2).
    const double top = std::numbers::pi / 2 / 0.42;
    EXPECT_EQ(segments(top).size(), 7U);
    c.fractalDepth = 8;
    c.fractalSymmetry = 6;
    EXPECT_EQ(segments(top).size(), 6U * 255U);
}

TEST(AudioFocusFractal, PointsAndTheAudioResponse)
{
    const auto& points = AudioFocusFractalPoint::fractalPoints();
    ASSERT_EQ(points.size(), 720U);
    EXPECT_DOUBLE_EQ(points[0].order, 0);
    EXPECT_DOUBLE_EQ(points[719].order, 719.0 / 720);
    for (const auto& p : points) {
        // Inside the triangle (-1, 0.88), (1, 0.88), (0, -1).
        EXPECT_LE(p.y, 0.88 + 1e-12);
        EXPECT_GE(p.y, -1 - 1e-12);
        EXPECT_LE(std::abs(p.x), (p.y + 1) / 1.88 + 1e-12);
    }
    Configuration c = configured(A::audioFocusFractal);
    const std::vector<double> loud(28, 1.0);
    EXPECT_NE(frame(c, 500.0), frame(c, 500.0, loud));
    c.focusAudioResponse = 0;
    EXPECT_EQ(frame(c, 500.0), frame(c, 500.0, loud));
    // Fewer points paint less.
    c.focusPointCount = 180;
    Configuration all = c;
    all.focusPointCount = 720;
    EXPECT_LT(paintedPixels(frame(c, 500.0)), paintedPixels(frame(all, 500.0)));
}

TEST(AnimatedWallpaperScreenshots, OneFrameOfEveryAnimation)
{
    const std::filesystem::path artifacts = std::filesystem::path(QUILLFEN_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(artifacts);
    for (const A animation : allDesktopWallpaperAnimations) {
        if (animation == A::aiGenerated) {
            continue;
        }
        Configuration c = configured(animation, 0.55);
        QImage shot(960, 540, QImage::Format_ARGB32_Premultiplied);
        shot.fill(QColor(24, 26, 32)); // a dark desktop picture underneath
        QPainter painter(&shot);
        std::vector<double> levels(28, 0.35);
        R::drawWallpaperFrame(painter, c, defaultTerrain(), AudioFocusFractalPoint::fractalPoints(), levels,
            R::moduleRippleParameters(0.9), QSizeF(960, 540), 812345.25);
        painter.end();
        const auto file = artifacts / ("animated-wallpaper-" + std::string(rawValue(animation)) + ".png");
        std::filesystem::remove(file);
        EXPECT_TRUE(shot.save(QString::fromStdString(file.string())));
        EXPECT_TRUE(std::filesystem::exists(file));
    }
}

} // namespace
} // namespace quillfen
