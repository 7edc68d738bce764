// Colour grades in linear light: plans made once per picture, applied to rows eight pixels at a time,
// every operation on registers that hold one channel of the eight.

#include "Quillfen/VideoEditor/Model/VideoEditorColorRenderer.h"

#include "Quillfen/Foundation/SrgbCodePacking.h"
#include "Quillfen/Foundation/SrgbTransfer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <immintrin.h>

// The eight-float vectors of the row work never leave this file, so how they are passed between
// its functions does not matter (GCC reports it at the end of the file).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quillfen {

namespace {

// Rec. 709 luma weights of linear light.
constexpr float lumaRed = 0.2126f;
constexpr float lumaGreen = 0.7152f;
constexpr float lumaBlue = 0.0722f;

constexpr std::size_t block = VideoEditorColorRenderer::blockPixels;

using Matrix3 = std::array<double, 9>;

Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                m[static_cast<std::size_t>(r * 3 + c)]
                    += a[static_cast<std::size_t>(r * 3 + k)] * b[static_cast<std::size_t>(k * 3 + c)];
    return m;
}

std::array<double, 3> multiply(const Matrix3& a, const std::array<double, 3>& v)
{
    return {a[0] * v[0] + a[1] * v[1] + a[2] * v[2], a[3] * v[0] + a[4] * v[1] + a[5] * v[2],
        a[6] * v[0] + a[7] * v[1] + a[8] * v[2]};
}

constexpr Matrix3 linearSrgbToXyz{
    0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522, 0.0721750, 0.0193339, 0.1191920, 0.9503041};
constexpr Matrix3 xyzToLinearSrgb{
    3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108, 0.0415560, 0.0556434, -0.2040259, 1.0572252};
// Bradford cone responses and their inverse.
constexpr Matrix3 bradford{0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
constexpr Matrix3 bradfordInverse{
    0.9869929, -0.1470543, 0.1599627, 0.4323053, 0.5183603, 0.0492912, -0.0085287, 0.0400428, 0.9684867};

// The white (Y = 1) of a black body at `kelvin` (the cubic fits of the Planckian locus, good from
// 1667 K to 25000 K), moved off the locus by `tint`: positive towards green, 150 a shift of 0.03 in
// the CIE 1960 v coordinate.
std::array<double, 3> whitePoint(double kelvin, double tint)
{
    const double t = std::clamp(kelvin, 1667.0, 25000.0);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double x = t <= 4000 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                               : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x;
    const double x3 = x2 * x;
    double y;
    if (t <= 2222)
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    else if (t <= 4000)
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    const double d = -2 * x + 12 * y + 3;
    const double u = 4 * x / d;
    const double v = 6 * y / d + tint * 0.0002;
    const double e = 2 * u - 8 * v + 4;
    const double wx = 3 * u / e;
    const double wy = 2 * v / e;
    return {wx / wy, 1, (1 - wx - wy) / wy};
}

// The linear-light matrix that adapts a picture lit at `from` to one lit at `to` (Bradford).
Matrix3 adaptation(const std::array<double, 3>& from, const std::array<double, 3>& to)
{
    const auto source = multiply(bradford, from);
    const auto target = multiply(bradford, to);
    const Matrix3 scale{target[0] / source[0], 0, 0, 0, target[1] / source[1], 0, 0, 0, target[2] / source[2]};
    return multiply(xyzToLinearSrgb, multiply(bradfordInverse, multiply(scale, multiply(bradford, linearSrgbToXyz))));
}

bool isIdentityCurves(const std::vector<VideoEditorColor::Curve>& curves)
{
    if (curves.size() != 4)
        return false;
    for (const VideoEditorColor::Curve& curve : curves) {
        if (curve.size() != 5)
            return false;
        for (std::size_t j = 0; j < 5; ++j)
            if (curve[j] != static_cast<double>(j) * 0.25)
                return false;
    }
    return true;
}

} // namespace

// The block work for each instruction set; apply picks the widest the processor has.
#define VIDEOEDITOR_GRADE_AVX2 0
#define VIDEOEDITOR_GRADE_AVX512 0
namespace videoeditor_grade_baseline {
#include "Quillfen/VideoEditor/Model/VideoEditorColorRendererBlock.inc"
} // namespace videoeditor_grade_baseline

