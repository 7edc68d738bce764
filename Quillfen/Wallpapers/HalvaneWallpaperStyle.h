#pragma once

#include "Quillfen/Foundation/RawValueTable.h"

#include <array>
#include <string_view>

namespace quillfen {

// The plain desktop pictures: a solid light or dark grey. Stored by case name.
enum class HalvaneWallpaperStyle { lightGray, darkGray };

inline constexpr std::array<HalvaneWallpaperStyle, 2> allHalvaneWallpaperStyles{
    HalvaneWallpaperStyle::lightGray, HalvaneWallpaperStyle::darkGray};

namespace detail {
inline constexpr auto halvaneWallpaperStyleNames
    = RawValueTable<HalvaneWallpaperStyle, 2>::inDeclarationOrder({"lightGray", "darkGray"});
} // namespace detail

inline std::string_view rawValue(HalvaneWallpaperStyle style)
{
    return detail::halvaneWallpaperStyleNames.name(style);
}

// The English name shown for the style ("Light Gray", "Dark Gray"); look it up before showing it.
inline const char* displayName(HalvaneWallpaperStyle style)
{
    return style == HalvaneWallpaperStyle::darkGray ? "Dark Gray" : "Light Gray";
}

} // namespace quillfen
