// Stroking the animated wallpaper's lines. The painter rasterises a stroke by its outline, and for a
// long slanted line a few pixels wide that costs far more than the pixels it covers (a screen-wide
// wave of 1.2 pixels takes about a millisecond). A round-capped, round-joined stroke is exactly the set
// of points within half its width of the polyline, so its pixels can be found row by row and each one
// covered by its distance from the line: a one-pixel ramp at each edge, whose sum across the line is
// the line's width, as the painter's area coverage gives.
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"

#include <QPaintDevice>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// The integer at or below v, and at or above it, for v well inside the range of int.
inline int floorToInt(double v)
{
    const int i = int(v);
    return i - int(v < i);
}

inline int ceilToInt(double v)
{
    const int i = int(v);
    return i + int(v > i);
}

// The polyline's segments in device pixels into `segments`; false when the path has curves.
bool segmentsOf(const QPainterPath& path, double scale, QPointF offset, std::vector<Segment>& segments)
{
    segments.clear();
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF point = QPointF(e.x, e.y) * scale + offset;
        if (e.type == QPainterPath::MoveToElement) {
            // A subpath of one point draws nothing, as with the painter.
        } else if (e.type == QPainterPath::LineToElement) {
            segments.push_back({last, point});
        } else {
            return false;
        }
        last = point;
    }
    return true;
}

// A segment's start and direction with the figures every row it reaches needs.
struct Reach {
    QPointF a;
    QPointF d;
    double inverseLengthSquared;
    double left;
    double right;
    double top;
    double bottom;
    double half; // half the width of the columns a row's centre line crosses within reach; 0 when level
    double xPerY; // how far the line moves across a row down, where it is not level
    double reach; // how far from the segment its pixels lie
};

// The columns of the row at height `cy` whose centres can lie within reach of the segment `s`: its own
// span, narrowed for a slanted segment to where its line crosses the row, within x0 to x1. Empty (first
// past last) where none can.
inline std::pair<int, int> columnsWithinReach(const Reach& s, double cy, int x0, int x1)
{
    double from = s.left;
    double to = s.right;
    if (s.half > 0) {
        const double crossing = s.a.x() + (cy - s.a.y()) * s.xPerY;
        from = std::max(from, crossing - s.half);
        to = std::min(to, crossing + s.half);
    }
    return {std::max(x0, floorToInt(from - 0.5)), std::min(x1, ceilToInt(to - 0.5))};
}

// Brings `active` to the segments of `sorted` (sorted by the first row they reach) that reach a row centre
// between `from` and `to`: those from `next` on that reach `to` join, those that end above `from` leave.
inline void reachingRows(
    const std::vector<Reach>& sorted, std::size_t& next, std::vector<const Reach*>& active, double from, double to)
{
    while (next < sorted.size() && sorted[next].top <= to) {
        active.push_back(&sorted[next++]);
    }
    std::erase_if(active, [from](const Reach* s) { return s->bottom < from; });
}

// Raises `count` coverage cells to the coverage of a segment from the origin along `d` at the pixel
// centres (x0 + i, y) relative to the segment's start: reach minus the distance, at most 1; cells
// beyond reach keep theirs. Four pixels at a time in single precision.
void coverRow(float* cells, double x0, int count, double y, QPointF d, double inverseLengthSquared, double reach)
{
    const float dx = float(d.x());
    const float dy = float(d.y());
    const float inverse = float(inverseLengthSquared);
    const float fy = float(y);
    const float r = float(reach);
    int i = 0;
#if defined(__SSE2__)
    const __m128 vdx = _mm_set1_ps(dx);
    const __m128 vdy = _mm_set1_ps(dy);
    const __m128 vinverse = _mm_set1_ps(inverse);
    const __m128 vy = _mm_set1_ps(fy);
    const __m128 vydy = _mm_set1_ps(fy * dy);
    const __m128 vreach = _mm_set1_ps(r);
    const __m128 one = _mm_set1_ps(1.0F);
    const __m128 zero = _mm_setzero_ps();
    __m128 px = _mm_add_ps(_mm_set1_ps(float(x0)), _mm_setr_ps(0.0F, 1.0F, 2.0F, 3.0F));
    const __m128 four = _mm_set1_ps(4.0F);
    for (; i + 4 <= count; i += 4) {
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(px, vdx), vydy), vinverse), zero), one);
        const __m128 ex = _mm_sub_ps(px, _mm_mul_ps(t, vdx));
        const __m128 ey = _mm_sub_ps(vy, _mm_mul_ps(t, vdy));
        const __m128 c
            = _mm_min_ps(_mm_sub_ps(vreach, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)))), one);
        _mm_storeu_ps(cells + i, _mm_max_ps(_mm_loadu_ps(cells + i), c));
        px = _mm_add_ps(px, four);
    }
    if (i < count) {
        // The last one to three cells, the lanes past them raised by nothing (every cell is at least 0).
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        const __m128 inside = _mm_castsi128_ps(_mm_cmplt_epi32(lanes, _mm_set1_epi32(count - i)));
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(px, vdx), vydy), vinverse), zero), one);
        const __m128 ex = _mm_sub_ps(px, _mm_mul_ps(t, vdx));
        const __m128 ey = _mm_sub_ps(vy, _mm_mul_ps(t, vdy));
        const __m128 c = _mm_and_ps(inside,
            _mm_min_ps(_mm_sub_ps(vreach, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)))), one));
        _mm_storeu_ps(cells + i, _mm_max_ps(_mm_loadu_ps(cells + i), c));
        return;
    }
