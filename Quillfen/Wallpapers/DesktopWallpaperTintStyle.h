#pragma once

#include "Quillfen/Dashboard/RawValueTable.h"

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
inline constexpr std::array<std::string_view, 3> desktopWallpaperTintStyleNames{"off", "dark", "white"};
inline constexpr std::array<std::string_view, 2> desktopWallpaperTintScopeNames{"fullScreen", "moduleStacks"};
inline constexpr std::array<std::string_view, 3> desktopWeatherWallpaperModeNames{"off", "fullScreen", "centered"};
} // namespace detail

inline std::string_view rawValue(DesktopWallpaperTintStyle v)
{
    return detail::desktopWallpaperTintStyleNames[static_cast<std::size_t>(v)];
}
inline std::string_view rawValue(DesktopWallpaperTintScope v)
{
    return detail::desktopWallpaperTintScopeNames[static_cast<std::size_t>(v)];
}
inline std::string_view rawValue(DesktopWeatherWallpaperMode v)
{
    return detail::desktopWeatherWallpaperModeNames[static_cast<std::size_t>(v)];
}
inline std::optional<DesktopWallpaperTintStyle> desktopWallpaperTintStyleFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopWallpaperTintStyle>(detail::desktopWallpaperTintStyleNames, raw);
}
inline std::optional<DesktopWallpaperTintScope> desktopWallpaperTintScopeFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopWallpaperTintScope>(detail::desktopWallpaperTintScopeNames, raw);
}
inline std::optional<DesktopWeatherWallpaperMode> desktopWeatherWallpaperModeFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopWeatherWallpaperMode>(detail::desktopWeatherWallpaperModeNames, raw);
}

} // namespace quillfen
