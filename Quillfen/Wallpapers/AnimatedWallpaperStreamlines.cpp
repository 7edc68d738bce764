// The fluid tracers' streamlines: every tracer follows the field for 34 steps each frame, two sines and
// two cosines a step. The sine and cosine here are the classic reduction by quarter turns in three parts
// and two short polynomials, written once for one value and once for four, with the same operations in
// the same order, so that four tracers traced together land on the very points each traced alone does.
#include "Quillfen/Wallpapers/AnimatedWallpaperDrawing.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace quillfen::wallpaperdrawing {

namespace {

constexpr double fourOverPi = 1.27323954473516268615;
// A quarter of π in three parts, the first two exact in few bits so that an integer multiple of them is
// exact for the angles drawn here.
constexpr double quarterPi1 = 7.85398125648498535156E-1;
constexpr double quarterPi2 = 3.77489470793079817668E-8;
constexpr double quarterPi3 = 2.69515142907905952645E-15;
// sin z = z + z³ P(z²) and cos z = 1 − z²/2 + z⁴ Q(z²) for |z| at most π/4.
constexpr double sineTerms[6] = {1.58962301576546568060E-10, -2.50507477628578072866E-8, 2.75573136213857245213E-6,
    -1.98412698295895385996E-4, 8.33333333332211858878E-3, -1.66666666666666307295E-1};
constexpr double cosineTerms[6] = {-1.13585365213876817300E-11, 2.08757008419747316778E-9, -2.75573141792967388112E-7,
    2.48015872888517045348E-5, -1.38888888888730564116E-3, 4.16666666666665929218E-2};
// Beyond this the reduction loses its exactness; such angles go to the library.
constexpr double largestReduced = 67108864.0; // 2^26

double reflect(double v)
{
    if (v < 0) {
        return std::min(-v, 1.0);
    }
    if (v > 1) {
        return std::max(2 - v, 0.0);
    }
    return v;
}

} // namespace

void sinCos(double x, double& sine, double& cosine)
{
    const double ax = std::fabs(x);
    if (!(ax < largestReduced)) {
        sine = std::sin(x);
        cosine = std::cos(x);
        return;
    }
    // The even number of eighths of a turn nearest below or at |x|, and what is left of |x|.
    const double j = 2 * std::floor((std::floor(ax * fourOverPi) + 1) * 0.5);
    const double z = ((ax - j * quarterPi1) - j * quarterPi2) - j * quarterPi3;
    const double zz = z * z;
    double p = sineTerms[0];
    double q = cosineTerms[0];
    for (int k = 1; k < 6; ++k) {
        p = p * zz + sineTerms[k];
        q = q * zz + cosineTerms[k];
    }
    const double sinZ = z + z * zz * p;
    const double cosZ = (1.0 - 0.5 * zz) + zz * zz * q;
    const int octant = int(j) & 7;
    const bool swapped = (octant & 2) != 0;
    sine = swapped ? cosZ : sinZ;
    cosine = swapped ? sinZ : cosZ;
    if (((octant & 4) != 0) != std::signbit(x)) {
        sine = -sine;
    }
    if (((octant + 2) & 4) != 0) {
        cosine = -cosine;
    }
}

QPointF TracerField::velocity(double x, double y) const
{
    const double dx = x - c;
    const double dy = y - d;
    const double k = 1 / (dx * dx + dy * dy + 0.055);
    double sinU = 0;
    double cosU = 0;
    double sinV = 0;
    double cosV = 0;
    sinCos(f * y - a1, sinU, cosU);
    sinCos(a2 + f * x, sinV, cosV);
    const double vx = f * cosU * sinV - 0.72 * vorticity * k * dy;
    const double vy = -f * sinU * cosV + 0.72 * vorticity * k * dx;
    return {vx, vy};
}