#endif
    for (; i < count; ++i) {
        const float cx = float(x0) + float(i);
        const float t = std::clamp((cx * dx + fy * dy) * inverse, 0.0F, 1.0F);
        const float ex = cx - t * dx;
        const float ey = fy - t * dy;
        const float c = std::min(r - std::sqrt(ex * ex + ey * ey), 1.0F);
        cells[i] = std::max(cells[i], c);
    }
}

} // namespace

bool hasAvx2()
{
#if defined(__SSE2__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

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

namespace {

// Where a stroke or fill is drawn straight into the pixels: the image and the painter's uniform scale and
// shift.
struct DirectTarget {
    QImage* image = nullptr;
    double scale = 1;
    QPointF offset;
};

// The premultiplied 32-bit image the painter draws into antialiased, transforming by a uniform scale and a
// shift only; no image otherwise.
DirectTarget directImage(QPainter& painter)
{
    QImage* image = imagePaintedDirectly(painter);
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied
        || !painter.testRenderHint(QPainter::Antialiasing)) {
        return {};
    }
    const QTransform transform = painter.combinedTransform();
    if (transform.type() > QTransform::TxScale || transform.m11() != transform.m22() || transform.m11() <= 0) {
        return {};
    }
    return {image, transform.m11(), QPointF(transform.dx(), transform.dy())};
}

// The same for a round-capped, round-joined solid pen; no image for other pens.
DirectTarget directTarget(QPainter& painter, const QPen& pen)
{
    if (pen.style() != Qt::SolidLine || pen.capStyle() != Qt::RoundCap || pen.joinStyle() != Qt::RoundJoin
        || pen.isCosmetic() || pen.brush().style() != Qt::SolidPattern || !pen.brush().transform().isIdentity()) {
        return {};
    }
    return directImage(painter);
}

} // namespace

QImage* imageDrawnStraightInto(QPainter& painter)
{
    const DirectTarget target = directImage(painter);
    return target.scale == 1 && target.offset.isNull() ? target.image : nullptr;
}

namespace {

#if defined(__SSE2__)
// Two pixels' source over, 16 bits a channel: the colour `source` at the coverages `cover` (each pixel's
// repeated in its four channels) onto `under`, rounded as `byteMul` rounds.
inline __m128i over(__m128i source, __m128i cover, __m128i under)
{
    const auto times = [](__m128i a, __m128i b) {
        const __m128i t = _mm_mullo_epi16(a, b);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
    };
    const __m128i covered = times(source, cover);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(covered, 0xFF), 0xFF);
    return _mm_add_epi16(covered, times(under, _mm_sub_epi16(_mm_set1_epi16(255), alpha)));
}

// A thin line's steps along its longer axis: step i shares its coverage between the pixel across the line
// at `position` and the next one. The figures are those of one step at a time, in the same order.
struct HairlineSteps {
    bool across; // along the rows (x the longer axis)
    double majorA;
    double minorA;
    double slope;
    double start;
    double end;
    double toByte;
    int high; // one past the last index across the line whose two pixels can both be drawn (the first is 0)
    uchar* bits;
    qsizetype stride;
};

// Every 16-bit channel of a times b / 255, rounded as `byteMul` rounds.
[[gnu::target("avx2")]] inline __m256i timesFour(__m256i a, __m256i b)
{
    const __m256i t = _mm256_mullo_epi16(a, b);
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Source over for four pixels each channel in 16 bits, 256 bits wide, rounded as `over` rounds.
[[gnu::target("avx2")]] inline __m256i overFour(__m256i source, __m256i cover, __m256i under)
{
    const __m256i covered = timesFour(source, cover);
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(covered, 0xFF), 0xFF);
    return _mm256_add_epi16(covered, timesFour(under, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)));
}

