// Columns, equalizer, mirror, dots, twin meter, VU meters and level meter: the bands as they are, with
// no time.
#include "Quillfen/Visualizer/AudioVisualizerRenderers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillfen::visualizer {

namespace {

// Draws meter-style pictures from the band levels and size of a single frame, keeping nothing
// between calls. Columns, mirror, equalizer and dots place one shape or stack per band, the
// bar-shaped ones spaced by barLayout. The twin and VU meters reduce the bands to two means
// through leftAndRight, and the level meter to a root mean square and a peak. Screen y grows
// downwards, so heights are subtracted from the bottom edge.
struct BarLayout {
    double barWidth = 0;
    double step = 0;
};

// The n bars and n - 1 gaps fill the width exactly unless the floor of 2 pixels takes over. Width
// 390, 20 bands and gap 3 give (390 - 57) / 20 = 16.65 and a step of 19.65, so the last bar ends
// at 19 × 19.65 + 16.65 = 390.
BarLayout barLayout(double width, int n, double gap)
{
    const double barWidth = std::max((width - gap * (n - 1)) / n, 2.0);
    return {barWidth, gap + barWidth};
}

// The gap grows with the width: 2 pixels up to a width of 260, 3 at 390 and 5 from 650 on.
BarLayout columnLayout(const Frame& frame, int n)
{
    return barLayout(frame.width, n, std::clamp(frame.width / 130, 2.0, 5.0));
}

// The mean of the lower half of the bands and of the upper half (0 for one band).
std::pair<double, double> leftAndRight(const std::vector<double>& levels)
{
    const int n = static_cast<int>(levels.size());
    // Five bands split into 2 and 3. Below three bands half is 1, so two bands give one to each
    // side, and the divisors stay at least 1 even with no bands, when both means are 0.
    const int half = n < 3 ? 1 : n / 2;
    double left = 0;
    double right = 0;
    for (int i = 0; i < n; ++i) {
        (i < half ? left : right) += levels[i];
    }
    return {left / half, right / std::max(n - half, 1)};
}

} // namespace

void drawColumns(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const BarLayout layout = columnLayout(frame, n);
    const double h = frame.height;
    for (int i = 0; i < n; ++i) {
        // At height 100 a level of 0.5 gives 47 pixels and a full level 94, leaving a margin at
        // the top. A silent band keeps a stub of 2 pixels.
        const double barHeight = std::max(h * levels[i] * 0.94, 2.0);
        fillRoundedRect(painter, QRectF(layout.step * i, h - barHeight, layout.barWidth, barHeight),
            layout.barWidth * 0.5, colors.at(bandPosition(i, n), 1));
    }
}

void drawMirror(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const BarLayout layout = columnLayout(frame, n);
    const double h = frame.height;
    for (int i = 0; i < n; ++i) {
        // Measured from the middle line to each side, so a full level covers 96% of the height and
        // a silent band is still 4 pixels tall.
        const double half = std::max(h * levels[i] * 0.48, 2.0);
        fillRoundedRect(painter, QRectF(layout.step * i, h * 0.5 - half, layout.barWidth, 2 * half),
            layout.barWidth * 0.5, colors.at(bandPosition(i, n), 1));
    }
}

void drawEqualizer(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const double w = frame.width;
    const double h = frame.height;
    // One segment for each 6 pixels of height, within 5 to 14: height 60 gives 10.
    const int segments = std::clamp(static_cast<int>(h / 6), 5, 14);
    const BarLayout layout = barLayout(w, n, std::clamp(w / 160, 1.5, 4.0));
    const double segmentGap = std::max(h / 38, 1.0);
    const double segmentHeight = std::max((h - segmentGap * (segments - 1)) / segments, 2.0);
    const double cornerRadius = std::min(segmentHeight / 3, 2.0);
    for (int i = 0; i < n; ++i) {
        // Rounding up lights a segment for any level above 0: 0.31 of 10 segments is 3.1, so 4 are
        // lit.
        const int lit = static_cast<int>(std::ceil(levels[i] * segments));
        const double p = bandPosition(i, n);
        // The segments of one band and one shade never overlap, so they are filled together.
        QPainterPath litPath;
        QPainterPath unlitPath;
        for (int k = 0; k < segments; ++k) {
            // k = 0 is the bottom segment, so the lit ones stack upwards.
            const QRectF rect(
                layout.step * i, h - segmentHeight * (k + 1) - segmentGap * k, layout.barWidth, segmentHeight);
            (k < lit ? litPath : unlitPath).addRoundedRect(rect, cornerRadius, cornerRadius);
        }
        // A silent band has no lit segment and a full one no unlit segment; the empty path is
        // skipped.
        if (!litPath.isEmpty()) {
            fillPath(painter, litPath, colors.at(p, 0.92));
        }
        if (!unlitPath.isEmpty()) {
            fillPath(painter, unlitPath, colors.at(p, 0.11));
        }
    }
}

void drawDots(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const int n = static_cast<int>(levels.size());
    const double w = frame.width;
    const double h = frame.height;
    // The dot takes 42% of a band's share of the width, within 3 to 8 pixels.
    const double d = std::clamp(w / n * 0.42, 3.0, 8.0);
    for (int i = 0; i < n; ++i) {
        const double p = bandPosition(i, n);
        // Level 0 puts the top of the dot at h - d, so it rests on the bottom edge; level 1 puts
        // it at d, one diameter below the upper edge. Using w - d keeps the dots inside the sides
        // for p from 0 to 1.
        const QRectF square((w - d) * p, (h - d) - (h - 2 * d) * levels[i], d, d);
        fillCircle(painter, square.center(), d, colors.at(p, 1));
    }
}

