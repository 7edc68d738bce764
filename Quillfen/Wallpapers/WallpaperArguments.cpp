/*
 * Builds the range message for numeric wallpaper arguments, with bounds in shortest round-trip
 * form.
 */
#include "Quillfen/Wallpapers/WallpaperArguments.h"

#include <array>
#include <charconv>

namespace quillfen {

namespace {

std::string decimal(double value)
{
    std::array<char, 64> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    std::string text(buffer.data(), end);
    // A bare whole number gains a fraction, so 1 becomes "1.0"; 0.05, exponents, "inf" and "nan"
    // stay unchanged.
    if (text.find_first_of(".eEn") == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace

std::string wallpaperNumberRangeMessage(const std::string& key, double minimum, double maximum)
{
    return key + " must be a " + "number in " + decimal(minimum) + "..." + decimal(maximum);
}

} // namespace quillfen