// Steps i to `last` four at a time while all four have both their pixels on the canvas and a part of
// the line; returns the first step left to do one at a time.
[[gnu::target("avx2")]] int hairlineFour(const HairlineSteps& l, QRgb premultiplied, int i, int last)
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d majorA = _mm256_set1_pd(l.majorA);
    const __m256d minorA = _mm256_set1_pd(l.minorA);
    const __m256d slope = _mm256_set1_pd(l.slope);
    const __m256d start = _mm256_set1_pd(l.start);
    const __m256d end = _mm256_set1_pd(l.end);
    const __m256d toByte = _mm256_set1_pd(l.toByte);
    const __m256d steps = _mm256_setr_pd(0, 1, 2, 3);
    const __m128i low = _mm_set1_epi32(-1);
    const __m128i high = _mm_set1_epi32(l.high);
    const __m256i source = _mm256_cvtepu8_epi16(_mm_set1_epi32(int(premultiplied)));
    // Each step's two coverages, in 16 bits, spread over the channels of its two pixels: steps 0 and 1
    // (pixels 0 to 3) from the low half, 2 and 3 from the high half.
    const __m256i firstTwo = _mm256_setr_epi8(
        0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    const __m256i lastTwo = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10, 11, 10, 11, 10, 11, 12, 13, 12, 13, 12,
        13, 12, 13, 14, 15, 14, 15, 14, 15, 14, 15);
    for (; i + 3 <= last; i += 4) {
        const __m256d index = _mm256_add_pd(_mm256_set1_pd(double(i)), steps);
        const __m256d along = _mm256_sub_pd(_mm256_min_pd(_mm256_add_pd(index, one), end), _mm256_max_pd(index, start));
        const __m256d position = _mm256_sub_pd(
            _mm256_add_pd(minorA, _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(index, half), majorA), slope)), half);
        const __m256d floor = _mm256_floor_pd(position);
        const __m128i j = _mm256_cvttpd_epi32(floor);
        const __m256d share = _mm256_sub_pd(position, floor);
        const __m256d outside = _mm256_cmp_pd(along, _mm256_setzero_pd(), _CMP_LE_OQ);
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(j, low), _mm_cmplt_epi32(j, high));
        if (_mm256_movemask_pd(outside) != 0 || _mm_movemask_epi8(inside) != 0xFFFF) {
            return i;
        }
        const __m128i near = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(along, _mm256_sub_pd(one, share)), toByte), half));
        const __m128i next
            = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(along, share), toByte), half));
        const __m256i covers = _mm256_broadcastsi128_si256(
            _mm_packs_epi32(_mm_unpacklo_epi32(near, next), _mm_unpackhi_epi32(near, next)));
        alignas(16) int rows[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), j);
        QRgb* pixels[4];
        for (int k = 0; k < 4; ++k) {
            pixels[k] = l.across ? reinterpret_cast<QRgb*>(l.bits + rows[k] * l.stride) + (i + k)
                                 : reinterpret_cast<QRgb*>(l.bits + (i + k) * l.stride) + rows[k];
        }
        // Each step's pixel and the one after it across the line: the row below, or the next column.
        const qsizetype apart = l.across ? l.stride : 4;
        const auto pair = [&](int k) {
            const auto* p = reinterpret_cast<const uchar*>(pixels[k]);
            return _mm_unpacklo_epi32(_mm_cvtsi32_si128(*reinterpret_cast<const int*>(p)),
                _mm_cvtsi32_si128(*reinterpret_cast<const int*>(p + apart)));
        };
        const __m256i firstUnder = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair(0), pair(1)));
        const __m256i lastUnder = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair(2), pair(3)));
        const __m256i firstDone = overFour(source, _mm256_shuffle_epi8(covers, firstTwo), firstUnder);
        const __m256i lastDone = overFour(source, _mm256_shuffle_epi8(covers, lastTwo), lastUnder);
        const __m128i firstPixels
            = _mm_packus_epi16(_mm256_castsi256_si128(firstDone), _mm256_extracti128_si256(firstDone, 1));
        const __m128i lastPixels
            = _mm_packus_epi16(_mm256_castsi256_si128(lastDone), _mm256_extracti128_si256(lastDone, 1));
        const auto put = [&](int k, __m128i two) {
            auto* p = reinterpret_cast<uchar*>(pixels[k]);
            *reinterpret_cast<int*>(p) = _mm_cvtsi128_si32(two);
            *reinterpret_cast<int*>(p + apart) = _mm_cvtsi128_si32(_mm_srli_si128(two, 4));
        };
        put(0, firstPixels);
        put(1, _mm_srli_si128(firstPixels, 8));
        put(2, lastPixels);
        put(3, _mm_srli_si128(lastPixels, 8));
    }
    return i;
}

// A segment's figures in single precision, eight lanes wide.
struct WideReach {
    __m256 dx;
    __m256 dy;
    __m256 inverseLengthSquared;
    __m256 reach;
    __m256 ax; // the start's x less half a pixel, so that a column less it is its centre's offset
};

[[gnu::target("avx2")]] inline WideReach wideReach(const Reach& s)
{
    return {_mm256_set1_ps(float(s.d.x())), _mm256_set1_ps(float(s.d.y())),
        _mm256_set1_ps(float(s.inverseLengthSquared)), _mm256_set1_ps(float(s.reach)),
        _mm256_set1_ps(float(s.a.x() - 0.5))};
}

// Raises the coverage bytes `cells` (cells[0] for column `left`) of the columns `first` to `last` of the
// row at height `cy` to the segment's coverage there: reach minus the distance, at most 1, in 255ths.
// Eight columns at a time from `first`; the bytes of the last group's columns past `last` are raised by
// nothing, as those lie beyond reach. Returns the last byte written.
[[gnu::target("avx2")]] inline int coverCells(
    std::uint8_t* cells, int left, int first, int last, const Reach& s, const WideReach& r, double cy)
{
    const __m256 k255 = _mm256_set1_ps(255.0F);
    const __m256 half = _mm256_set1_ps(0.5F);
    const __m256 one = _mm256_set1_ps(1.0F);
    const __m256 zero = _mm256_setzero_ps();
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const float fy = float(cy - s.a.y());
    const __m256 vy = _mm256_set1_ps(fy);
    const __m256 ydy = _mm256_set1_ps(fy * float(s.d.y()));
    int x = first;
    for (;; x += 8) {
        const __m256 px = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), lanes)), r.ax);
        const __m256 t = _mm256_min_ps(
            _mm256_max_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(px, r.dx), ydy), r.inverseLengthSquared), zero),
            one);
        const __m256 ex = _mm256_sub_ps(px, _mm256_mul_ps(t, r.dx));
        const __m256 ey = _mm256_sub_ps(vy, _mm256_mul_ps(t, r.dy));
        const __m256 covered = _mm256_min_ps(
            _mm256_sub_ps(r.reach, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)))), one);
        // In 255ths, rounded; below 0 (beyond reach) saturates to 0 in the packing.
        const __m256i c = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(covered, k255), half));
        const __m256i words = _mm256_packs_epi32(c, c);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const __m128i eight = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        auto* at = reinterpret_cast<__m128i*>(cells + (x - left));
        _mm_storel_epi64(at, _mm_max_epu8(_mm_loadl_epi64(at), eight));
        if (x + 8 > last) {
            return x - left + 7;
        }
    }
}

