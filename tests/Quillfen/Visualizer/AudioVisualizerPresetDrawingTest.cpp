// Every preset drawn into a recording painter for silence, one band, every band full and a ramp, at the
// card's size and at the panel's: the number of fills and strokes and the coordinates that show the
// preset's geometry. Then the colour rule of the three colour modes.
#include "Quillfen/Visualizer/AudioVisualizerDrawing.h"
#include "Quillfen/Visualizer/AudioVisualizerRenderers.h"

#include "RecordingPainter.h"

#include <QImage>
#include <QLinearGradient>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

using namespace quillfen;
using quillfen::visualizertesting::PaintOperation;
using quillfen::visualizertesting::RecordingPaintDevice;

namespace {

// 2026-01-01 00:00 UTC, a whole multiple of 120 s since the reference date: every rotation starts over.
constexpr double startOfRotation = 788918400.0;
constexpr double pi = 3.14159265358979323846;

// The name is more than a label: several checks choose their expectations by comparing it with
// "silence", "one band", "all bands" or "ramp". Renaming an input therefore changes which
// expectations run.
struct Input {
    std::string name;
    std::vector<double> levels;
};

// The ramp divides by 27, not 28, so band 0 is exactly 0 and band 27 exactly 1. The single band of
// 0.8 exercises the formulas that divide by the band count less one.
std::vector<Input> inputs()
{
    std::vector<double> ramp(28);
    for (int i = 0; i < 28; ++i) {
        ramp[i] = i / 27.0;
    }
    return {{"silence", std::vector<double>(28, 0.0)}, {"one band", {0.8}}, {"all bands", std::vector<double>(28, 1.0)},
        {"ramp", ramp}};
}

// The size in points. The two sizes below lie on either side of the height of 90 at which
// wormhole, starfield and fractalTerrain change their detail, so both levels of detail get drawn.
struct Surface {
    double width;
    double height;
};
constexpr Surface card{310, 54};
constexpr Surface panel{600, 320};

// The ink's alpha is 178 of 255, about 0.698. That is the factor 0.7 in the alpha expectations
// below: a part drawn at opacity 0.92 is expected at 0.7 * 0.92 = 0.644.
AudioVisualizerColors grayscale()
{
    return {QColor(255, 255, 255, 178), AudioVisualizerColorMode::grayscale, QColor(61, 185, 220)};
}

// Draws one frame into a fresh recording device and returns what was painted. By default no beat
// has happened: the sequence is 0 and the last beat lies impossibly far in the past. The default
// time is the start of a rotation, which the cube's check relies on.
std::vector<PaintOperation> record(AudioVisualizerPreset preset, const std::vector<double>& levels, Surface surface,
    const AudioVisualizerColors& colors = grayscale(), double time = startOfRotation, int beats = 0,
    double lastBeat = -1e300)
{
    RecordingPaintDevice device(static_cast<int>(surface.width), static_cast<int>(surface.height));
    QPainter painter(&device);
    AudioVisualizerFrame frame;
    frame.width = surface.width;
    frame.height = surface.height;
    frame.signal = AudioVisualizerSignal(levels);
    // Presets that are not animated get time 0, as the canvas hands it to them.
    frame.time = isAnimated(preset) ? time : 0;
    frame.beatSequence = beats;
    frame.lastBeatTime = lastBeat;
    drawAudioVisualizerPreset(painter, preset, frame, colors);
    // Painting ends before the recorded operations are read.
    painter.end();
    return device.operations();
}

int fills(const std::vector<PaintOperation>& operations)
{
    return static_cast<int>(
        std::count_if(operations.begin(), operations.end(), [](const auto& o) { return o.isFill(); }));
}

// What each preset must show for one input on one surface.
using Check = std::function<void(const std::vector<PaintOperation>&, const Input&, Surface)>;

// The distance from one bar's left edge to the next: the gap plus the bar's width, each with its
// lower limit of 2. For 28 bands on 310 points the gap is 310 / 130 = 2.38 and the bar (310 - 27 *
// 2.38) / 28 = 8.77, so the step is 11.16.
double columnStep(double w, int n)
{
    const double gap = std::clamp(w / 130, 2.0, 5.0);
    return gap + std::max((w - gap * (n - 1)) / n, 2.0);
}

// Builds one check per preset. The expected numbers are worked out here from the input and the
// surface, so a change of a preset's proportions must be repeated here. A failed ASSERT leaves
// only the lambda it stands in; the calling test goes on with its next step.
std::map<AudioVisualizerPreset, Check> checks()
{
    using P = AudioVisualizerPreset;
    std::map<P, Check> table;
    table[P::columns] = [](const auto& ops, const Input& in, Surface s) {
        const int n = static_cast<int>(in.levels.size());
        // The count is asserted, not just expected, because the loop below indexes the operations
        // by band.
        ASSERT_EQ(static_cast<int>(ops.size()), n);
        EXPECT_EQ(fills(ops), n);
        for (int i = 0; i < n; ++i) {
            const QRectF bar = ops[i].bounds();
            EXPECT_NEAR(bar.bottom(), s.height, 1e-6); // standing on the bottom edge
            // A silent band keeps a bar 2 points high. On 54 points a full band reaches 54 * 0.94
            // = 50.76.
            EXPECT_NEAR(bar.height(), std::max(s.height * in.levels[i] * 0.94, 2.0), 1e-6);
            EXPECT_NEAR(bar.left(), columnStep(s.width, n) * i, 1e-6);
        }
        if (n == 1) {
            EXPECT_NEAR(ops[0].bounds().width(), s.width, 1e-6);
        }
    };
    table[P::mirror] = [](const auto& ops, const Input& in, Surface s) {
        const int n = static_cast<int>(in.levels.size());
        ASSERT_EQ(static_cast<int>(ops.size()), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(ops[i].bounds().center().y(), s.height / 2, 1e-6);
            // The bar grows equally up and down from the middle, and the lower limit of 2 applies
            // to each half. Silence thus gives 4 points in all, a full band 2 * 54 * 0.48 = 51.84.
            EXPECT_NEAR(ops[i].bounds().height(), 2 * std::max(s.height * in.levels[i] * 0.48, 2.0), 1e-6);
        }
    };
    table[P::equalizer] = [](const auto& ops, const Input& in, Surface s) {
        // 54 / 6 gives 9 segments, while 320 / 6 gives 53, which is held to 14.
        const int segments = std::clamp(static_cast<int>(s.height / 6), 5, 14);
        // One fill per band for its lit segments and one for its unlit ones, where it has any.
        int expected = 0;
        for (const double level : in.levels) {
            // Rounding up lights a segment as soon as the level enters it: 0.8 of 9 segments is
            // 7.2, so 8 are lit and 1 is not, which makes two fills. A silent band has only the
            // unlit fill, a full one only the lit fill.
            const int lit = static_cast<int>(std::ceil(level * segments));
            expected += (lit > 0 ? 1 : 0) + (lit < segments ? 1 : 0);
        }
        ASSERT_EQ(static_cast<int>(ops.size()), expected);
        for (const auto& op : ops) {
            EXPECT_TRUE(op.isFill());
            const double alpha = op.color().alphaF();
            // Just two opacities may occur, 0.92 for lit and 0.11 for unlit segments, each
            // multiplied by the ink's alpha.
            EXPECT_TRUE(std::abs(alpha - 0.7 * 0.92) < 0.01 || std::abs(alpha - 0.7 * 0.11) < 0.01) << alpha;
        }
        // Every segment is always drawn: each band's fills reach from the bottom edge to the top.
        EXPECT_NEAR(ops.back().bounds().top(), 0, 0.5);
        EXPECT_NEAR(ops.front().bounds().bottom(), s.height, 0.5);
    };
    table[P::dots] = [](const auto& ops, const Input& in, Surface s) {
        const int n = static_cast<int>(in.levels.size());
        ASSERT_EQ(static_cast<int>(ops.size()), n);
        // One band on 310 points would give a dot of 130, held to 8. With 28 bands it is 310 / 28
        // * 0.42 = 4.65.
        const double d = std::clamp(s.width / n * 0.42, 3.0, 8.0);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(ops[i].kind, PaintOperation::Kind::ellipse);
            // A single band sits at the left edge; dividing by n - 1 would divide by zero.
            const double p = n > 1 ? i / double(n - 1) : 0;
            EXPECT_NEAR(ops[i].bounds().left(), (s.width - d) * p, 1e-6);
            // A silent dot rests on the bottom edge and a full one stops one diameter below the
            // top. With a height of 54 and a diameter of 4.65 the top runs from 49.35 down to
            // 4.65.
            EXPECT_NEAR(ops[i].bounds().top(), (s.height - d) - (s.height - 2 * d) * in.levels[i], 1e-6);
            EXPECT_NEAR(ops[i].bounds().width(), d, 1e-6);
        }
    };
    table[P::twinMeter] = [](const auto& ops, const Input& in, Surface s) {
        ASSERT_EQ(ops.size(), 4U);
        const int n = static_cast<int>(in.levels.size());
        // The lower half of the bands feeds the first bar and the rest the second. A single band
        // belongs wholly to the first, so its second bar has no bands and counts as silent.
        const int half = n < 3 ? 1 : n / 2;
        double left = 0;
        double right = 0;
        for (int i = 0; i < n; ++i) {
            (i < half ? left : right) += in.levels[i];
        }
        left /= half;
        // The divisor is at least 1, so one band yields 0 / 1 and not 0 / 0. For the ramp the
        // means are 6.5 / 27 = 0.24 and 20.5 / 27 = 0.76.
        right /= std::max(n - half, 1);
        const double thickness = std::max(s.height * 0.18, 5.0);
        EXPECT_NEAR(ops[0].bounds().width(), s.width, 1e-6); // track
        // The bar is at least as long as it is thick, so silence still shows a piece of 9.72
        // points at a height of 54.
        EXPECT_NEAR(ops[1].bounds().width(), std::max(s.width * left, thickness), 1e-6);
        EXPECT_NEAR(ops[1].bounds().center().y(), 0.28 * s.height, 1e-6);
        EXPECT_NEAR(ops[3].bounds().width(), std::max(s.width * right, thickness), 1e-6);
        EXPECT_NEAR(ops[3].bounds().center().y(), 0.64 * s.height, 1e-6);
    };
    table[P::vuMeters] = [](const auto& ops, const Input& in, Surface s) {
        ASSERT_EQ(ops.size(), 8U); // per meter: scale, ticks, needle, pivot
        // The radius is limited by the height on the small surface, min(42.12, 57.29), and by the
        // width on the large one, min(249.6, 110.88), so the two sizes cover both limits.
        const double r = std::min(0.78 * s.height, 0.44 * 0.42 * s.width);
        const double left = in.name == "silence" ? 0 : 1; // full scale from about 0.69
        // Only the two ends of the scale are checked. For the other inputs the needle's position
        // is left open.
        if (in.name == "silence" || in.name == "all bands") {
            // The y axis points down, so angles between 180° and 360° lie above the pivot. Silence
            // gives 205°, up to the left, and full scale 335°, up to the right.
            const double angle = (205 + left * 130) * pi / 180;
            const QPointF tip(
                0.25 * s.width + 0.88 * r * std::cos(angle), 0.88 * s.height + 0.88 * r * std::sin(angle));
            const QRectF needle = ops[2].bounds();
            // The tip is the left end of the needle's bounds at silence and the right end at full
            // scale, hence the two alternatives.
            EXPECT_TRUE(std::abs(needle.left() - tip.x()) < 1e-6 || std::abs(needle.right() - tip.x()) < 1e-6);
            EXPECT_NEAR(needle.top(), tip.y(), 1e-6);
            EXPECT_EQ(ops[2].pen.capStyle(), Qt::RoundCap);
        }
        EXPECT_EQ(ops[3].kind, PaintOperation::Kind::ellipse);
        EXPECT_NEAR(ops[3].bounds().width(), 4.4, 1e-9);
        EXPECT_NEAR(ops[7].bounds().center().x(), 0.75 * s.width, 1e-9);
        // The scale arc spans 205° to 335° through the top.
        EXPECT_NEAR(ops[0].bounds().top(), 0.88 * s.height - r, 0.05);
        EXPECT_NEAR(ops[0].bounds().left(), 0.25 * s.width + r * std::cos(205 * pi / 180), 0.05);
    };
    table[P::levelMeter] = [](const auto& ops, const Input& in, Surface s) {
        // 310 / 13 gives 23 segments; 600 / 13 gives 46, held to 32. One more operation follows
        // them, the peak line.
        const int segments = std::clamp(static_cast<int>(s.width / 13), 12, 32);
        ASSERT_EQ(static_cast<int>(ops.size()), segments + 1);
        double peak = 0;
        for (const double level : in.levels) {
            peak = std::max(peak, level);
        }
        const QRectF line = ops.back().bounds();
        // The line marks the loudest band, not the mean, and is kept 1 point inside both edges. On
        // 310 points silence puts it at 1, a level of 0.8 at 248 and a full level at 309.
        EXPECT_NEAR(line.left(), std::min(std::max(s.width * peak, 1.0), s.width - 1), 1e-9);
        if (in.name == "silence" || in.name == "all bands") {
            // At both extremes the segments share one opacity: 0.1 when none is lit and 0.92 when
            // all are. Other inputs mix the two, so they are left out.
            const double alpha = 0.7 * (in.name == "silence" ? 0.1 : 0.92);
            for (int k = 0; k < segments; ++k) {
                EXPECT_NEAR(ops[k].color().alphaF(), alpha, 0.01);
            }
        }
    };
    table[P::wave] = [](const auto& ops, const Input& in, Surface s) {
        if (in.levels.size() == 1) {
            EXPECT_TRUE(ops.empty()); // a single point strokes nothing
            return;
        }
        ASSERT_EQ(ops.size(), 1U);
        EXPECT_TRUE(ops[0].isStroke());
        // Even bands swing up, odd bands down.
        double up = 0;
        double down = 0;
        for (std::size_t i = 0; i < in.levels.size(); ++i) {
            (i % 2 == 0 ? up : down) = std::max(i % 2 == 0 ? up : down, in.levels[i]);
        }
        // The two swings can differ. In the ramp the loudest even band is 26 / 27 and the loudest
        // odd band 1, so on 54 points the curve runs from 27 - 21.84 = 5.16 down to 27 + 22.68 =
        // 49.68.
        EXPECT_NEAR(ops[0].bounds().top(), s.height / 2 - 0.42 * s.height * up, 1e-6);
        EXPECT_NEAR(ops[0].bounds().bottom(), s.height / 2 + 0.42 * s.height * down, 1e-6);
    };
    table[P::oscilloscope] = [](const auto& ops, const Input& in, Surface s) {
        // One band is a single point of the trace, which strokes nothing.
        ASSERT_EQ(ops.size(), in.levels.size() == 1 ? 1U : 2U);
        // The first operation is the thin centre line, drawn even where the trace itself strokes
        // nothing.
        EXPECT_NEAR(ops[0].bounds().center().y(), s.height / 2, 1e-9);
        EXPECT_NEAR(ops[0].pen.widthF(), 0.7, 1e-9);
        if (in.levels.size() == 1) {
            return;
        }
        EXPECT_EQ(ops[1].pen.capStyle(), Qt::RoundCap);
        if (in.name == "silence") {
            EXPECT_NEAR(ops[1].bounds().height(), 0, 1e-9);
        } else if (in.name == "all bands") {
            // The smoothed trace stays within the sine's swing and comes near it.
            EXPECT_LE(ops[1].bounds().height(), 2 * 0.43 * s.height + 1e-9);
            // On 54 points the full swing is 46.44, so the trace must span between 39.47 and
            // 46.44. The lower limit catches a trace that smoothing has flattened.
            EXPECT_GT(ops[1].bounds().height(), 0.85 * 2 * 0.43 * s.height);
        }
    };
    table[P::spectrumCurve] = [](const auto& ops, const Input& in, Surface s) {
        const bool onePoint = in.levels.size() == 1; // its curve is a point: only the area
        ASSERT_EQ(ops.size(), onePoint ? 1U : 2U);
        EXPECT_TRUE(ops[0].isFill());
        EXPECT_TRUE(ops.back().isStroke() != onePoint);
        EXPECT_NEAR(ops[0].bounds().bottom(), s.height, 1e-9);
        // The curve stays at least 1 point above the bottom edge: on 54 points it starts at 53 for
        // silence and at 3.24 for a full first band.
        const double top = s.height - std::max(s.height * in.levels.front() * 0.94, 1.0);
        EXPECT_NEAR(ops[0].path.elementAt(0).y, top, 1e-9);
        if (onePoint) { // the triangle to the two bottom corners
            EXPECT_NEAR(ops[0].bounds().width(), s.width, 1e-9);
            EXPECT_NEAR(ops[0].bounds().top(), top, 1e-9);
        }
    };
    table[P::pulse] = [](const auto& ops, const Input& in, Surface s) {
        ASSERT_EQ(ops.size(), 1U);
        const QPainterPath& path = ops[0].path;
        // The trace has one point per band and one more at each end. With 28 bands that makes 30
        // points and 29 equal steps, so on 310 points the first band stands at 310 / 29 = 10.69.
        ASSERT_EQ(path.elementCount(), static_cast<int>(in.levels.size()) + 2);
        EXPECT_NEAR(path.elementAt(0).y, s.height / 2, 1e-9);
        EXPECT_NEAR(path.elementAt(path.elementCount() - 1).x, s.width, 1e-9);
        EXPECT_NEAR(path.elementAt(1).x, s.width / (in.levels.size() + 1), 1e-9);
        EXPECT_NEAR(path.elementAt(1).y, s.height / 2 - 0.44 * s.height * in.levels[0], 1e-9);
    };
    table[P::radialSpectrum] = [](const auto& ops, const Input& in, Surface s) {
        ASSERT_EQ(ops.size(), 2U);
        const double m = std::min(s.width, s.height);
        // Two spokes per band: 2n segments.
        EXPECT_EQ(ops[0].path.elementCount(), 4 * static_cast<int>(in.levels.size()));
        // A spoke starts on the ring and is at least 1.5 long. On 54 points it reaches 9.72 +
        // 15.12 = 24.84 from the centre for a full band and 11.22 for a silent one.
        const double reach = 0.18 * m + std::max(0.28 * m * in.levels[0], 1.5);
        // The ramp's first band is silent, so its spoke is not the highest and this formula would
        // not give the top.
        if (in.name != "ramp") { // equal spokes: the one straight up reaches highest
            EXPECT_NEAR(ops[0].bounds().top(), s.height / 2 - reach, 1e-6);
        }
        if (in.levels.size() == 1) { // straight up and straight down
            EXPECT_NEAR(ops[0].bounds().width(), 0, 1e-6);
            EXPECT_NEAR(ops[0].bounds().bottom(), s.height / 2 + reach, 1e-6);
        }
        EXPECT_NEAR(ops[1].bounds().width(), 2 * 0.18 * m, 1e-6); // the ring
    };
    table[P::halo] = [](const auto& ops, const Input& in, Surface) {
        // Glow, three rings, three ribbons, the spikes, a glint per loud band, the core twice.
        const std::map<std::string, std::size_t> expected{
            {"silence", 9}, {"one band", 11}, {"all bands", 38}, {"ramp", 26}};
        // Ten operations plus the glints: 10 + 28 = 38 for all bands and 10 + 1 = 11 for one; the
        // ramp has 16 bands loud enough for a glint. Silence comes to 9, one fewer than the ten.
        // An input with a name missing from this map makes at() throw.
        EXPECT_EQ(ops.size(), expected.at(in.name));
        EXPECT_TRUE(ops.back().isStroke());
        EXPECT_NEAR(ops.back().bounds().center().x(), ops.front().bounds().center().x(), 1e-6);
    };
    table[P::julia] = [](const auto& ops, const Input&, Surface s) {
        ASSERT_LE(ops.size(), 12U);
        ASSERT_GE(ops.size(), 2U);
        // 54 / 2.9 gives 18 rows, raised to 42, so a cell is 1.29 high; 320 / 2.9 gives 110, held
        // to 84, with cells 3.81 high.
        const int rows = std::clamp(static_cast<int>(s.height / 2.9), 42, 84);
        const double cellHeight = s.height / rows;
        // One fill per shade, of rows of cells, each cell 0.4 points larger than its share.
        for (const auto& op : ops) {
            ASSERT_TRUE(op.isFill());
            // The top of each shade must fall on a row boundary, so the quotient has to be a whole
            // number. Only the right and bottom sides carry the extra 0.4.
            EXPECT_NEAR(op.bounds().top() / cellHeight, std::round(op.bounds().top() / cellHeight), 1e-6);
            EXPECT_GE(op.bounds().left(), 0);
            EXPECT_LE(op.bounds().right(), s.width + 0.4 + 1e-9);
            EXPECT_LE(op.bounds().bottom(), s.height + 0.4 + 1e-9);
        }
    };
    // Makes a check for a solid drawn in a given number of operations. The count is captured by
    // value because the check outlives this call inside the table.
    const auto solid = [](std::size_t count) {
        return [count](const auto& ops, const Input&, Surface s) {
            ASSERT_EQ(ops.size(), count);
            // The solid's lines turn about the centre of the surface.
            EXPECT_NEAR(ops[0].bounds().center().x(), s.width / 2, 0.25 * std::min(s.width, s.height));
            EXPECT_NEAR(ops[0].bounds().center().y(), s.height / 2, 0.25 * std::min(s.width, s.height));
            EXPECT_TRUE(ops[0].isStroke());
        };
    };
    table[P::wireframe] = solid(2);
    table[P::sphere] = solid(2);
    table[P::crystal] = [solid](const auto& ops, const Input& in, Surface s) {
        solid(13)(ops, in, s);
        if (in.name == "silence") { // the smallest vertex dots
            // The limit of 1.2 applies at a height of 54, where 0.008 of the height is only 0.43;
            // at 320 the dots are 2.56 wide.
            EXPECT_NEAR(ops.back().bounds().width(), std::max(0.008 * s.height, 1.2), 1e-9);
        }
    };
    table[P::cube] = [](const auto& ops, const Input& in, Surface s) {
        ASSERT_EQ(ops.size(), 3U);
        if (in.name == "silence") {
            // No turn at the start of a rotation: the cubes face the camera, nearest face largest.
            const double scale = 0.31 * std::min(s.width, s.height);
            for (int k = 0; k < 3; ++k) {
                // The half edges are 0.47, 0.685 and 0.9, seen from a distance of 4, so the face
                // nearest the camera is enlarged by 4 / (4 - half). On 54 points the scale is
                // 16.74 and the largest cube measures 2 * 16.74 * 0.9 * 4 / 3.1 = 38.88.
                const double half = 0.47 + 0.43 * k / 2.0;
                EXPECT_NEAR(ops[k].bounds().width(), 2 * scale * half * 4 / (4 - half), 1e-6);
                EXPECT_NEAR(ops[k].bounds().center().x(), s.width / 2, 1e-6);
            }
        }
    };
    table[P::wormhole] = [](const auto& ops, const Input&, Surface s) {
        const std::size_t rings = s.height < 90 ? 12 : 18;
        ASSERT_EQ(ops.size(), rings + 2);
        EXPECT_EQ(ops.back().kind, PaintOperation::Kind::ellipse);
        EXPECT_NEAR(ops.back().bounds().center().x(), s.width / 2, 1e-9);
        // Far rings first: thin before thick.
        EXPECT_LT(ops.front().pen.widthF(), ops[rings - 1].pen.widthF());
        EXPECT_EQ(ops[0].path.elementCount(), s.height < 90 ? 19 : 29); // the ring's points, closed
    };
    table[P::starfield] = [](const auto& ops, const Input&, Surface s) {
        ASSERT_GE(ops.size(), 2U);
        ASSERT_LE(ops.size(), 5U); // no beat: the streaks and at most four depth bins
        // Each streak is a line of its own with two path elements, so the counts are 104 and 184.
        EXPECT_EQ(ops[0].path.elementCount(), 2 * (s.height < 90 ? 52 : 92));
    };
    table[P::fractalTerrain] = [](const auto& ops, const Input&, Surface s) {
        const int cells = s.height < 90 ? 12 : 18;
        // One polygon per cell and a single stroke for all grid lines: 145 operations for 12 cells
        // a side and 325 for 18.
        ASSERT_EQ(static_cast<int>(ops.size()), cells * cells + 1);
        for (int i = 0; i < cells * cells; ++i) {
            ASSERT_EQ(ops[i].kind, PaintOperation::Kind::polygon);
        }
        EXPECT_TRUE(ops.back().isStroke());
        EXPECT_EQ(ops.back().pen.joinStyle(), Qt::RoundJoin);
        // A grid of 12 cells has 13 lines in each direction with 13 points each, so 2 * 13 * 13 =
        // 338 elements.
        EXPECT_EQ(ops.back().path.elementCount(), 2 * (cells + 1) * (cells + 1));
    };
    return table;
}

} // namespace

