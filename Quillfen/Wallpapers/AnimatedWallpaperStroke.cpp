// Stroking the animated wallpaper's lines. The painter rasterises a stroke by its outline, and for a
// long slanted line a few pixels wide that costs far more than the pixels it covers (a screen-wide
// wave of 1.2 pixels takes about a millisecond). A round-capped, round-joined stroke is exactly the set
// of points within half its width of the polyline, so its pixels can be found row by row and each one
// covered by its distance from the line: a one-pixel ramp at each edge, whose sum across the line is
// the line's width, as the painter's area coverage gives.
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillfen::wallpaperdrawing {

namespace {

struct Segment {
    QPointF a;
    QPointF b;
};

// Every channel of a premultiplied pixel times factor / 255, rounded.
QRgb byteMul(QRgb pixel, int factor)
{
    std::uint32_t t = (pixel & 0xff00ffU) * std::uint32_t(factor);
    t = ((t + ((t >> 8) & 0xff00ffU) + 0x800080U) >> 8) & 0xff00ffU;
    std::uint32_t u = ((pixel >> 8) & 0xff00ffU) * std::uint32_t(factor);
    u = (u + ((u >> 8) & 0xff00ffU) + 0x800080U) & 0xff00ff00U;
    return t | u;
}

// The polyline's segments in device pixels; nothing when the path has curves.
std::optional<std::vector<Segment>> segmentsOf(const QPainterPath& path, double scale, QPointF offset)
{
    std::vector<Segment> segments;
    segments.reserve(std::size_t(path.elementCount()));
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF point = QPointF(e.x, e.y) * scale + offset;
        if (e.type == QPainterPath::MoveToElement) {
            // A subpath of one point draws nothing, as with the painter.
        } else if (e.type == QPainterPath::LineToElement) {
            segments.push_back({last, point});
        } else {
            return std::nullopt;
        }
        last = point;
    }
    return segments;
}

} // namespace

QImage* imagePaintedDirectly(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || device->devicePixelRatioF() != 1.0
        || !static_cast<QImage*>(device)->isDetached() || painter.hasClipping() || painter.opacity() != 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return nullptr;
    }
    return static_cast<QImage*>(device);
}