// Composes the colour `source` (each channel in 16 bits) over the eight pixels of `row` from column x on
// (those of the `width` there are) at the coverages `cells`, and clears those cells. A pixel at coverage 0
// is written back unchanged.
[[gnu::target("avx2")]] inline void blendEight(QRgb* row, int x, int width, std::uint8_t* cells, __m256i source)
{
    auto* at = reinterpret_cast<__m128i*>(cells);
    const __m128i eight = _mm_loadl_epi64(at);
    if (_mm_cvtsi128_si64(eight) == 0) {
        return;
    }
    _mm_storel_epi64(at, _mm_setzero_si128());
    const __m256i coverage = _mm256_cvtepu8_epi32(eight);
    // Per 128-bit half: pixels 0 and 1 of the half in the low unpacking, 2 and 3 in the high one.
    const __m256i pairs
        = _mm256_unpacklo_epi16(_mm256_packs_epi32(coverage, coverage), _mm256_packs_epi32(coverage, coverage));
    auto* pixels = reinterpret_cast<int*>(row + x);
    const bool whole = x + 8 <= width;
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(width - x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i under
        = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)) : _mm256_maskload_epi32(pixels, mask);
    const __m256i done = _mm256_packus_epi16(
        overFour(source, _mm256_unpacklo_epi32(pairs, pairs), _mm256_unpacklo_epi8(under, _mm256_setzero_si256())),
        overFour(source, _mm256_unpackhi_epi32(pairs, pairs), _mm256_unpackhi_epi8(under, _mm256_setzero_si256())));
    if (whole) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), done);
    } else {
        _mm256_maskstore_epi32(pixels, mask, done);
    }
}

// The most rows the distance drawer covers at a time.
constexpr int mostChunkRows = 64;

// The columns of the rows `from` to `to` (at most `mostChunkRows` of them, and the arrays three longer) within reach of
// the segment `s` as `columnsWithinReach` gives them, four rows at a time: row from + i's first in firsts[i], its last
// in lasts[i].
[[gnu::target("avx2")]] inline void columnsOfRows(
    const Reach& s, int from, int to, int x0, int x1, int* firsts, int* lasts)
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d left = _mm256_set1_pd(s.left);
    const __m256d right = _mm256_set1_pd(s.right);
    // A level segment's rows reach its whole span: a crossing spread without end.
    const __m256d spread = _mm256_set1_pd(s.half > 0 ? s.half : std::numeric_limits<double>::infinity());
    const __m256d xPerY = _mm256_set1_pd(s.half > 0 ? s.xPerY : 0.0);
    const __m256d ax = _mm256_set1_pd(s.a.x());
    const __m256d ay = _mm256_set1_pd(s.a.y());
    const __m128i first = _mm_set1_epi32(x0);
    const __m128i last = _mm_set1_epi32(x1);
    for (int y = from; y <= to; y += 4) {
        const __m256d cy = _mm256_add_pd(_mm256_setr_pd(y, y + 1, y + 2, y + 3), half);
        const __m256d crossing = _mm256_add_pd(ax, _mm256_mul_pd(_mm256_sub_pd(cy, ay), xPerY));
        const __m256d low = _mm256_max_pd(left, _mm256_sub_pd(crossing, spread));
        const __m256d high = _mm256_min_pd(right, _mm256_add_pd(crossing, spread));
        const std::ptrdiff_t i = y - from;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(firsts + i),
            _mm_max_epi32(first, _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_sub_pd(low, half)))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lasts + i),
            _mm_min_epi32(last, _mm256_cvttpd_epi32(_mm256_ceil_pd(_mm256_sub_pd(high, half)))));
    }
}

// Sets the bits `from` to `to` of the bit list `words`.
inline void setBits(std::uint64_t* words, int from, int to)
{
    // Mostly a few bits of one word.
    if (from <= to && from >> 6 == to >> 6) {
        words[from >> 6] |= (~std::uint64_t(0) >> (63 - (to - from))) << (from & 63);
        return;
    }
    while (from <= to) {
        const int bit = from & 63;
        const int count = std::min(to - from + 1, 64 - bit);
        words[from >> 6] |= (count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1) << bit;
        from += count;
    }
}