// Runs the table of checks over every combination of preset, surface and input, and names the
// combination in the trace so that a failure can be placed.
TEST(AudioVisualizerPresetDrawing, EveryPresetForEachInputAtTheCardsAndThePanelsSize)
{
    const auto table = checks();
    // A preset added without a check fails here with a clear count; further down, at() would throw
    // for it.
    ASSERT_EQ(table.size(), allAudioVisualizerPresets().size());
    for (const AudioVisualizerPreset preset : allAudioVisualizerPresets()) {
        for (const Surface surface : {card, panel}) {
            for (const Input& input : inputs()) {
                SCOPED_TRACE(std::string(rawValue(preset)) + ", " + input.name + ", "
                    + std::to_string(static_cast<int>(surface.width)) + " x "
                    + std::to_string(static_cast<int>(surface.height)));
                const auto operations = record(preset, input.levels, surface);
                table.at(preset)(operations, input, surface);
                for (const auto& op : operations) {
                    ASSERT_TRUE(op.isFill() || op.isStroke()); // one fill or one stroke per call
                }
            }
        }
    }
}

TEST(AudioVisualizerPresetDrawing, EmptyLevelsDrawAsOneSilentBand)
{
    for (const AudioVisualizerPreset preset : allAudioVisualizerPresets()) {
        SCOPED_TRACE(std::string(rawValue(preset)));
        const auto empty = record(preset, {}, card);
        // The braces make a vector holding one level of 0, not a vector of length zero.
        const auto silent = record(preset, {0}, card);
        ASSERT_EQ(empty.size(), silent.size());
        for (std::size_t i = 0; i < empty.size(); ++i) {
            EXPECT_EQ(empty[i].path, silent[i].path);
        }
    }
}

