#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// The platform's named text sizes, smallest first. Only the scale factor of `AppFontSize` changes
// how text is drawn here; the named size is kept with it for the views that ask.
enum class DynamicTypeSize { xSmall, small, medium, large, xLarge, xxLarge, xxxLarge };

// The one text size the user picks for the whole application. The order is the picker's order.
enum class AppFontSize { small, standard, large, extraLarge };

inline constexpr std::array<AppFontSize, 4> allAppFontSizes{
    AppFontSize::small, AppFontSize::standard, AppFontSize::large, AppFontSize::extraLarge};

// The factor a view tree applies when no root set one.
inline constexpr double defaultAppFontScale = 1.0;

// The stored value (the case name).
std::string_view rawValue(AppFontSize size);
// Exact, case-sensitive match of a raw value; any other text (a title, the empty string) gives none.
std::optional<AppFontSize> appFontSizeFromRawValue(std::string_view raw);

// "Small", "Standard", "Large", "Extra Large", localised.
QString displayName(AppFontSize size);

// 0.88, 1.0, 1.18, 1.36.
double scale(AppFontSize size);

// medium, large, xxLarge, xxxLarge.
DynamicTypeSize dynamicTypeSize(AppFontSize size);

// The point size of fixed-size text under a scale factor: the product, unrounded and unbounded.
constexpr double appScaledPointSize(double size, double appFontScale)
{
    return size * appFontScale;
}

// The size whose scale lies nearest to the factor; on equal distances the earlier size wins.
AppFontSize appFontSizeNearestToScale(double factor);

} // namespace quillfen