bool strokeByDistance(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    QImage* image = imagePaintedDirectly(painter);
    const QTransform transform = painter.combinedTransform();
    if (!image || transform.type() > QTransform::TxScale || transform.m11() != transform.m22() || transform.m11() <= 0
        || !painter.testRenderHint(QPainter::Antialiasing) || pen.style() != Qt::SolidLine
        || pen.capStyle() != Qt::RoundCap || pen.joinStyle() != Qt::RoundJoin || pen.isCosmetic()
        || pen.brush().style() != Qt::SolidPattern || !pen.brush().transform().isIdentity()) {
        return false;
    }
    QImage& canvas = *image;
    const double width = pen.widthF() * transform.m11();
    if (canvas.format() != QImage::Format_ARGB32_Premultiplied || width <= 1 || width > 8) {
        return false;
    }
    const std::optional<std::vector<Segment>> polyline
        = segmentsOf(path, transform.m11(), QPointF(transform.dx(), transform.dy()));
    if (!polyline) {
        return false;
    }
    const std::vector<Segment>& segments = *polyline;
    if (segments.empty()) {
        return true;
    }
    const QRgb colour = pen.color().rgba();
    const int alpha = qAlpha(colour);
    if (alpha == 0) {
        return true;
    }
    const QRgb premultiplied = qPremultiply(colour);
    // A pixel whose centre lies within `reach` of the line is touched; its coverage is reach minus the
    // distance, at most 1.
    const double reach = width / 2 + 0.5;
    double left = segments.front().a.x();
    double right = left;
    double top = segments.front().a.y();
    double bottom = top;
    for (const Segment& s : segments) {
        left = std::min({left, s.a.x(), s.b.x()});
        right = std::max({right, s.a.x(), s.b.x()});
        top = std::min({top, s.a.y(), s.b.y()});
        bottom = std::max({bottom, s.a.y(), s.b.y()});
    }
    // Points far off the canvas (or not numbers) are the painter's to clip.
    constexpr double far = 1e6;
    if (!(left > -far && right < far && top > -far && bottom < far)) {
        return false;
    }
    const int x0 = std::max(0, int(std::floor(left - reach)));
    const int x1 = std::min(canvas.width() - 1, int(std::ceil(right + reach)));
    const int y0 = std::max(0, int(std::floor(top - reach)));
    const int y1 = std::min(canvas.height() - 1, int(std::ceil(bottom + reach)));
    if (x0 > x1 || y0 > y1) {
        return true;
    }
    std::vector<float> coverage(std::size_t(x1 - x0 + 1), 0.0F);
    // The columns each segment touched in this row: a line that crosses the row more than once leaves
    // the columns between untouched.
    std::vector<std::pair<int, int>> touched;
    // The segments by the first row they reach, and those that reach the current row.
    std::vector<const Segment*> byTop;
    byTop.reserve(segments.size());
    for (const Segment& s : segments) {
        byTop.push_back(&s);
    }
    std::sort(byTop.begin(), byTop.end(),
        [](const Segment* p, const Segment* q) { return std::min(p->a.y(), p->b.y()) < std::min(q->a.y(), q->b.y()); });
    std::size_t next = 0;
    std::vector<const Segment*> active;
    for (int y = y0; y <= y1; ++y) {
        const double cy = y + 0.5;
        touched.clear();
        while (next < byTop.size() && std::min(byTop[next]->a.y(), byTop[next]->b.y()) - reach <= cy) {
            active.push_back(byTop[next++]);
        }
        std::erase_if(active, [&](const Segment* s) { return std::max(s->a.y(), s->b.y()) + reach < cy; });
        for (const Segment* segment : active) {
            const Segment& s = *segment;
            const QPointF d = s.b - s.a;
            const double lengthSquared = QPointF::dotProduct(d, d);
            // The columns whose centres can lie within reach: the segment's own span, narrowed for a
            // slanted segment to where its line crosses this row.
            double from = std::min(s.a.x(), s.b.x()) - reach;
            double to = std::max(s.a.x(), s.b.x()) + reach;
            if (std::fabs(d.y()) > 1e-9) {
                const double crossing = s.a.x() + (cy - s.a.y()) * d.x() / d.y();
                const double half = reach * std::sqrt(lengthSquared) / std::fabs(d.y());
                from = std::max(from, crossing - half);
                to = std::min(to, crossing + half);
            }
            const int first = std::max(x0, int(std::floor(from - 0.5)));
            const int last = std::min(x1, int(std::ceil(to - 0.5)));
            if (first > last) {
                continue;
            }
            touched.emplace_back(first, last);
            const double inverseLength = lengthSquared > 0 ? 1 / lengthSquared : 0.0;
            const double py = cy - s.a.y();
            for (int x = first; x <= last; ++x) {
                const double px = x + 0.5 - s.a.x();
                const double t = std::clamp((px * d.x() + py * d.y()) * inverseLength, 0.0, 1.0);
                const double dx = px - t * d.x();
                const double dy = py - t * d.y();
                const double distanceSquared = dx * dx + dy * dy;
                if (distanceSquared >= reach * reach) {
                    continue;
                }
                const double c = reach - std::sqrt(distanceSquared);
                float& cell = coverage[std::size_t(x - x0)];
                cell = std::max(cell, float(std::min(c, 1.0)));
            }
        }
        if (touched.empty()) {
            continue;
        }
        // Each covered pixel once, source over with the colour at its coverage; a pixel is cleared as it
        // is drawn, so columns that two segments touched are not drawn twice.
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        for (const auto& [first, last] : touched) {
            for (int x = first; x <= last; ++x) {
                float& cell = coverage[std::size_t(x - x0)];
                const int c = int(std::lround(cell * 255.0F));
                cell = 0;
                if (c == 0) {
                    continue;
                }
                const QRgb source = c == 255 ? premultiplied : byteMul(premultiplied, c);
                row[x] = source + byteMul(row[x], 255 - qAlpha(source));
            }
        }
    }
    return true;
}

void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (!strokeByDistance(painter, path, pen)) {
        painter.drawPath(path);
    }
}

} // namespace quillfen::wallpaperdrawing