#pragma GCC push_options
#pragma GCC target("avx2,fma")
#undef VIDEOEDITOR_GRADE_AVX2
#define VIDEOEDITOR_GRADE_AVX2 1
namespace videoeditor_grade_avx2 {
#include "Quillfen/VideoEditor/Model/VideoEditorColorRendererBlock.inc"
} // namespace videoeditor_grade_avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512dq")
// GCC 12's AVX-512 intrinsics start from a deliberately undefined register and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#undef VIDEOEDITOR_GRADE_AVX512
#define VIDEOEDITOR_GRADE_AVX512 1
namespace videoeditor_grade_avx512 {
#include "Quillfen/VideoEditor/Model/VideoEditorColorRendererBlock.inc"
} // namespace videoeditor_grade_avx512
#undef VIDEOEDITOR_GRADE_AVX2
#undef VIDEOEDITOR_GRADE_AVX512
#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace {

// What `take` gives of the entry of `entries` that `matches`, else of one that `make` makes, inserted as
// the newest (the oldest let go beyond `limit`; a hit does not move an entry). Made outside `lock`: two
// threads missing on the same key may both make one, and the first inserted is kept.
template <typename Entry, typename Matches, typename Take, typename Make>
auto cachedEntry(
    std::mutex& lock, std::vector<Entry>& entries, std::size_t limit, Matches matches, Take take, Make make)
{
    {
        const std::lock_guard held(lock);
        for (const Entry& entry : entries)
            if (matches(entry))
                return take(entry);
    }
    Entry made = make();
    const std::lock_guard held(lock);
    for (const Entry& entry : entries)
        if (matches(entry))
            return take(entry);
    if (entries.size() >= limit)
        entries.erase(entries.begin());
    entries.push_back(std::move(made));
    return take(entries.back());
}

// The block work of `set`, or of the widest set the processor runs when that is narrower.
template <typename Work>
Work* ofSet(VideoEditorColorRenderer::InstructionSet set, Work& baseline, Work& avx2, Work& avx512)
{
    using Set = VideoEditorColorRenderer::InstructionSet;
    switch (std::min(set, VideoEditorColorRenderer::widestInstructionSet())) {
    case Set::avx512:
        return &avx512;
    case Set::avx2:
        return &avx2;
    case Set::baseline:
        break;
    }
    return &baseline;
}

} // namespace

VideoEditorColorRenderer::InstructionSet VideoEditorColorRenderer::narrowedInstructionSet(
    InstructionSet processor, const char* limit)
{
    if (limit == nullptr)
        return processor;
    const std::string_view name(limit);
    const InstructionSet named = name == "baseline" ? InstructionSet::baseline
        : name == "avx2"                            ? InstructionSet::avx2
                                                    : InstructionSet::avx512;
    return std::min(processor, named);
}

VideoEditorColorRenderer::InstructionSet VideoEditorColorRenderer::widestInstructionSet()
{
    static const InstructionSet widest = [] {
        __builtin_cpu_init();
        InstructionSet processor = InstructionSet::avx512;
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
            processor = InstructionSet::baseline;
        else if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512dq"))
            processor = InstructionSet::avx2;
        return narrowedInstructionSet(processor, std::getenv("QUILLFEN_INSTRUCTION_SET"));
    }();
    return widest;
}

double VideoEditorColorRenderer::toneGain(double luminance, double shadows, double highlights)
{
    // On p, the square root of the luminance (close to how bright it looks): shadows lift (or sink)
    // the dark tones most around a third, q = p·a with a = 1 + 1.5·shadows·(1 − p)²; highlights
    // below 1 pull the bright tones down, q − 0.5·(1 − highlights)·q³. The luminance's gain is the
    // square of the new p over the old, a − 0.5·(1 − highlights)·a³·luminance, squared, never below 0.
    const double l = std::clamp(luminance, 0.0, 1.0);
    const double p = std::sqrt(l);
    const double a = 1 + 1.5 * shadows * (1 - p) * (1 - p);
    const double ratio = std::max(a - 0.5 * (1 - highlights) * a * a * a * l, 0.0);
    return ratio * ratio;
}

