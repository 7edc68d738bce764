#pragma once

#include "Quillfen/Foundation/RawValueTable.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// The tint laid over the desktop picture, where it is laid, and the weather wallpaper's mode; each
// stored by its case name.
enum class DesktopWallpaperTintStyle { off, dark, white };
enum class DesktopWallpaperTintScope { fullScreen, moduleStacks };
enum class DesktopWeatherWallpaperMode { off, fullScreen, centered };

namespace detail {
inline constexpr auto desktopWallpaperTintStyleNames
    = RawValueTable<DesktopWallpaperTintStyle, 3>::inDeclarationOrder({"off", "dark", "white"});
inline constexpr auto desktopWallpaperTintScopeNames
    = RawValueTable<DesktopWallpaperTintScope, 2>::inDeclarationOrder({"fullScreen", "moduleStacks"});
inline constexpr auto desktopWeatherWallpaperModeNames
    = RawValueTable<DesktopWeatherWallpaperMode, 3>::inDeclarationOrder({"off", "fullScreen", "centered"});
} // namespace detail

inline std::string_view rawValue(DesktopWallpaperTintStyle v)
{
    return detail::desktopWallpaperTintStyleNames.name(v);
}
inline std::string_view rawValue(DesktopWallpaperTintScope v)
{
    return detail::desktopWallpaperTintScopeNames.name(v);
}
inline std::string_view rawValue(DesktopWeatherWallpaperMode v)
{
    return detail::desktopWeatherWallpaperModeNames.name(v);
}
inline std::optional<DesktopWallpaperTintStyle> desktopWallpaperTintStyleFromRawValue(std::string_view raw)
{
    return detail::desktopWallpaperTintStyleNames.value(raw);
}
inline std::optional<DesktopWallpaperTintScope> desktopWallpaperTintScopeFromRawValue(std::string_view raw)
{
    return detail::desktopWallpaperTintScopeNames.value(raw);
}
inline std::optional<DesktopWeatherWallpaperMode> desktopWeatherWallpaperModeFromRawValue(std::string_view raw)
{
    return detail::desktopWeatherWallpaperModeNames.value(raw);
}

} // namespace quillfen