// Covers the canvas's columns x0 to x1 of rows y0 to y1 within reach of `reaches` (sorted by the first
// row they reach) with `colour` (premultiplied), each pixel once at the largest coverage of the segments
// that reach it. A few rows at a time: each segment raises a byte a pixel to its coverage, eight pixels
// at a time, then the rows' covered pixels are composed.
[[gnu::target("avx2")]] void coverReachesWide(
    QImage& canvas, const std::vector<Reach>& reaches, int x0, int x1, int y0, int y1, QRgb colour)
{
    // The drawing thread's coverage bytes and, for each row, a bit for each eight of them that were written;
    // all 0 between calls.
    thread_local std::vector<std::uint8_t> cells;
    thread_local std::vector<std::uint64_t> written;
    thread_local std::vector<const Reach*> active;
    const int left = x0 & ~7;
    // A row's bytes reach seven past the last column, and past that to a whole group of eight.
    const int stride = ((x1 - left + 8) & ~7) + 8;
    const int words = (stride / 8 + 63) / 64;
    const int chunk = std::clamp(16384 / stride, 4, mostChunkRows);
    if (cells.size() < std::size_t(stride) * std::size_t(chunk)) {
        cells.resize(std::size_t(stride) * std::size_t(chunk));
    }
    if (written.size() < std::size_t(words) * std::size_t(chunk)) {
        written.resize(std::size_t(words) * std::size_t(chunk));
    }
    // Reached once: each use of a thread's own variable in the loops below would cost a call's saving and
    // restoring of the wide registers.
    std::uint8_t* const cellBytes = cells.data();
    std::uint64_t* const writtenBits = written.data();
    const __m256i source = _mm256_cvtepu8_epi16(_mm_set1_epi32(int(colour)));
    uchar* const bits = canvas.bits();
    const qsizetype bytesPerLine = canvas.bytesPerLine();
    const int width = canvas.width();
    std::size_t next = 0;
    active.clear();
    for (int top = y0; top <= y1; top += chunk) {
        const int bottom = std::min(y1, top + chunk - 1);
        reachingRows(reaches, next, active, top + 0.5, bottom + 0.5);
        for (const Reach* segment : active) {
            const Reach& s = *segment;
            const WideReach r = wideReach(s);
            const int from = std::max(top, ceilToInt(s.top - 0.5));
            const int to = std::min(bottom, floorToInt(s.bottom - 0.5));
            if (from > to) {
                continue;
            }
            // Four rows at a time: a chunk of rows and up to three more.
            alignas(16) int firsts[mostChunkRows + 3];
            alignas(16) int lasts[mostChunkRows + 3];
            columnsOfRows(s, from, to, x0, x1, firsts, lasts);
            for (int y = from; y <= to; ++y) {
                const double cy = y + 0.5;
                const int first = firsts[y - from];
                const int last = lasts[y - from];
                if (first > last) {
                    continue;
                }
                // The row's pixels are fetched into the cache while the chunk's coverage is worked out.
                const auto* pixels = reinterpret_cast<const char*>(bits + y * bytesPerLine);
                _mm_prefetch(pixels + first * 4, _MM_HINT_T0);
                _mm_prefetch(pixels + last * 4, _MM_HINT_T0);
                const std::size_t k = std::size_t(y - top);
                const int through = coverCells(cellBytes + k * std::size_t(stride), left, first, last, s, r, cy);
                setBits(writtenBits + k * std::size_t(words), (first - left) >> 3, through >> 3);
            }
        }
        for (int y = top; y <= bottom; ++y) {
            const std::size_t k = std::size_t(y - top);
            auto* row = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
            std::uint8_t* rowCells = cellBytes + k * std::size_t(stride);
            std::uint64_t* rowWritten = writtenBits + k * std::size_t(words);
            for (int word = 0; word < words; ++word) {
                for (std::uint64_t groups = std::exchange(rowWritten[word], 0); groups != 0; groups &= groups - 1) {
                    const int cell = (word * 64 + std::countr_zero(groups)) * 8;
                    blendEight(row, left + cell, width, rowCells + cell, source);
                }
            }
        }
    }
}
#endif

// Covers the pixels of the canvas within reach of the polyline `segments` (device pixels)
// with `colour`: each by reach minus its distance, at most 1, composed source over. Every segment reaches
// as far as `reachEach` says where given, `reach` otherwise. False, with nothing drawn, for points far off
// the canvas (or not numbers).
bool coverByDistance(QImage& canvas, const std::vector<Segment>& segments, const std::vector<double>* reachEach,
    double reach, QRgb colour)
{
    thread_local std::vector<float> coverage;
    thread_local std::vector<std::pair<int, int>> touched;
    thread_local std::vector<Reach> reaches;
    thread_local std::vector<const Reach*> active;
    if (segments.empty()) {
        return true;
    }
    const int alpha = qAlpha(colour);
    if (alpha == 0) {
        return true;
    }
    const QRgb premultiplied = qPremultiply(colour);
#if defined(__SSE2__)
    const __m128 k255 = _mm_set1_ps(255.0F);
    const __m128 half = _mm_set1_ps(0.5F);
    const __m128i zero8 = _mm_setzero_si128();
    const __m128i source16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(premultiplied)), zero8);