TEST(AudioVisualizerPresetDrawing, StarFieldThrowsParticlesForOneAndAQuarterSecondsAfterABeat)
{
    const double now = startOfRotation + 7.3;
    const std::vector<double> levels(28, 0.4);
    // The beat time is recent but the sequence is 0, which stands for no beat so far, so no
    // particles are expected.
    const auto without = record(AudioVisualizerPreset::starfield, levels, card, grayscale(), now, 0, now - 0.5);
    const struct {
        Surface surface;
        double age;
        std::size_t particles;
    } cases[] = {{card, 0.5, 8}, {panel, 0.5, 15}, {card, 0, 8}, {card, 1.25, 0}, {card, -0.1, 0}};
    // The burst includes its first instant and excludes its end at 1.25 s, and a beat that lies in
    // the future throws nothing. Doubles near this time are about 1.2e-7 apart, and 0.5 and 1.25
    // are whole multiples of that step, so subtracting the beat time from now gives back exactly
    // 1.25 at the limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // The same frame with sequence 0, so that the difference in the number of operations is
        // the particles alone.
        const auto base = record(AudioVisualizerPreset::starfield, levels, c.surface, grayscale(), now, 0, now - c.age);
        const auto burst
            = record(AudioVisualizerPreset::starfield, levels, c.surface, grayscale(), now, 3, now - c.age);
        ASSERT_EQ(burst.size(), base.size() + c.particles);
        if (c.particles > 0) {
            // The particles fade over the burst: 0.86 at its start.
            const double opacity = 0.86 * (1 - c.age / 1.25);
            EXPECT_NEAR(burst.back().color().alphaF(), 0.7 * opacity, 0.01);
        }
    }
    // The same beat throws the same pattern; the next beat another.
    const auto first = record(AudioVisualizerPreset::starfield, levels, card, grayscale(), now, 3, now - 0.5);
    const auto again = record(AudioVisualizerPreset::starfield, levels, card, grayscale(), now, 3, now - 0.5);
    const auto next = record(AudioVisualizerPreset::starfield, levels, card, grayscale(), now, 4, now - 0.5);
    // Particles are drawn last, so the final operation is one of them. The time is the same in all
    // three frames, which leaves the sequence number as the only source of a different pattern.
    EXPECT_EQ(first.back().path, again.back().path);
    EXPECT_NE(first.back().path, next.back().path);
    EXPECT_EQ(without.size() + 8, first.size());
}

