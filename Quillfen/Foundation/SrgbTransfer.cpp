/*
 * Computes the sRGB curves in float and double, and fills the lookup tables from double-precision
 * results rounded only when stored. Each table set is built once, when its shared() is first
 * called.
 */
#include "Quillfen/Foundation/SrgbTransfer.h"

#include <cmath>

namespace quillfen {

float srgbToLinear(float encoded)
{
    // Negative input takes the linear branch, so pow never gets a negative base.
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float linear)
{
    if (linear <= 0.0031308f) {
        return linear * 12.92f;
    }
    return 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

double srgbToLinear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

SrgbCurveTables::SrgbCurveTables()
{
    for (std::size_t i = 0; i < toLinear.size(); ++i) {
        // The curved parts only, carried on below their thresholds: the linear parts never read the
        // tables, and a node of theirs would put a kink inside the first curved interval.
        const double encoded = static_cast<double>(i) / nodes;
        toLinear[i] = static_cast<float>(std::pow((encoded + 0.055) / 1.055, 2.4));
        const double root = static_cast<double>(i) / nodes;
        // The index is the square root of the linear value: node 512 stands for root 0.5, linear
        // 0.25, and holds about 0.537.
        toSrgb[i] = static_cast<float>(1.055 * std::pow(root * root, 1.0 / 2.4) - 0.055);
    }
}

const SrgbCurveTables& SrgbCurveTables::shared()
{
    static const SrgbCurveTables tables;
    return tables;
}

SrgbByteTables::SrgbByteTables()
{
    for (int i = 0; i < 256; ++i)
        toLinear[static_cast<std::size_t>(i)] = static_cast<float>(srgbToLinear(i / 255.0));
    // The end is included so that linear 1 has its own node, which holds code 255.
    for (int i = 0; i <= encodeSteps; ++i)
        toCode[static_cast<std::size_t>(i)]
            = static_cast<std::uint8_t>(std::lround(linearToSrgb(static_cast<double>(i) / encodeSteps) * 255));
}

const SrgbByteTables& SrgbByteTables::shared()
{
    static const SrgbByteTables tables;
    return tables;
}

} // namespace quillfen
