// The colour grade on known linear-light pixels: which operations a grade runs, what each does, their
// order, whole rows against single pixels, and the curve tables with their cache.
#include "Quillfen/VideoEditor/Model/VideoEditorColorRenderer.h"
#include "Quillfen/Foundation/SrgbTransfer.h"
#include "tests/Quillfen/VideoEditor/VideoEditorGradeSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quillfen::videoeditor_color_renderer_test {

namespace {

using R = VideoEditorColorRenderer;
using Pixel = std::array<float, 3>;

Pixel graded(const VideoEditorColor& color, Pixel pixel)
{
    VideoEditorColorRenderer renderer;
    renderer.apply(color, pixel.data(), 1);
    return pixel;
}

// The neutral grade shaped by `shape`.
template <typename F> VideoEditorColor with(F shape)
{
    VideoEditorColor color;
    shape(color);
    return color;
}

float luma(const Pixel& p)
{
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

} // namespace

TEST(VideoEditorColorRenderer, EachSettingRunsOnlyItsOwnOperation)
{
    const struct {
        const char* name;
        VideoEditorColor color;
        unsigned steps;
    } cases[] = {
        {"neutral", VideoEditorColor(), 0},
        {"contrast", with([](auto& c) { c.contrast = 1.3; }), R::contrastStep},
        {"shadows", with([](auto& c) { c.shadows = -0.2; }), R::shadowsHighlightsStep},
        {"highlights", with([](auto& c) { c.highlights = 0.5; }), R::shadowsHighlightsStep},
        {"vibrance", with([](auto& c) { c.vibrance = 0.5; }), R::vibranceStep},
        {"temperature", with([](auto& c) { c.temperature = 500; }), R::temperatureTintStep},
        {"tint", with([](auto& c) { c.tint = -20; }), R::temperatureTintStep},
        {"one curve value", with([](auto& c) { c.curves[2][3] = 0.8; }), R::curvesStep},
        {"green gain", with([](auto& c) { c.neutralGreen = 1.2; }), R::channelGainsStep},
        {"curves and gains", with([](auto& c) { c.curves[0][1] = 0.3, c.neutralBlue = 2; }),
            R::curvesStep | R::channelGainsStep},
    };
    VideoEditorColorRenderer renderer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoEditorColorRenderer::Plan plan;
        EXPECT_EQ(renderer.prepare(c.color, plan), c.steps != 0);
        EXPECT_EQ(plan.steps, c.steps);
        EXPECT_EQ(R::isNeutral(c.color), c.steps == 0);
    }

    // The white point the picture is adapted from: 6500 K plus the temperature, with the tint.
    VideoEditorColorRenderer::Plan plan;
    renderer.prepare(with([](auto& c) { c.temperature = 500; }), plan);
    EXPECT_EQ(plan.targetTemperature, 7000);
    EXPECT_EQ(plan.targetTint, 0);
}

TEST(VideoEditorColorRenderer, TheNeutralGradeLeavesEveryValueAsItIs)
{
    // A red frame stays red, to the bit, and so do values outside 0 ... 1 and NaN.
    std::vector<float> frame;
    for (int i = 0; i < 100; ++i)
        frame.insert(frame.end(), {1, 0, 0});
    frame.insert(frame.end(), {-0.5f, 3.5f, std::numeric_limits<float>::quiet_NaN()});
    std::vector<float> copy = frame;
    VideoEditorColorRenderer renderer;
    renderer.apply(VideoEditorColor(), frame.data(), frame.size() / 3);
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        EXPECT_EQ(frame[i], copy[i]) << i;
    EXPECT_TRUE(std::isnan(frame.back()));
}