#endif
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
    const double farthest
        = reachEach && !reachEach->empty() ? *std::max_element(reachEach->begin(), reachEach->end()) : reach;
    const int x0 = std::max(0, int(std::floor(left - farthest)));
    const int x1 = std::min(canvas.width() - 1, int(std::ceil(right + farthest)));
    const int y0 = std::max(0, int(std::floor(top - farthest)));
    const int y1 = std::min(canvas.height() - 1, int(std::ceil(bottom + farthest)));
    if (x0 > x1 || y0 > y1) {
        return true;
    }
    reaches.clear();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const double r = reachEach ? (*reachEach)[i] : reach;
        const QPointF d = s.b - s.a;
        const double lengthSquared = QPointF::dotProduct(d, d);
        reaches.push_back({s.a, d, lengthSquared > 0 ? 1 / lengthSquared : 0.0, std::min(s.a.x(), s.b.x()) - r,
            std::max(s.a.x(), s.b.x()) + r, std::min(s.a.y(), s.b.y()) - r, std::max(s.a.y(), s.b.y()) + r,
            std::fabs(d.y()) > 1e-9 ? r * std::sqrt(lengthSquared) / std::fabs(d.y()) : 0.0,
            std::fabs(d.y()) > 1e-9 ? d.x() / d.y() : 0.0, r});
    }
    // The segments by the first row they reach, and those that reach the current row.
    std::sort(reaches.begin(), reaches.end(), [](const Reach& p, const Reach& q) { return p.top < q.top; });
#if defined(__SSE2__)
    if (hasAvx2()) {
        coverReachesWide(canvas, reaches, x0, x1, y0, y1, premultiplied);
        return true;
    }
#endif
    uchar* const bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    // Every cell at 0 (each is cleared as it is drawn), with three to spare past the last column for the
    // four-at-a-time coverage.
    coverage.assign(std::size_t(x1 - x0 + 1) + 3, 0.0F);
    // The columns each segment touched in this row: a line that crosses the row more than once leaves
    // the columns between untouched.
    touched.clear();
    std::size_t next = 0;
    active.clear();
    for (int y = y0; y <= y1; ++y) {
        const double cy = y + 0.5;
        touched.clear();
        reachingRows(reaches, next, active, cy, cy);
        for (const Reach* segment : active) {
            const Reach& s = *segment;
            const auto [first, last] = columnsWithinReach(s, cy, x0, x1);
            if (first > last) {
                continue;
            }
            touched.emplace_back(first, last);
            coverRow(coverage.data() + (first - x0), first + 0.5 - s.a.x(), last - first + 1, cy - s.a.y(), s.d,
                s.inverseLengthSquared, s.reach);
        }
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        // Each covered pixel once, source over with the colour at its coverage; a pixel is cleared as it
        // is drawn, so columns that two segments touched are not drawn twice.
        for (const auto& [first, last] : touched) {
            int x = first;
#if defined(__SSE2__)
            // Four pixels at a time, each channel in 16 bits: the same roundings as `byteMul`.
            for (; x + 3 <= last; x += 4) {
                float* cells = coverage.data() + (x - x0);
                const __m128i c = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(cells), k255), half));
                _mm_storeu_ps(cells, _mm_setzero_ps());
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(c, _mm_setzero_si128())) == 0xFFFF) {
                    continue;
                }
                const __m128i pairs = _mm_unpacklo_epi16(_mm_packs_epi32(c, c), _mm_packs_epi32(c, c));
                auto* at = reinterpret_cast<__m128i*>(row + x);
                const __m128i under = _mm_loadu_si128(at);
                _mm_storeu_si128(at,
                    _mm_packus_epi16(over(source16, _mm_unpacklo_epi32(pairs, pairs), _mm_unpacklo_epi8(under, zero8)),
                        over(source16, _mm_unpackhi_epi32(pairs, pairs), _mm_unpackhi_epi8(under, zero8))));
            }
#endif
            for (; x <= last; ++x) {
                float& cell = coverage[std::size_t(x - x0)];
                const int c = int(cell * 255.0F + 0.5F);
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

} // namespace

namespace {

bool strokeByDistance(const DirectTarget& target, const QPainterPath& path, const QPen& pen)
{
    const double width = pen.widthF() * target.scale;
    if (!target.image || width <= 1 || width > 48) {
        return false;
    }
    // The drawing thread's segments, kept from stroke to stroke.
    thread_local std::vector<Segment> segments;
    if (!segmentsOf(path, target.scale, target.offset, segments)) {
        return false;
    }
    // A pixel whose centre lies within `reach` of the line is touched; its coverage is reach minus the
    // distance, at most 1.
    return coverByDistance(*target.image, segments, nullptr, width / 2 + 0.5, pen.color().rgba());
}

// A thin line's segment and whether each of its ends is the end of its polyline (round-capped).
struct Line {
    QPointF a;
    QPointF b;
    bool capA;
    bool capB;
};

bool strokeHairline(const DirectTarget& target, const QPainterPath& path, const QPen& pen);
bool drawHairlines(QImage& canvas, const std::vector<Line>& lines, double width, QRgb colour);

} // namespace