TEST(AudioVisualizerPresetDrawing, AnimatedPresetsMoveWithTimeAndStartOverEvery120Seconds)
{
    const std::vector<double> levels(28, 0.5);
    using P = AudioVisualizerPreset;
    for (const P preset : {P::halo, P::julia, P::wireframe, P::sphere, P::cube, P::crystal, P::wormhole, P::starfield,
             P::fractalTerrain}) {
        SCOPED_TRACE(std::string(rawValue(preset)));
        const auto start = record(preset, levels, card, grayscale(), startOfRotation + 1);
        const auto later = record(preset, levels, card, grayscale(), startOfRotation + 1.5);
        ASSERT_FALSE(start.empty());
        // A different number of operations already counts as movement. The loop runs only when the
        // counts are equal, so indexing both lists is in range, and it stops at the first path
        // that differs.
        bool moved = start.size() != later.size();
        for (std::size_t i = 0; !moved && i < start.size(); ++i) {
            moved = start[i].path != later[i].path;
        }
        EXPECT_TRUE(moved);
    }
    // The solids snap back to the same orientation every 120 s.
    for (const P preset : {P::wireframe, P::sphere, P::cube, P::crystal}) {
        const auto a = record(preset, levels, card, grayscale(), startOfRotation + 3);
        const auto b = record(preset, levels, card, grayscale(), startOfRotation + 123);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            // The bounds are compared after rounding to whole points, which absorbs tiny
            // differences in the computed angles.
            EXPECT_TRUE(a[i].bounds().toRect() == b[i].bounds().toRect()) << rawValue(preset);
        }
    }
}