TEST(VideoEditorColorRenderer, OperationsOnKnownPixels)
{
    const struct {
        const char* name;
        VideoEditorColor color;
        Pixel in;
        Pixel want;
    } cases[] = {
        {"contrast pivots on 0.5", with([](auto& c) { c.contrast = 2; }), {0.25f, 0.5f, 0.75f}, {0, 0.5f, 1}},
        {"contrast 0 is flat grey", with([](auto& c) { c.contrast = 0; }), {0.1f, 0.9f, 0.3f}, {0.5f, 0.5f, 0.5f}},
        {"gains multiply each channel", with([](auto& c) { c.neutralRed = 2, c.neutralBlue = 0.5; }),
            {0.2f, 0.2f, 0.2f}, {0.4f, 0.2f, 0.1f}},
        {"vibrance leaves grey", with([](auto& c) { c.vibrance = 1; }), {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}},
        // Luma 0.22126; chroma 0.1 gives the factor 1 + 0.9.
        {"vibrance widens muted colour", with([](auto& c) { c.vibrance = 1; }), {0.3f, 0.2f, 0.2f},
            {0.22126f + 0.07874f * 1.9f, 0.22126f - 0.02126f * 1.9f, 0.22126f - 0.02126f * 1.9f}},
        {"vibrance -1 mutes muted colour most", with([](auto& c) { c.vibrance = -1; }), {0.3f, 0.2f, 0.2f},
            {0.22126f + 0.007874f, 0.22126f - 0.002126f, 0.22126f - 0.002126f}},
        // 1 − 0.5·1·1 = 0.5, squared.
        {"highlights 0 quarter white", with([](auto& c) { c.highlights = 0; }), {1, 1, 1}, {0.25f, 0.25f, 0.25f}},
        {"tone leaves black", with([](auto& c) { c.shadows = 1; }), {0, 0, 0}, {0, 0, 0}},
        {"inverting master curve", with([](auto& c) {
             c.curves[0] = {1, 0.75, 0.5, 0.25, 0};
         }),
            {0.1f, 0.5f, 0.8f}, {0.9f, 0.5f, 0.2f}},
        {"curves clamp their input", with([](auto& c) {
             c.curves[1] = {0, 0.3, 0.6, 0.8, 0.9};
         }),
            {1.7f, -0.3f, 0.5f}, {0.9f, 0, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixel got = graded(c.color, c.in);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(got[static_cast<std::size_t>(ch)], c.want[static_cast<std::size_t>(ch)], 2e-4) << ch;
    }
}

TEST(VideoEditorColorRenderer, ShadowsHighlightsTemperatureAndTintMoveTheRightWay)
{
    const Pixel grey{0.18f, 0.18f, 0.18f};
    VideoEditorColor color;
    color.shadows = 0.6;
    const Pixel lifted = graded(color, grey);
    EXPECT_GT(lifted[0], 0.18f);
    EXPECT_FLOAT_EQ(lifted[0], lifted[2]) << "a grey stays grey";
    EXPECT_NEAR(lifted[0], 0.18 * R::toneGain(0.18, 0.6, 1), 1e-5);
    color.shadows = -0.6;
    EXPECT_LT(graded(color, grey)[0], 0.18f);
    // Pulled highlights darken white more than they darken the dark tones.
    color = VideoEditorColor();
    color.highlights = 0.5;
    EXPECT_LT(R::toneGain(1, 0, 0.5), R::toneGain(0.05, 0, 0.5));
    EXPECT_GT(R::toneGain(0.05, 0, 0.5), 0.97);

    // A higher target temperature warms grey, a lower one cools it; a positive tint turns it magenta.
    color = VideoEditorColor();
    color.temperature = 2000;
    const Pixel warm = graded(color, {0.5f, 0.5f, 0.5f});
    EXPECT_GT(warm[0], warm[1]);
    EXPECT_GT(warm[1], warm[2]);
    color.temperature = -2000;
    const Pixel cool = graded(color, {0.5f, 0.5f, 0.5f});
    EXPECT_LT(cool[0], cool[2]);
    color = VideoEditorColor();
    color.tint = 100;
    const Pixel magenta = graded(color, {0.5f, 0.5f, 0.5f});
    EXPECT_LT(magenta[1], magenta[0]);
    EXPECT_LT(magenta[1], magenta[2]);
    EXPECT_NEAR(luma(magenta), 0.5f, 0.05f) << "white balance keeps the light about the same";
}

TEST(VideoEditorColorRenderer, OperationsRunInTheirFixedOrder)
{
    // Contrast before the gains: 0.5 stays 0.5, then doubles (the other way round it would be 1.5).
    VideoEditorColor color;
    color.contrast = 2;
    color.neutralRed = 2;
    EXPECT_NEAR(graded(color, {0.5f, 0.5f, 0.5f})[0], 1.0f, 1e-6);
    // Curves before the gains: 0.25 → 0.5 on the master curve, then halved (else 0.125 → 0.25).
    color = VideoEditorColor();
    color.curves[0] = {0, 0.5, 1, 1, 1};
    color.neutralRed = 0.5;
    EXPECT_NEAR(graded(color, {0.25f, 0.25f, 0.25f})[0], 0.25f, 1e-6);
    // Contrast before the curves: 0.3 → 0.1 → 0.2 on the doubling curve (the other way round over 0.5).
    // The curves read 0.1 at the encode table's nearest step, at most half a step away, and double it.
    color = VideoEditorColor();
    color.contrast = 2;
    color.curves[0] = {0, 0.5, 1, 1, 1};
    EXPECT_NEAR(graded(color, {0.3f, 0.3f, 0.3f})[0], 0.2f, 1.0 / SrgbByteTables::encodeSteps + 1e-6);
}

TEST(VideoEditorColorRenderer, WholeRowsGradeAsSinglePixelsDoAndStayInsideTheirPixels)
{
    const VideoEditorColor color = testing::everyGradeOperation();
    // More pixels than a block and not a whole number of lanes, with a guard value after the row.
    constexpr std::size_t count = 300;
    std::vector<float> row = testing::scatteredPixels(count);
    row.push_back(42);
    std::vector<Pixel> single(count);
    for (std::size_t i = 0; i < count; ++i)
        single[i] = graded(color, {row[3 * i], row[3 * i + 1], row[3 * i + 2]});
    VideoEditorColorRenderer renderer;
    VideoEditorColorRenderer::Plan plan;
    ASSERT_TRUE(renderer.prepare(color, plan));
    VideoEditorColorRenderer::apply(plan, row.data(), count);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_FLOAT_EQ(row[3 * i + c], single[i][c]) << i << " " << c;
    EXPECT_EQ(row.back(), 42);
}

TEST(VideoEditorColorRenderer, TheEnvironmentNarrowsTheInstructionSetNeverWidensIt)
{
    using Set = R::InstructionSet;
    struct Case {
        Set processor;
        const char* limit;
        Set want;
    };
    const Case cases[] = {
        {Set::avx512, nullptr, Set::avx512},
        {Set::avx512, "avx2", Set::avx2},
        {Set::avx512, "baseline", Set::baseline},
        {Set::avx2, "avx512", Set::avx2},
        {Set::baseline, "avx2", Set::baseline},
        {Set::avx2, "", Set::avx2},
        {Set::avx512, "AVX2", Set::avx512}, // names are lower case
        {Set::avx2, "sse2", Set::avx2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::narrowedInstructionSet(c.processor, c.limit), c.want)
            << static_cast<int>(c.processor) << " " << (c.limit ? c.limit : "(none)");

    // A process started with the variable set runs the narrower set from its first use on: the child
    // is this test program started again (with the variable), which works the set out afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* outer = std::getenv("QUILLFEN_INSTRUCTION_SET");
    const std::string kept = outer != nullptr ? outer : "";
    ::setenv("QUILLFEN_INSTRUCTION_SET", "baseline", 1);
    EXPECT_EXIT(std::_Exit(R::widestInstructionSet() == Set::baseline ? 0 : 1), ::testing::ExitedWithCode(0), "");
    if (outer != nullptr)
        ::setenv("QUILLFEN_INSTRUCTION_SET", kept.c_str(), 1);
    else
        ::unsetenv("QUILLFEN_INSTRUCTION_SET");
}

TEST(VideoEditorColorRenderer, EveryInstructionSetGradesAsThePortableCodeDoes)
{
    // The wide forms move pixels between interleaved rows and channels with shuffles; the portable form
    // does it one value at a time. Distinct values
    // in every channel, a few outside 0 ... 1, and a row that ends part way through a group of lanes.
    const VideoEditorColor all = testing::everyGradeOperation();
    VideoEditorColor gainsOnly;
    gainsOnly.contrast = 0.8;
    gainsOnly.neutralRed = 1.5;
    gainsOnly.neutralGreen = 0.5;
    constexpr std::size_t count = 300;
    const std::vector<float> source = testing::scatteredPixels(count);
    const auto widest = R::widestInstructionSet();
    for (const VideoEditorColor& color : {all, gainsOnly}) {
        VideoEditorColorRenderer renderer;
        VideoEditorColorRenderer::Plan plan;
        ASSERT_TRUE(renderer.prepare(color, plan));
        std::vector<float> portable = source;
        R::apply(plan, portable.data(), count, R::InstructionSet::baseline);
        for (const auto set : {R::InstructionSet::avx2, R::InstructionSet::avx512}) {
            if (set > widest)
                continue;
            SCOPED_TRACE(static_cast<int>(set));
            std::vector<float> row = source;
            R::apply(plan, row.data(), count, set);
            // Fused multiply-adds round once where the portable code rounds twice: a value the curves
            // read at the middle between two steps may be read at the other one.
            const auto nextStep = [&](std::size_t i) {
                if (!plan.curveSteps)
                    return false;
                const std::vector<float>& values = plan.curveSteps->values[i % 3];
                const auto at = std::find(values.begin(), values.end(), portable[i]);
                return at != values.end()
                    && ((at != values.begin() && at[-1] == row[i]) || (at + 1 != values.end() && at[1] == row[i]));
            };
            for (std::size_t i = 0; i < row.size(); ++i)
                ASSERT_TRUE(std::abs(row[i] - portable[i]) <= 2e-5 || nextStep(i))
                    << "pixel " << i / 3 << " channel " << i % 3 << ": " << row[i] << " against " << portable[i];
        }
    }
}

namespace {

// One pixel graded as the operations' formulas say, in double, one operation after the other: the
// contrast, the tone gain of the luminance, the vibrance, the white balance of `plan`, then the curves
// with the gains (or the gains alone).
std::array<double, 3> gradedByFormula(VideoEditorColorRenderer& renderer, const VideoEditorColor& color,
    const R::Plan& plan, const float* in, int step = 0, std::array<double, 3>* positions = nullptr)
{
    std::array<double, 3> v{in[0], in[1], in[2]};
    const auto lumaOf = [](const std::array<double, 3>& p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    for (double& c : v)
        c = (c - 0.5) * color.contrast + 0.5;
    const double tone = R::toneGain(lumaOf(v), color.shadows, color.highlights);
    for (double& c : v)
        c *= tone;
    const double l = lumaOf(v);
    const double saturation
        = std::min(*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()), 1.0);
    const double factor = std::max(1 + color.vibrance * (1 - saturation), 0.0);
    for (double& c : v)
        c = l + (c - l) * factor;
    if (plan.steps & R::temperatureTintStep) {
        const auto& m = plan.whiteBalance;
        v = {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
    }
    const double gains[3] = {color.neutralRed, color.neutralGreen, color.neutralBlue};
    const bool curves = plan.steps & R::curvesStep;
    const R::CurveTable table = renderer.curveTable(color.curves);
    for (std::size_t c = 0; c < 3; ++c) {
        if (curves) {
            // Read at the encode table's step nearest the value (`step` steps past it, to allow for
            // a value that the float arithmetic rounds across the middle between two).
            const double steps = SrgbByteTables::encodeSteps;
            const double position = std::clamp(v[c], 0.0, 1.0) * steps + 0.5;
            if (positions != nullptr)
                (*positions)[c] = position;
            const double entry = std::clamp(std::floor(position) + step, 0.0, steps);
            const double x = entry / steps * 32;
            const auto node = static_cast<std::size_t>(std::min(std::floor(x), 31.0));
            const double low = table[node * 3 + c];
            v[c] = low + (table[(node + 1) * 3 + c] - low) * (x - static_cast<double>(node));
        }
        v[c] *= gains[c];
    }
    return v;
}

} // namespace

TEST(VideoEditorColorRenderer, EveryOperationTogetherGradesAsItsFormulasSay)
{
    // Each instruction set against the formulas one pixel at a time, with the operations in the
    // combinations whose work shares passes: all of them; shadows, highlights and vibrance with the
    // white balance and gains but no curves; shadows and highlights straight into the curves.
    VideoEditorColor strong;
    strong.contrast = 0.7;
    strong.shadows = -0.8;
    strong.highlights = 0.2;
    strong.vibrance = -0.7;
    strong.temperature = -3000;
    strong.tint = -100;
    strong.neutralRed = 0.6;
    strong.neutralBlue = 3;
    VideoEditorColor toneAndCurves;
    toneAndCurves.shadows = 0.9;
    toneAndCurves.curves[1] = {0, 0.1, 0.3, 0.9, 1};
    toneAndCurves.curves[3] = {1, 0.6, 0.5, 0.4, 0};
    constexpr std::size_t count = 300;
    const std::vector<float> source = testing::scatteredPixels(count);
    for (const VideoEditorColor& color : {testing::everyGradeOperation(), strong, toneAndCurves}) {
        VideoEditorColorRenderer renderer;
        R::Plan plan;
        ASSERT_TRUE(renderer.prepare(color, plan));
        for (const auto set : {R::InstructionSet::baseline, R::InstructionSet::avx2, R::InstructionSet::avx512}) {
            if (set > R::widestInstructionSet())
                continue;
            SCOPED_TRACE(static_cast<int>(set));
            std::vector<float> row = source;
            R::apply(plan, row.data(), count, set);
            for (std::size_t i = 0; i < count; ++i) {
                std::array<double, 3> positions{};
                const auto want = gradedByFormula(renderer, color, plan, source.data() + 3 * i, 0, &positions);
                for (std::size_t c = 0; c < 3; ++c) {
                    const auto near = [&](const std::array<double, 3>& formula) {
                        return std::abs(row[3 * i + c] - formula[c]) <= 1e-4 * std::max(1.0, std::abs(formula[c]));
                    };
                    // A value within a hundredth of a step of the middle between two steps (in double) may be
                    // read at the other one, as the single-precision arithmetic rounds it.
                    const bool middle
                        = (plan.steps & R::curvesStep) && std::abs(positions[c] - std::round(positions[c])) < 0.01;
                    EXPECT_TRUE(near(want)
                        || (middle
                            && (near(gradedByFormula(renderer, color, plan, source.data() + 3 * i, -1))
                                || near(gradedByFormula(renderer, color, plan, source.data() + 3 * i, 1)))))
                        << "pixel " << i << " channel " << c << ": " << row[3 * i + c] << " against " << want[c];
                }
            }
        }
    }
}

TEST(VideoEditorColorRenderer, GradedStraightIntoCodesIsTheGradedValuesEncoded)
{
    // Every combination whose last steps differ: curves with gains, gains alone, no curves or gains, a
    // single operation, and the neutral grade; rows that end part way through a group of lanes and
    // through a block, values outside 0 ... 1 and not a number.
    VideoEditorColor gainsOnly;
    gainsOnly.neutralRed = 1.5;
    gainsOnly.neutralBlue = 0.5;
    VideoEditorColor noCurves = testing::everyGradeOperation();
    noCurves.curves = VideoEditorColor::identityCurves();
    noCurves.neutralRed = noCurves.neutralGreen = noCurves.neutralBlue = 1;
    VideoEditorColor curvesOnly;
    curvesOnly.curves[0] = {0.1, 0.2, 0.6, 0.7, 0.9};
    const SrgbByteTables& srgb = SrgbByteTables::shared();
    for (const std::size_t count : {std::size_t{1}, std::size_t{300}, std::size_t{517}}) {
        std::vector<float> source = testing::scatteredPixels(count);
        source[0] = std::numeric_limits<float>::quiet_NaN();
        source[3 * (count - 1) + 2] = 7;
        if (count > 2) {
            source[4] = std::numeric_limits<float>::infinity();
            source[8] = -std::numeric_limits<float>::infinity();
        }
        for (const VideoEditorColor& color :
            {testing::everyGradeOperation(), gainsOnly, noCurves, curvesOnly, VideoEditorColor()}) {
            VideoEditorColorRenderer renderer;
            R::Plan plan;
            renderer.prepare(color, plan);
            for (const auto set : {R::InstructionSet::baseline, R::InstructionSet::avx2, R::InstructionSet::avx512}) {
                if (set > R::widestInstructionSet())
                    continue;
                SCOPED_TRACE(std::to_string(count) + " pixels, set " + std::to_string(static_cast<int>(set)));
                std::vector<float> floats = source;
                R::apply(plan, floats.data(), count, set);
                const std::vector<float> kept = source;
                std::vector<std::uint32_t> codes(count + 1, 0x12345678u);
                R::applyEncoded(plan, source.data(), count, codes.data(), set);
                EXPECT_EQ(0, std::memcmp(kept.data(), source.data(), kept.size() * sizeof(float)));
                EXPECT_EQ(codes[count], 0x12345678u) << "written past the last pixel";
                for (std::size_t i = 0; i < count; ++i) {
                    const std::uint32_t want = 0xff000000u | std::uint32_t{srgb.encode(floats[3 * i])} << 16
                        | std::uint32_t{srgb.encode(floats[3 * i + 1])} << 8 | srgb.encode(floats[3 * i + 2]);
                    ASSERT_EQ(codes[i], want) << "pixel " << i;
                }
            }
        }
    }
}

TEST(VideoEditorColorRenderer, CurvesFollowTheirMonotoneTangents)
{
    const VideoEditorColor::Curve steep{0, 0, 1, 1, 1};
    for (int i : {1, 2, 3})
        EXPECT_EQ(R::curveSlope(steep, i), 0) << i;
    EXPECT_EQ(R::curveSlope(steep, 0), 0);
    EXPECT_EQ(R::curveSlope(steep, 4), 0);
    for (int i = 0; i <= 100; ++i) {
        const double x = i / 100.0;
        const double v = R::curveValue(steep, x);
        if (x <= 0.25) {
            EXPECT_EQ(v, 0) << x;
        } else if (x >= 0.5) {
            EXPECT_EQ(v, 1) << x;
        } else {
            EXPECT_TRUE(v > 0 && v < 1) << x;
        }
    }
    // Harmonic mean inside: differences 0.1 and 0.4 give 0.16.
    EXPECT_NEAR(R::curveSlope({0, 0.1, 0.5, 0.75, 1}, 1), 0.16, 1e-12);
    EXPECT_EQ(R::curveValue(steep, std::nan("")), 0);
    EXPECT_EQ(R::curveValue(steep, 7), 1);

    VideoEditorColorRenderer renderer;
    const auto identity = renderer.curveTable(VideoEditorColor::identityCurves());
    for (int i = 0; i <= 32; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(identity[static_cast<std::size_t>(i * 3 + c)], i / 32.0f) << i;

    // Master [0, 0.5, 1, 1, 1]: exactly 2x up to 0.25, then up to 1 at 0.5 and 1 on; alike in every channel.
    auto curves = VideoEditorColor::identityCurves();
    curves[0] = {0, 0.5, 1, 1, 1};
    const auto table = renderer.curveTable(curves);
    for (int i = 0; i <= 32; ++i) {
        const auto at = static_cast<std::size_t>(i * 3);
        if (i <= 8) {
            EXPECT_FLOAT_EQ(table[at], 2 * i / 32.0f) << i;
        }
        if (i >= 16) {
            EXPECT_EQ(table[at], 1.0f) << i;
        }
        EXPECT_EQ(table[at], table[at + 1]);
        EXPECT_EQ(table[at], table[at + 2]);
    }
}

TEST(VideoEditorColorRenderer, TheCacheKeepsTheFourCurveSetsInsertedLast)
{
    VideoEditorColorRenderer renderer;
    std::vector<std::vector<VideoEditorColor::Curve>> sets;
    for (int i = 0; i < 5; ++i) {
        auto set = VideoEditorColor::identityCurves();
        set[1][2] = 0.1 * i;
        sets.push_back(set);
    }
    for (int i = 0; i < 4; ++i)
        renderer.curveTable(sets[static_cast<std::size_t>(i)]);
    // A hit does not refresh a set's place.
    renderer.curveTable(sets[0]);
    renderer.curveTable(sets[4]);
    EXPECT_FALSE(renderer.holdsTable(sets[0]));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(renderer.holdsTable(sets[static_cast<std::size_t>(i)])) << i;
    // Asking for the first again builds it anew and evicts the second.
    const auto rebuilt = renderer.curveTable(sets[0]);
    EXPECT_FLOAT_EQ(rebuilt[16 * 3], static_cast<float>(R::curveValue(sets[0][1], 0.5)));
    EXPECT_TRUE(renderer.holdsTable(sets[0]));
    EXPECT_FALSE(renderer.holdsTable(sets[1]));

    // The curves at the encode's steps are kept per set and gains: the same grade shares them, other
    // gains on the same curves have their own.
    VideoEditorColor color;
    color.curves = sets[4];
    R::Plan first;
    R::Plan again;
    R::Plan brighter;
    ASSERT_TRUE(renderer.prepare(color, first));
    ASSERT_TRUE(renderer.prepare(color, again));
    color.neutralGreen = 2;
    ASSERT_TRUE(renderer.prepare(color, brighter));
    ASSERT_TRUE(first.curveSteps && brighter.curveSteps);
    EXPECT_EQ(first.curveSteps, again.curveSteps);
    const std::size_t middle = SrgbByteTables::encodeSteps / 2;
    EXPECT_EQ(brighter.curveSteps->values[1][middle], 2 * first.curveSteps->values[1][middle]);
    EXPECT_EQ(brighter.curveSteps->values[0][middle], first.curveSteps->values[0][middle]);
    EXPECT_FLOAT_EQ(first.curveSteps->values[0][middle], static_cast<float>(R::curveValue(sets[4][1], 0.5)));
    // Four such sets are kept: a fifth set of gains lets the first go, which is then made anew.
    for (const double gain : {1.5, 2.5, 3.0}) {
        color.neutralGreen = gain;
        ASSERT_TRUE(renderer.prepare(color, again));
    }
    color.neutralGreen = 1;
    R::Plan remade;
    ASSERT_TRUE(renderer.prepare(color, remade));
    EXPECT_NE(remade.curveSteps, first.curveSteps);
    EXPECT_EQ(remade.curveSteps->values[1], first.curveSteps->values[1]);
    // A grade without curves lets its plan's go.
    color.curves = VideoEditorColor::identityCurves();
    color.contrast = 1.2;
    ASSERT_TRUE(renderer.prepare(color, first));
    EXPECT_FALSE(first.curveSteps);
}

} // namespace quillfen::videoeditor_color_renderer_test