bool strokeByDistance(QImage& image, const QPointF* points, int count, double width, QRgb colour)
{
    if (!(width > 1 && width <= 48)) {
        return false;
    }
    thread_local std::vector<Segment> segments;
    segments.clear();
    for (int i = 1; i < count; ++i) {
        segments.push_back({points[i - 1], points[i]});
    }
    return coverByDistance(image, segments, nullptr, width / 2 + 0.5, colour);
}

bool strokeHairline(QImage& image, const QPointF* points, int count, double width, QRgb colour)
{
    if (!(width > 0 && width <= 1)) {
        return false;
    }
    thread_local std::vector<Line> lines;
    lines.clear();
    constexpr double far = 1e6;
    for (int i = 0; i < count; ++i) {
        // Points far off the canvas (or not numbers) are the painter's to clip.
        if (!(std::fabs(points[i].x()) < far && std::fabs(points[i].y()) < far)) {
            return false;
        }
        if (i > 0) {
            lines.push_back({points[i - 1], points[i], i == 1, i + 1 == count});
        }
    }
    return drawHairlines(image, lines, width, colour);
}

bool fillDisc(QImage& image, QPointF centre, double radius, QRgb colour)
{
    if (!(radius > 0.5 && radius <= 4)) {
        return false;
    }
    // A disc is every point within its radius of its centre: a line of no length, round at its ends.
    thread_local std::vector<Segment> point(1);
    point.front() = {centre, centre};
    return coverByDistance(image, point, nullptr, radius + 0.5, colour);
}

bool strokeByDistance(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    return strokeByDistance(directTarget(painter, pen), path, pen);
}

bool fillDisc(QPainter& painter, QPointF centre, double radius, const QColor& colour)
{
    const DirectTarget target = directImage(painter);
    if (target.image
        && fillDisc(*target.image, centre * target.scale + target.offset, radius * target.scale, colour.rgba())) {
        return true;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
    return false;
}

bool fillDiscs(
    QPainter& painter, const std::vector<QPointF>& centres, const std::vector<double>& radii, const QColor& colour)
{
    const DirectTarget target = directImage(painter);
    if (!target.image || centres.size() != radii.size()) {
        return false;
    }
    if (centres.empty()) {
        return true;
    }
    // Each disc as a line of no length with its own reach, the drawing thread's lists kept from fill to fill.
    thread_local std::vector<Segment> points;
    thread_local std::vector<double> reaches;
    points.clear();
    reaches.clear();
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const double scaled = radii[i] * target.scale;
        if (!(scaled > 0.5 && scaled <= 24)) {
            return false;
        }
        const QPointF at = centres[i] * target.scale + target.offset;
        points.push_back({at, at});
        reaches.push_back(scaled + 0.5);
    }
    return coverByDistance(*target.image, points, &reaches, 0, colour.rgba());
}

bool strokeHairline(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    return strokeHairline(directTarget(painter, pen), path, pen);
}

namespace {

bool strokeHairline(const DirectTarget& target, const QPainterPath& path, const QPen& pen)
{
    const double scale = target.scale;
    const QPointF offset = target.offset;
    const double width = pen.widthF() * scale;
    if (!target.image || !(width > 0 && width <= 1)) {
        return false;
    }
    thread_local std::vector<Line> lines;
    lines.clear();
    constexpr double far = 1e6;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        const QPointF point = QPointF(e.x, e.y) * scale + offset;
        // Points far off the canvas (or not numbers) are the painter's to clip.
        if (!(std::fabs(point.x()) < far && std::fabs(point.y()) < far)) {
            return false;
        }
        if (e.type == QPainterPath::LineToElement) {
            const QPainterPath::Element& before = path.elementAt(std::max(i - 1, 0));
            lines.push_back({QPointF(before.x, before.y) * scale + offset, point,
                i == 0 || before.type == QPainterPath::MoveToElement,
                i + 1 == path.elementCount() || path.elementAt(i + 1).type == QPainterPath::MoveToElement});
        } else if (e.type != QPainterPath::MoveToElement) {
            return false;
        }
    }
    return drawHairlines(*target.image, lines, width, pen.color().rgba());
}

// Draws `lines` of `width` (a pixel or less) one pixel wide at the colour's opacity times the width.
bool drawHairlines(QImage& canvas, const std::vector<Line>& lines, double width, QRgb colour)
{
    // A line a pixel wide or less is drawn one pixel wide, its colour's opacity times its width.
    const int opacity = std::min(256, int(width * 256));
    const QRgb premultiplied = qPremultiply(colour);
    if (qAlpha(colour) == 0 || opacity == 0) {
        return true;
    }
    const int w = canvas.width();
    const int h = canvas.height();
    if (h <= 0) {
        return true;
    }
    uchar* const bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    const double toByte = opacity * (255.0 / 256.0);
#if defined(__SSE2__)
    const __m128i zero8 = _mm_setzero_si128();
    const __m128i source16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(premultiplied)), zero8);
    const bool wide = hasAvx2();