namespace {

// One tracer's 34 steps from its start, one at a time.
void traceOne(const TracerField& field, double step, double x, double y, double w, double h, QPointF* points)
{
    points[0] = QPointF(x * w, y * h);
    for (int s = 1; s < tracerPoints; ++s) {
        const QPointF v = field.velocity(x, y);
        const double length = std::max(std::sqrt(v.x() * v.x() + v.y() * v.y()), 0.001);
        x = reflect(x + step * v.x() / length);
        y = reflect(y + step * v.y() / length);
        points[s] = QPointF(x * w, y * h);
    }
}

#if defined(__SSE2__)
// Whole 64-bit lanes set where `value` has bit `b`.
[[gnu::target("avx2")]] inline __m256d bit(__m256i value, int b)
{
    return _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(value, _mm256_set1_epi64x(b)), _mm256_set1_epi64x(b)));
}

// `sinCos` of four angles, each below 2^26 in size, by the same operations.
[[gnu::target("avx2")]] inline void sinCosFour(__m256d x, __m256d& sine, __m256d& cosine)
{
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d ax = _mm256_andnot_pd(signBit, x);
    const __m256d eighths = _mm256_floor_pd(_mm256_mul_pd(ax, _mm256_set1_pd(fourOverPi)));
    const __m256d j = _mm256_mul_pd(_mm256_set1_pd(2.0),
        _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(eighths, _mm256_set1_pd(1.0)), _mm256_set1_pd(0.5))));
    const __m256d z = _mm256_sub_pd(_mm256_sub_pd(_mm256_sub_pd(ax, _mm256_mul_pd(j, _mm256_set1_pd(quarterPi1))),
                                        _mm256_mul_pd(j, _mm256_set1_pd(quarterPi2))),
        _mm256_mul_pd(j, _mm256_set1_pd(quarterPi3)));
    const __m256d zz = _mm256_mul_pd(z, z);
    __m256d p = _mm256_set1_pd(sineTerms[0]);
    __m256d q = _mm256_set1_pd(cosineTerms[0]);
    for (int k = 1; k < 6; ++k) {
        p = _mm256_add_pd(_mm256_mul_pd(p, zz), _mm256_set1_pd(sineTerms[k]));
        q = _mm256_add_pd(_mm256_mul_pd(q, zz), _mm256_set1_pd(cosineTerms[k]));
    }
    const __m256d sinZ = _mm256_add_pd(z, _mm256_mul_pd(_mm256_mul_pd(z, zz), p));
    const __m256d cosZ = _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(_mm256_set1_pd(0.5), zz)),
        _mm256_mul_pd(_mm256_mul_pd(zz, zz), q));
    // The octant in each 64-bit lane's low half, then masks of whole lanes from its bits.
    const __m256i octant = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(j));
    const __m256d swapped = bit(octant, 2);
    // The sine takes the angle's sign (also that of -0), flipped in the lower half turn's octants.
    const __m256d sineSign = _mm256_xor_pd(_mm256_and_pd(bit(octant, 4), signBit), _mm256_and_pd(x, signBit));
    const __m256d cosineNegative = bit(_mm256_add_epi64(octant, _mm256_set1_epi64x(2)), 4);
    sine = _mm256_xor_pd(_mm256_blendv_pd(sinZ, cosZ, swapped), sineSign);
    cosine = _mm256_xor_pd(_mm256_blendv_pd(cosZ, sinZ, swapped), _mm256_and_pd(cosineNegative, signBit));
}

[[gnu::target("avx2")]] inline __m256d reflectFour(__m256d v)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d below = _mm256_min_pd(_mm256_sub_pd(zero, v), one);
    const __m256d above = _mm256_max_pd(_mm256_sub_pd(_mm256_set1_pd(2.0), v), zero);
    const __m256d low = _mm256_cmp_pd(v, zero, _CMP_LT_OQ);
    const __m256d high = _mm256_cmp_pd(v, one, _CMP_GT_OQ);
    return _mm256_blendv_pd(_mm256_blendv_pd(v, above, high), below, low);
}

// Point s of four tracers' streamlines at (x, y) scaled by (w, h).
[[gnu::target("avx2")]] inline void putFour(__m256d x, __m256d y, __m256d w, __m256d h, QPointF* points, int s)
{
    alignas(32) double px[4];
    alignas(32) double py[4];
    _mm256_store_pd(px, _mm256_mul_pd(x, w));
    _mm256_store_pd(py, _mm256_mul_pd(y, h));
    for (int k = 0; k < 4; ++k) {
        points[k * tracerPoints + s] = QPointF(px[k], py[k]);
    }
}