TEST(AudioVisualizerColors, TheThreeModes)
{
    const QColor ink(255, 255, 255, 178);
    const QColor theme(61, 185, 220);
    const AudioVisualizerColors gray{ink, AudioVisualizerColorMode::grayscale, theme};
    const AudioVisualizerColors mono{ink, AudioVisualizerColorMode::monochrome, theme};
    const AudioVisualizerColors colors{ink, AudioVisualizerColorMode::colors, theme};

    EXPECT_EQ(gray.at(0.3, 0.5).rgb(), ink.rgb());
    // In grayscale the opacity multiplies the ink's own alpha: 0.698 * 0.5 = 0.349. The other two
    // modes, with their opaque colours, give the opacity itself.
    EXPECT_NEAR(gray.at(0.3, 0.5).alphaF(), 178 / 255.0 * 0.5, 0.005);
    EXPECT_EQ(mono.at(0.9, 1).rgb(), theme.rgb());
    EXPECT_NEAR(mono.at(0.9, 0.25).alphaF(), 0.25, 0.005);
    // The hue runs linearly from 0.02 to 0.74, so the middle is 0.02 + 0.72 * 0.5 = 0.38.
    // Positions outside 0 to 1 are held to the nearer end, and a position that is not a number
    // counts as 0.
    const struct {
        double position;
        double hue;
    } hues[] = {{0, 0.02}, {1, 0.74}, {0.5, 0.38}, {2, 0.74}, {-1, 0.02}, {std::nan(""), 0.02}};
    for (const auto& h : hues) {
        const QColor c = colors.at(h.position, 0.6);
        EXPECT_NEAR(c.hsvHueF(), h.hue, 0.002) << h.position;
        EXPECT_NEAR(c.hsvSaturationF(), 0.82, 0.005);
        EXPECT_NEAR(c.valueF(), 0.98, 0.005);
        EXPECT_NEAR(c.alphaF(), 0.6, 0.005);
    }
    EXPECT_EQ(colors.gradientColors(0, 1, 0.2, 1).size(), 6U);
    // A range without extent needs no gradient and yields a single colour.
    EXPECT_EQ(colors.gradientColors(0.5, 0.5, 0.2, 1).size(), 1U);

    // Bars take the hue of their band; lines a gradient across the surface.
    const auto bars = record(AudioVisualizerPreset::columns, std::vector<double>(28, 0.5), card, colors);
    EXPECT_NEAR(bars.front().color().hsvHueF(), 0.02, 0.002);
    EXPECT_NEAR(bars.back().color().hsvHueF(), 0.74, 0.002);
    const auto wave = record(AudioVisualizerPreset::wave, std::vector<double>(28, 0.5), card, colors);
    const QGradient* gradient = wave.at(0).pen.brush().gradient();
    ASSERT_NE(gradient, nullptr);
    // The type is asserted first because the cast below is valid only for a linear gradient.
    ASSERT_EQ(gradient->type(), QGradient::LinearGradient);
    EXPECT_EQ(gradient->stops().size(), 6);
    EXPECT_EQ(static_cast<const QLinearGradient*>(gradient)->finalStop(), QPointF(card.width, 0));
    const auto grayWave = record(AudioVisualizerPreset::wave, std::vector<double>(28, 0.5), card, gray);
    // Without hues to spread, the pen has a plain colour and its brush reports no gradient.
    EXPECT_EQ(grayWave.at(0).pen.brush().gradient(), nullptr);
    EXPECT_EQ(grayWave.at(0).pen.color().rgb(), ink.rgb());
}