bool VideoEditorColorRenderer::isNeutral(const VideoEditorColor& color)
{
    return color.contrast == 1 && color.vibrance == 0 && color.shadows == 0 && color.highlights == 1
        && color.temperature == 0 && color.tint == 0 && color.neutralRed == 1 && color.neutralGreen == 1
        && color.neutralBlue == 1 && isIdentityCurves(color.curves);
}

bool VideoEditorColorRenderer::prepare(const VideoEditorColor& color, Plan& plan)
{
    plan.steps = 0;
    plan.curveSteps.reset();
    if (isNeutral(color))
        return false;
    if (color.contrast != 1) {
        plan.steps |= contrastStep;
        plan.contrast = static_cast<float>(color.contrast);
    }
    if (color.shadows != 0 || color.highlights != 1) {
        plan.steps |= shadowsHighlightsStep;
        plan.shadows = static_cast<float>(color.shadows);
        plan.highlights = static_cast<float>(color.highlights);
    }
    if (color.vibrance != 0) {
        plan.steps |= vibranceStep;
        plan.vibrance = static_cast<float>(color.vibrance);
    }
    if (color.temperature != 0 || color.tint != 0) {
        plan.steps |= temperatureTintStep;
        plan.targetTemperature = 6500 + color.temperature;
        plan.targetTint = color.tint;
        const Matrix3 m = adaptation(whitePoint(plan.targetTemperature, plan.targetTint), whitePoint(6500, 0));
        for (std::size_t i = 0; i < 9; ++i)
            plan.whiteBalance[i] = static_cast<float>(m[i]);
    }
    const bool gains = color.neutralRed != 1 || color.neutralGreen != 1 || color.neutralBlue != 1;
    plan.gains = {static_cast<float>(color.neutralRed), static_cast<float>(color.neutralGreen),
        static_cast<float>(color.neutralBlue)};
    if (gains)
        plan.steps |= channelGainsStep;
    if (color.curves.size() == 4 && !isIdentityCurves(color.curves)) {
        plan.steps |= curvesStep;
        plan.curveSteps = curveSteps(color.curves, plan.gains);
    }
    return true;
}

std::shared_ptr<const VideoEditorColorRenderer::CurveSteps> VideoEditorColorRenderer::curveSteps(
    const std::vector<VideoEditorColor::Curve>& curves, const std::array<float, 3>& gains)
{
    using Steps = std::shared_ptr<const CurveSteps>;
    const auto matches = [&](const Steps& steps) { return steps->gains == gains && steps->curves == curves; };
    return cachedEntry(
        m_lock, m_steps, cacheSize, matches, [](const Steps& steps) { return steps; },
        [&] {
            const CurveTable table = curveTable(curves);
            auto made = std::make_shared<CurveSteps>();
            made->curves = curves;
            made->gains = gains;
            constexpr int entries = SrgbByteTables::encodeSteps + 1;
            const SrgbByteTables& srgb = SrgbByteTables::shared();
            for (std::size_t c = 0; c < 3; ++c) {
                std::vector<float>& values = made->values[c];
                std::vector<std::uint8_t>& codes = made->codes[c];
                values.resize(entries);
                codes.resize(entries);
                for (int i = 0; i < entries; ++i) {
                    // Entry i is the input i ÷ encodeSteps, at i ÷ 512 between the 33 nodes (exact in float).
                    const float position = static_cast<float>(i) / (SrgbByteTables::encodeSteps / 32);
                    const int node = std::min(static_cast<int>(position), 31);
                    const float low = table[static_cast<std::size_t>(node) * 3 + c] * gains[c];
                    const float next = table[static_cast<std::size_t>(node + 1) * 3 + c] * gains[c];
                    const float value = low + (next - low) * (position - static_cast<float>(node));
                    values[static_cast<std::size_t>(i)] = value;
                    codes[static_cast<std::size_t>(i)] = srgb.encode(value);
                }
            }
            return Steps(std::move(made));
        });
}

void VideoEditorColorRenderer::apply(const Plan& plan, float* rgb, std::size_t count)
{
    apply(plan, rgb, count, widestInstructionSet());
}

