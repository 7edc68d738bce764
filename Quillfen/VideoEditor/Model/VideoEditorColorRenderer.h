#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quillfen {

// Applies colour grades to pixels in linear light, in a fixed order, each operation skipped when its
// settings are neutral: contrast around 0.5, shadows and highlights on the luminance, vibrance, white
// balance from temperature and tint, the tone curves, and the neutral channel gains. A grade is
// prepared once per picture (its tables looked up or built) and then applied row by row; preparing
// and applying may run on several threads at once. Keeps the tables of the four curve sets most
// recently inserted, and of the four curve sets with gains most recently read at the encode's steps.
class VideoEditorColorRenderer {
public:
    // 33 entries for the inputs i ÷ 32, each red, green and blue: the colour curves applied to the
    // master curve's output.
    using CurveTable = std::array<float, 99>;

    // A curve set read at the steps of the sRGB encode table: a value's curve is the curve at the
    // table entry the value encodes through (SrgbByteTables::encodeIndex), so that a graded value and
    // its 8-bit code are each one lookup. Per channel, for each entry i the curve table at i ÷
    // encodeSteps (interpolated between its 33 nodes) times the channel's gain, and that value's code.
    struct CurveSteps {
        std::vector<VideoEditorColor::Curve> curves;
        std::array<float, 3> gains{};
        std::array<std::vector<float>, 3> values;
        std::array<std::vector<std::uint8_t>, 3> codes;
    };

    // Pixels graded at once: three channel arrays of this length stay in the first-level cache.
    static constexpr std::size_t blockPixels = 128;

    // The operations of a grade, in the order they run.
    enum Step : unsigned {
        contrastStep = 1u << 0,
        shadowsHighlightsStep = 1u << 1,
        vibranceStep = 1u << 2,
        temperatureTintStep = 1u << 3,
        curvesStep = 1u << 4,
        channelGainsStep = 1u << 5,
    };

    // A grade ready for pixels. A value (its curves shared), so that a rendering thread keeps one in
    // its scratch space.
    struct Plan {
        unsigned steps = 0; // the operations that run (Step bits); none for the neutral grade
        float contrast = 1;
        float shadows = 0;
        float highlights = 1;
        float vibrance = 0;
        // The white point the picture is adapted from (kelvin, tint) to 6500 K without tint, and the
        // linear-light matrix that does it (rows red, green, blue).
        double targetTemperature = 6500;
        double targetTint = 0;
        std::array<float, 9> whiteBalance{};
        // The curves at the steps of the sRGB encode (shared with the renderer's cache), when they run.
        std::shared_ptr<const CurveSteps> curveSteps;
        std::array<float, 3> gains{1, 1, 1};
    };

    // True when `color` is the neutral grade; allocates nothing.
    static bool isNeutral(const VideoEditorColor& color);

    // Makes `plan` the plan of `color` (its curve table from the cache, or built and cached); false,
    // with no steps, for the neutral grade. `color` is expected normalised.
    bool prepare(const VideoEditorColor& color, Plan& plan);
    // Grades `count` pixels of interleaved linear-light red, green and blue floats in place (the curves
    // read at the encode's steps, CurveSteps). Reads and writes nothing beyond the last pixel.
    static void apply(const Plan& plan, float* rgb, std::size_t count);
    // The instruction sets the pixel work is built for, narrowest first, and the widest this
    // processor runs (the one apply uses), or a narrower one named by QUILLFEN_INSTRUCTION_SET
    // ("baseline" or "avx2"; read once), so that a machine with more can time the narrower paths.
    enum class InstructionSet { baseline, avx2, avx512 };
    static InstructionSet widestInstructionSet();
    // `processor` narrowed to `limit` ("baseline", "avx2" or "avx512"); as it is for no or any other
    // name.
    static InstructionSet narrowedInstructionSet(InstructionSet processor, const char* limit);
    // As apply, with `set` or the widest the processor runs when that is narrower.
    static void apply(const Plan& plan, float* rgb, std::size_t count, InstructionSet set);
    // Grades `count` pixels of `rgb` as apply does, without changing them, and writes each as the opaque
    // 8-bit sRGB pixel (0xAARRGGBB) that SrgbByteTables encodes its graded floats to. Reads nothing
    // beyond the last pixel.
    static void applyEncoded(const Plan& plan, const float* rgb, std::size_t count, std::uint32_t* out);
    static void applyEncoded(
        const Plan& plan, const float* rgb, std::size_t count, std::uint32_t* out, InstructionSet set);
    // Prepares and applies in one call (for a picture graded once).
    void apply(const VideoEditorColor& color, float* rgb, std::size_t count);

    // The table of `curves` (four curves of five values), from the cache or built and inserted.
    CurveTable curveTable(const std::vector<VideoEditorColor::Curve>& curves);
    bool holdsTable(const std::vector<VideoEditorColor::Curve>& curves);

    // The value at `x` (clamped to 0 ... 1, NaN as 0) of a curve through five values at 0, 0.25, 0.5,
    // 0.75 and 1: cubic Hermite segments with monotone tangents, the result clamped to 0 ... 1.
    static double curveValue(const VideoEditorColor::Curve& curve, double x);
    // The tangent at point `index` (0 ... 4): one-sided at the ends, the harmonic mean of the two
    // neighbouring differences inside, 0 where they differ in sign or one is flat.
    static double curveSlope(const VideoEditorColor::Curve& curve, int index);
    // The gain of shadows and highlights for a pixel of linear luminance `luminance` (clamped to
    // 0 ... 1); every channel of the pixel is multiplied by it.
    static double toneGain(double luminance, double shadows, double highlights);

private:
    static constexpr std::size_t cacheSize = 4;
    std::mutex m_lock;
    std::vector<std::pair<std::vector<VideoEditorColor::Curve>, CurveTable>> m_tables; // oldest first
    std::vector<std::shared_ptr<const CurveSteps>> m_steps; // oldest first

    std::shared_ptr<const CurveSteps> curveSteps(
        const std::vector<VideoEditorColor::Curve>& curves, const std::array<float, 3>& gains);
};

} // namespace quillfen