// A stroke drawn through a coverage layer paints the pixels a direct stroke paints: over a picture of
// two colours, with a shaded and a translucent brush, with painters moved and scaled, at one and two
// pixels a point, with lines that run out of the picture and lines well inside it.
TEST(AudioVisualizerStroke, ThroughALayerPaintsWhatADirectStrokePaints)
{
    QLinearGradient shading(QPointF(0, 0), QPointF(160, 0));
    shading.setColorAt(0, QColor(255, 40, 40, 140));
    shading.setColorAt(1, QColor(40, 120, 255, 220));
    const QBrush brushes[] = {QBrush(shading), QBrush(QColor(250, 250, 90, 120))};
    // Unmoved, moved and enlarged past the picture's edges, and shrunk away from them.
    const QTransform transforms[] = {QTransform(), QTransform::fromTranslate(14, -9).scale(1.3, 0.8),
        QTransform::fromTranslate(50, 35).scale(0.45, 0.4)};
    // The lines run from -20 to 190 across a picture 160 wide, so unmoved they are cut at its
    // edges. The last transform maps them to 41 to 135.5 across and 33 to 77 down, well inside.
    QPainterPath grid;
    for (int i = 0; i < 7; ++i) {
        grid.moveTo(-20, 10 + i * 13);
        grid.lineTo(90, 4 + i * 15);
        grid.lineTo(190, 20 + i * 11);
    }
    for (int j = 0; j < 9; ++j) {
        grid.moveTo(j * 21, -5);
        grid.lineTo(j * 21 + 9, 105);
    }
    // The picture without a stroke serves as the background from which the stroked pixels are
    // told.
    enum class Stroke { none, direct, layered };
    const auto picture = [&](double ratio, const QTransform& transform, const QBrush& brush, Stroke stroke) {
        // The image has ratio times as many pixels each way, 320 x 200 at 2, and the device pixel
        // ratio is set before the painter opens, so drawing stays in points and the same path
        // serves both.
        QImage image((QSizeF(160, 100) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(20, 24, 32));
        QPainter painter(&image);
        // Filled before the transform is set, so the border between the two colours stays at 80
        // points in every case.
        painter.fillRect(QRectF(0, 0, 80, 100), QColor(90, 160, 70));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(transform);
        if (stroke == Stroke::direct)
            visualizer::strokeRound(painter, grid, brush, 1.6);
        else if (stroke == Stroke::layered)
            visualizer::strokeRoundThroughLayer(painter, grid, brush, 1.6);
        painter.end();
        return image;
    };
    for (const double ratio : {1.0, 2.0}) {
        for (const QTransform& transform : transforms) {
            for (const QBrush& brush : brushes) {
                // The loop variable refers to the array's own element, so the difference of the
                // addresses is the transform's index.
                SCOPED_TRACE(std::to_string(ratio) + "x, transform " + std::to_string(&transform - transforms) + ", "
                    + (brush.gradient() ? "shaded" : "translucent"));
                const QImage background = picture(ratio, transform, brush, Stroke::none);
                const QImage direct = picture(ratio, transform, brush, Stroke::direct);
                const QImage layered = picture(ratio, transform, brush, Stroke::layered);
                int stroked = 0;
                int largest = 0;
                for (int y = 0; y < direct.height(); ++y) {
                    for (int x = 0; x < direct.width(); ++x) {
                        const QRgb a = direct.pixel(x, y);
                        const QRgb b = layered.pixel(x, y);
                        // Counts the pixels the direct stroke changed. Without this, two pictures
                        // with no stroke at all would pass as equal.
                        stroked += a != background.pixel(x, y) ? 1 : 0;
                        largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
                    }
                }
                // More than a thirtieth of the picture must be stroked: 533 of 16000 pixels at
                // ratio 1 and 2133 of 64000 at ratio 2.
                EXPECT_GT(stroked, direct.width() * direct.height() / 30);
                // The largest difference in any one colour channel may be 2 steps of 255, which
                // leaves room for rounding when the colours are blended in a different order.
                EXPECT_LE(largest, 2);
            }
        }
    }
}

// The julia cells of one shade overlap by 0.4 points so that no seam shows between them: each shade is
// filled once as one shape, so the overlaps take no more ink than the cells. Drawn twice over (once
// for each cell of a pair), they would show as a grid of lines one pixel wide across every shade.
TEST(AudioVisualizerPresetDrawing, JuliaShowsNoSeamsBetweenTheCellsOfAShade)
{
    // Painted into a real image, since seams come from how overlapping edges blend and would not
    // show in recorded operations.
    QImage image(600, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    AudioVisualizerFrame frame;
    frame.width = 600;
    frame.height = 320;
    frame.signal = AudioVisualizerSignal(std::vector<double>(28, 0.0));
    frame.time = startOfRotation + 10.6; // large areas of a few shades
    drawAudioVisualizerPreset(painter, AudioVisualizerPreset::julia, frame, grayscale());
    painter.end();
    // A line one pixel wide: a pixel unlike both of its neighbours across the line, which are alike.
    const auto grey = [&image](int x, int y) { return qGray(image.pixel(x, y)); };
    const auto unlike = [](int a, int b) { return std::abs(a - b) > 2; };
    int lines = 0;
    int pixels = 0;
    // The outermost pixels are skipped so that each pixel examined has neighbours on all four
    // sides.
    for (int y = 1; y + 1 < image.height(); ++y) {
        for (int x = 1; x + 1 < image.width(); ++x) {
            ++pixels;
            const int here = grey(x, y);
            // Greys of 40, 52 and 41 make a line. At a plain border between shades, such as 40, 40
            // and 60, the pixel resembles one neighbour and is not counted, and neither is the
            // middle of a gradual change such as 40, 52 and 60.
            const auto across = [&](int a, int b) { return unlike(here, a) && unlike(here, b) && !unlike(a, b); };
            if (across(grey(x - 1, y), grey(x + 1, y)) || across(grey(x, y - 1), grey(x, y + 1)))
                ++lines;
        }
    }
    // Of 598 * 318 = 190164 pixels fewer than 1901 may be lines. The allowance is for thin details
    // of the figure itself; a grid of seams at every cell border would go far beyond it.
    EXPECT_LT(lines, pixels / 100) << lines << " of " << pixels << " pixels are seams one pixel wide";
}