void VideoEditorColorRenderer::apply(const Plan& plan, float* rgb, std::size_t count, InstructionSet set)
{
    if (plan.steps == 0)
        return;
    const auto work = ofSet(set, videoeditor_grade_baseline::gradeBlock, videoeditor_grade_avx2::gradeBlock,
        videoeditor_grade_avx512::gradeBlock);
    for (std::size_t first = 0; first < count; first += block)
        work(plan, rgb + first * 3, std::min(block, count - first));
}

void VideoEditorColorRenderer::applyEncoded(const Plan& plan, const float* rgb, std::size_t count, std::uint32_t* out)
{
    applyEncoded(plan, rgb, count, out, widestInstructionSet());
}

void VideoEditorColorRenderer::applyEncoded(
    const Plan& plan, const float* rgb, std::size_t count, std::uint32_t* out, InstructionSet set)
{
    const auto work = ofSet(set, videoeditor_grade_baseline::gradeBlockEncoded,
        videoeditor_grade_avx2::gradeBlockEncoded, videoeditor_grade_avx512::gradeBlockEncoded);
    for (std::size_t first = 0; first < count; first += block)
        work(plan, rgb + first * 3, std::min(block, count - first), out + first);
}

void VideoEditorColorRenderer::apply(const VideoEditorColor& color, float* rgb, std::size_t count)
{
    Plan plan;
    if (prepare(color, plan))
        apply(plan, rgb, count);
}

double VideoEditorColorRenderer::curveSlope(const VideoEditorColor::Curve& curve, int index)
{
    if (index <= 0)
        return curve[1] - curve[0];
    if (index >= 4)
        return curve[4] - curve[3];
    const double a = curve[static_cast<std::size_t>(index)] - curve[static_cast<std::size_t>(index - 1)];
    const double b = curve[static_cast<std::size_t>(index + 1)] - curve[static_cast<std::size_t>(index)];
    if (a * b <= 0)
        return 0;
    return 2 * a * b / (a + b);
}

double VideoEditorColorRenderer::curveValue(const VideoEditorColor::Curve& curve, double x)
{
    x = std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
    if (curve.size() != 5)
        return x;
    const double s = 4 * x;
    const int k = std::min(static_cast<int>(std::floor(s)), 3);
    const double t = s - k;
    const double m0 = curveSlope(curve, k);
    const double m1 = curveSlope(curve, k + 1);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * curve[static_cast<std::size_t>(k)] + (t3 - 2 * t2 + t) * m0
        + (-2 * t3 + 3 * t2) * curve[static_cast<std::size_t>(k + 1)] + (t3 - t2) * m1;
    return std::clamp(v, 0.0, 1.0);
}

VideoEditorColorRenderer::CurveTable VideoEditorColorRenderer::curveTable(
    const std::vector<VideoEditorColor::Curve>& curves)
{
    using Entry = std::pair<std::vector<VideoEditorColor::Curve>, CurveTable>;
    const auto matches = [&](const Entry& entry) { return entry.first == curves; };
    return cachedEntry(
        m_lock, m_tables, cacheSize, matches, [](const Entry& entry) { return entry.second; },
        [&] {
            Entry made{curves, {}};
            const VideoEditorColor::Curve identity{0, 0.25, 0.5, 0.75, 1};
            const auto curve = [&](std::size_t i) -> const VideoEditorColor::Curve& {
                return i < curves.size() ? curves[i] : identity;
            };
            for (int i = 0; i <= 32; ++i) {
                const double m = curveValue(curve(0), i / 32.0);
                for (std::size_t c = 0; c < 3; ++c)
                    made.second[static_cast<std::size_t>(i) * 3 + c] = static_cast<float>(curveValue(curve(1 + c), m));
            }
            return made;
        });
}

bool VideoEditorColorRenderer::holdsTable(const std::vector<VideoEditorColor::Curve>& curves)
{
    const std::lock_guard lock(m_lock);
    return std::any_of(m_tables.begin(), m_tables.end(), [&](const auto& entry) { return entry.first == curves; });
}

} // namespace quillfen