// Four tracers' steps together, one tracer a lane, by the operations of `traceOne`; false, with nothing
// traced, where an angle could grow beyond what `sinCosFour` reduces.
[[gnu::target("avx2")]] bool traceFour(const TracerField* fields, const double* steps, const double* xs,
    const double* ys, double w, double h, QPointF* points)
{
    const double f = fields[0].f;
    const double vorticity = fields[0].vorticity;
    double largest = 0;
    for (int k = 0; k < 4; ++k) {
        if (fields[k].f != f || fields[k].vorticity != vorticity) {
            return false;
        }
        largest = std::max({largest, std::fabs(fields[k].a1), std::fabs(fields[k].a2)});
    }
    // Every coordinate stays within [0, 1], so each angle is at most |f| from a1 or a2.
    if (!(largest + std::fabs(f) < largestReduced / 2)) {
        return false;
    }
    const __m256d vf = _mm256_set1_pd(f);
    const __m256d negativeF = _mm256_set1_pd(-f);
    const __m256d pull = _mm256_set1_pd(0.72 * vorticity);
    const __m256d a1 = _mm256_setr_pd(fields[0].a1, fields[1].a1, fields[2].a1, fields[3].a1);
    const __m256d a2 = _mm256_setr_pd(fields[0].a2, fields[1].a2, fields[2].a2, fields[3].a2);
    const __m256d c = _mm256_setr_pd(fields[0].c, fields[1].c, fields[2].c, fields[3].c);
    const __m256d d = _mm256_setr_pd(fields[0].d, fields[1].d, fields[2].d, fields[3].d);
    const __m256d step = _mm256_loadu_pd(steps);
    const __m256d vw = _mm256_set1_pd(w);
    const __m256d vh = _mm256_set1_pd(h);
    __m256d x = _mm256_loadu_pd(xs);
    __m256d y = _mm256_loadu_pd(ys);
    putFour(x, y, vw, vh, points, 0);
    for (int s = 1; s < tracerPoints; ++s) {
        const __m256d dx = _mm256_sub_pd(x, c);
        const __m256d dy = _mm256_sub_pd(y, d);
        const __m256d k = _mm256_div_pd(_mm256_set1_pd(1.0),
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_set1_pd(0.055)));
        __m256d sinU;
        __m256d cosU;
        __m256d sinV;
        __m256d cosV;
        sinCosFour(_mm256_sub_pd(_mm256_mul_pd(vf, y), a1), sinU, cosU);
        sinCosFour(_mm256_add_pd(a2, _mm256_mul_pd(vf, x)), sinV, cosV);
        const __m256d pulled = _mm256_mul_pd(pull, k);
        const __m256d vx = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(vf, cosU), sinV), _mm256_mul_pd(pulled, dy));
        const __m256d vy
            = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(negativeF, sinU), cosV), _mm256_mul_pd(pulled, dx));
        const __m256d length = _mm256_max_pd(
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(vx, vx), _mm256_mul_pd(vy, vy))), _mm256_set1_pd(0.001));
        x = reflectFour(_mm256_add_pd(x, _mm256_div_pd(_mm256_mul_pd(step, vx), length)));
        y = reflectFour(_mm256_add_pd(y, _mm256_div_pd(_mm256_mul_pd(step, vy), length)));
        putFour(x, y, vw, vh, points, s);
    }
    return true;
}

#endif

} // namespace

void traceStreamlines(const TracerField* fields, const double* steps, const double* xs, const double* ys, int count,
    double w, double h, QPointF* points, bool together)
{
    int i = 0;
#if defined(__SSE2__)
    if (together && hasAvx2()) {
        for (; i + 4 <= count; i += 4) {
            if (!traceFour(fields + i, steps + i, xs + i, ys + i, w, h, points + i * tracerPoints)) {
                for (int k = i; k < i + 4; ++k) {
                    traceOne(fields[k], steps[k], xs[k], ys[k], w, h, points + k * tracerPoints);
                }
            }
        }
    }
#else
    (void)together;
#endif
    for (; i < count; ++i) {
        traceOne(fields[i], steps[i], xs[i], ys[i], w, h, points + i * tracerPoints);
    }
}

} // namespace quillfen::wallpaperdrawing
