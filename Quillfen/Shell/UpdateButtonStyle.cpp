/*
 * Chooses black or white button text by undoing the sRGB curve, weighting the three channels into
 * one luminance and comparing it with a fixed threshold.
 */
#include "Quillfen/Shell/UpdateButtonStyle.h"

#include <cmath>

namespace quillfen {

namespace {

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(double red, double green, double blue)
{
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

bool luminanceTakesBlackText(double luminance)
{
    return luminance > 0.179;
}

bool updateButtonUsesBlackText(double red, double green, double blue)
{
    // Pure red scores 0.2126 and gets black text; pure blue scores 0.0722 and gets white.
    return luminanceTakesBlackText(relativeLuminance(red, green, blue));
}

} // namespace quillfen