void drawTwinMeter(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto [left, right] = leftAndRight(frame.signal.values);
    const double w = frame.width;
    const double h = frame.height;
    const double thickness = std::max(h * 0.18, 5.0);
    const double radius = thickness * 0.5;
    // At height 100 the bars are 18 thick and cover 19 to 37 and 55 to 73, so they do not touch.
    const struct {
        double position;
        double centreLine;
        double value;
    } meters[] = {{0.25, 0.28 * h, left}, {0.75, 0.64 * h, right}};
    for (const auto& meter : meters) {
        const double y = meter.centreLine - thickness / 2;
        fillRoundedRect(painter, QRectF(0, y, w, thickness), radius, colors.at(meter.position, 0.16));
        // The filled part is at least as wide as it is thick, which leaves room for both rounded
        // ends at silence.
        fillRoundedRect(painter, QRectF(0, y, std::max(w * meter.value, thickness), thickness), radius,
            colors.at(meter.position, 1));
    }
}

void drawVUMeters(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto [left, right] = leftAndRight(frame.signal.values);
    const double w = frame.width;
    const double h = frame.height;
    const double pivotY = 0.88 * h;
    // Bounded by both sides: the dial reaches no higher than 0.88h - 0.78h = 0.1h, and a diameter
    // of at most 0.37w fits between pivots 0.5w apart.
    const double r = std::min(0.78 * h, 0.44 * 0.42 * w);
    // With y growing downwards, larger angles turn clockwise and 270° points straight up.
    const auto pointAt = [](QPointF pivot, double degrees, double distance) {
        const double a = degrees * pi / 180;
        return pivot + distance * QPointF(std::cos(a), std::sin(a));
    };
    const struct {
        double position;
        double value;
    } meters[] = {{0.25, left}, {0.75, right}};
    for (const auto& meter : meters) {
        const QPointF pivot(meter.position * w, pivotY);
        const QRectF circle(pivot.x() - r, pivot.y() - r, 2 * r, 2 * r);
        // 205° to 335° clockwise on the screen: the painter counts angles the other way.
        QPainterPath arc;
        arc.arcMoveTo(circle, -205);
        arc.arcTo(circle, -205, -130);
        strokePath(painter, arc, colors.at(meter.position, 0.38), std::max(h / 65, 0.8));

        QPainterPath ticks;
        for (int j = 0; j <= 10; ++j) {
            // Eleven ticks 13° apart cover the arc; those at j = 0, 5 and 10 are 6 pixels long,
            // the others 3.
            const double angle = 205 + 13.0 * j;
            ticks.moveTo(pointAt(pivot, angle, r - (j % 5 == 0 ? 6 : 3)));
            ticks.lineTo(pointAt(pivot, angle, r));
        }
        strokePath(painter, ticks, colors.at(meter.position, 0.5), std::max(h / 100, 0.55));

        QPainterPath needle;
        needle.moveTo(pivot);
        // The factor 1.45 brings the needle to its stop at a value of about 0.69. A value of 0.4
        // becomes 0.58, so the needle stands at 205 + 75.4 = 280.4°, just right of upright.
        needle.lineTo(pointAt(pivot, 205 + std::min(meter.value * 1.45, 1.0) * 130, 0.88 * r));
        strokePath(painter, needle, colors.at(meter.position, 0.92), std::max(h / 46, 1.1), Qt::RoundCap);

        fillCircle(painter, pivot, 4.4, colors.at(meter.position, 0.9));
    }
}

void drawLevelMeter(QPainter& painter, const Frame& frame, const Colors& colors)
{
    const auto& levels = frame.signal.values;
    const double w = frame.width;
    const double h = frame.height;
    double squares = 0;
    double peak = 0;
    for (const double level : levels) {
        squares += level * level;
        peak = std::max(peak, level);
    }
    // Without bands this would be 0 / 0, and the resulting NaN could not be turned into a segment
    // count.
    const double rms = levels.empty() ? 0 : std::sqrt(squares / static_cast<double>(levels.size()));
    // The lower bound of 12 also keeps segments - 1 above zero where it divides in the loop below.
    const int segments = std::clamp(static_cast<int>(w / 13), 12, 32);
    // With 20 segments an rms of 0.5 gives 13.5, so 14 are lit. Above about 0.74 the count exceeds
    // the segments, which just lights them all because it is only compared with k.
    const int lit = static_cast<int>(std::ceil(rms * 1.35 * segments));
    const double barHeight = std::max(h * 0.42, 8.0);
    const double gap = std::max(w / 260, 1.5);
    const double segmentWidth = (w - gap * (segments - 1)) / segments;
    const double step = gap + segmentWidth;
    const double y = (h - barHeight) * 0.5;
    const double cornerRadius = std::min(segmentWidth * 0.5, 2.5);
    for (int k = 0; k < segments; ++k) {
        fillRoundedRect(painter, QRectF(step * k, y, segmentWidth, barHeight), cornerRadius,
            colors.at(static_cast<double>(k) / (segments - 1), k < lit ? 0.92 : 0.1));
    }
    // Keeps the peak line a pixel away from both edges, so it stays visible at silence and at full
    // level.
    const double x = std::min(std::max(w * peak, 1.0), w - 1);
    QPainterPath line;
    // The line sticks out 4 pixels above and below the bar, cut to the frame.
    line.moveTo(x, std::max(y - 4, 0.0));
    line.lineTo(x, std::min(y + barHeight + 4, h));
    strokePath(painter, line, colors.at(peak, 0.76), std::max(w / 420, 1.0));
}

} // namespace quillfen::visualizer