#endif
    const auto put = [&](int x, int y, double coverage) {
        const int c = int(coverage * toByte + 0.5);
        if (c <= 0 || unsigned(x) >= unsigned(w) || unsigned(y) >= unsigned(h)) {
            return;
        }
        auto* pixel = reinterpret_cast<QRgb*>(bits + y * stride) + x;
        const QRgb source = c >= 255 ? premultiplied : byteMul(premultiplied, c);
        *pixel = source + byteMul(*pixel, 255 - qAlpha(source));
    };
    for (Line line : lines) {
        const QPointF d = line.b - line.a;
        if (d.x() == 0 && d.y() == 0) {
            continue;
        }
        // A line's pixels lie within a pixel and a half of its ends' rows: a line wholly above or below the
        // canvas has none on it.
        if (std::max(line.a.y(), line.b.y()) + 2 < 0 || std::min(line.a.y(), line.b.y()) - 2 >= h) {
            continue;
        }
        // Along the line's longer axis, every pixel it crosses is shared between the two pixels across
        // it nearest the line, by how near their centres are; a round end reaches half a pixel further.
        const bool across = std::fabs(d.x()) >= std::fabs(d.y());
        const auto major = [&](QPointF p) { return across ? p.x() : p.y(); };
        const auto minor = [&](QPointF p) { return across ? p.y() : p.x(); };
        if (major(line.b) < major(line.a)) {
            std::swap(line.a, line.b);
            std::swap(line.capA, line.capB);
        }
        const double start = major(line.a) - (line.capA ? 0.5 : 0.0);
        const double end = major(line.b) + (line.capB ? 0.5 : 0.0);
        const double slope = (minor(line.b) - minor(line.a)) / (major(line.b) - major(line.a));
        int first = std::max(0, int(std::floor(start)));
        int last = std::min(across ? w - 1 : h - 1, int(std::ceil(end)) - 1);
        if (across && slope != 0) {
            // Only the columns whose two pixels can lie in the canvas's rows, with one to spare either side.
            const auto column = [&](double row) { return (row + 0.5 - minor(line.a)) / slope + major(line.a) - 0.5; };
            const double one = column(-2.0);
            const double other = column(h + 1.0);
            first = std::max(first, int(std::clamp(std::floor(std::min(one, other)) - 1, -1.0, double(w))));
            last = std::min(last, int(std::clamp(std::ceil(std::max(one, other)) + 1, -1.0, double(w))));
        } else if (across && !(minor(line.a) + 0.5 >= -1 && minor(line.a) - 1.5 < h)) {
            continue;
        }
        // The pixels a few steps ahead are fetched into the cache while these are blended: along a
        // steep line each step is another row of the image.
        constexpr int ahead = 12;
        const double aheadStart = minor(line.a) + (first + ahead + 0.5 - major(line.a)) * slope - 0.5;
        const auto prefetch = [&](int i) {
            const int k = i + ahead;
            const int m = int(aheadStart + (k - first - ahead) * slope);
            if (k <= last && unsigned(m) < unsigned(across ? h : w)) {
                __builtin_prefetch(across ? bits + m * stride + k * 4 : bits + k * stride + m * 4, 1);
            }
        };
        const auto step = [&](int i) {
            prefetch(i);
            const double along = std::min(i + 1.0, end) - std::max(double(i), start);
            if (along <= 0) {
                return;
            }
            const double position = minor(line.a) + (i + 0.5 - major(line.a)) * slope - 0.5;
            const int j = floorToInt(position);
            const double share = position - j;
#if defined(__SSE2__)
            // Both pixels on the canvas: blended together, each channel in 16 bits, rounded as `put` rounds.
            if (j >= 0 && j + 1 < (across ? h : w)) {
                const int near = int(along * (1 - share) * toByte + 0.5);
                const int next = int(along * share * toByte + 0.5);
                auto* one = reinterpret_cast<QRgb*>(bits + (across ? j : i) * stride) + (across ? i : j);
                auto* other = across ? reinterpret_cast<QRgb*>(reinterpret_cast<uchar*>(one) + stride) : one + 1;
                const __m128i under = _mm_unpacklo_epi8(
                    _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(*one)), _mm_cvtsi32_si128(int(*other))), zero8);
                const __m128i cover = _mm_unpacklo_epi64(_mm_set1_epi16(short(near)), _mm_set1_epi16(short(next)));
                const __m128i blended = _mm_packus_epi16(over(source16, cover, under), zero8);
                *one = QRgb(_mm_cvtsi128_si32(blended));
                *other = QRgb(_mm_cvtsi128_si32(_mm_srli_si128(blended, 4)));
                return;
            }
#endif
            if (across) {
                put(i, j, along * (1 - share));
                put(i, j + 1, along * share);
            } else {
                put(j, i, along * (1 - share));
                put(j + 1, i, along * share);
            }
        };
        int i = first;
#if defined(__SSE2__)
        if (wide) {
            const HairlineSteps steps{
                across, major(line.a), minor(line.a), slope, start, end, toByte, (across ? h : w) - 1, bits, stride};
            // Four steps at a time where all four lie on the canvas; one at a time where they do not.
            while (i <= last) {
                i = hairlineFour(steps, premultiplied, i, last);
                if (i + 3 > last) {
                    break;
                }
                for (const int group = i + 4; i < group; ++i) {
                    step(i);
                }
            }
        }
#endif
        for (; i <= last; ++i) {
            step(i);
        }
    }
    return true;
}

} // namespace

void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen)
{
    const DirectTarget target = directTarget(painter, pen);
    if (strokeByDistance(target, path, pen) || strokeHairline(target, path, pen)) {
        return;
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace quillfen::wallpaperdrawing
