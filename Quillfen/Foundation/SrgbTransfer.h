#pragma once

// The sRGB transfer curves shared by the picture pipelines: exact in single and double precision, fast
// interpolated forms for float work, and the 8-bit tables for reading and writing 8-bit pictures.
// Standard C++ only.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quillfen {

// The sRGB transfer curves, exact.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);
double srgbToLinear(double encoded);
double linearToSrgb(double linear);

// The same curves through tables with linear interpolation, for the per-pixel work: within 1e-6 of the
// exact curves up to an encoded 2 and a linear 4 (a 16-bit output step is 1.5e-5), the exact curves
// beyond. Nodes every 1/1024; decoding is indexed by the encoded value, encoding by the square root of
// the linear value, where the curve is gentle enough for the same spacing to hold near black.
struct SrgbCurveTables {
    static constexpr int nodes = 1024;
    static constexpr float toLinearEnd = 2;
    static constexpr float toSrgbRootEnd = 2;

    std::array<float, static_cast<std::size_t>(2 * nodes + 2)> toLinear{};
    std::array<float, static_cast<std::size_t>(2 * nodes + 2)> toSrgb{};

    static const SrgbCurveTables& shared();

    float decode(float encoded) const
    {
        if (encoded <= 0.04045f) {
            return encoded / 12.92f;
        }
        if (!(encoded < toLinearEnd)) {
            return srgbToLinear(encoded);
        }
        return interpolate(toLinear.data(), encoded * nodes);
    }
    float encode(float linear) const
    {
        if (linear <= 0.0031308f) {
            return linear * 12.92f;
        }
        const float root = std::sqrt(linear);
        if (!(root < toSrgbRootEnd)) {
            return linearToSrgb(linear);
        }
        return interpolate(toSrgb.data(), root * nodes);
    }

private:
    SrgbCurveTables();
    static float interpolate(const float* table, float position)
    {
        const auto i = static_cast<int>(position);
        const float t = position - static_cast<float>(i);
        return table[i] + (table[i + 1] - table[i]) * t;
    }
};

inline float srgbToLinearFast(float encoded)
{
    return SrgbCurveTables::shared().decode(encoded);
}
inline float linearToSrgbFast(float linear)
{
    return SrgbCurveTables::shared().encode(linear);
}

// 8-bit sRGB codes to linear light and back: the linear value of each code (from the exact curve in
// double precision), and the code of a linear value read from a table over [0, 1] in `encodeSteps`
// even steps, each holding the rounded code of its node; values outside [0, 1] clamp.
struct SrgbByteTables {
    static constexpr int encodeSteps = 16384;

    std::array<float, 256> toLinear{};
    std::array<std::uint8_t, encodeSteps + 1> toCode{};

    static const SrgbByteTables& shared();

    // The table entry of a linear value, clamped to the table (0 for NaN); branch-free, so that loops
    // over whole rows vectorise.
    static int encodeIndex(float linear)
    {
        float scaled = linear * encodeSteps + 0.5f;
        scaled = scaled > 0 ? scaled : 0.0f;
        scaled = scaled < encodeSteps ? scaled : static_cast<float>(encodeSteps);
        return static_cast<int>(scaled);
    }
    std::uint8_t encode(float linear) const { return toCode[static_cast<std::size_t>(encodeIndex(linear))]; }

private:
    SrgbByteTables();
};

} // namespace quillfen
