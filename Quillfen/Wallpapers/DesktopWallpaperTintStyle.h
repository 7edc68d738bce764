#pragma once

#include "Quillfen/Foundation/RawValueTable.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// The tint laid over the desktop picture (off, a black or a white veil), where it is laid (over the
// whole screen, or only softly behind the module stacks, which the columns draw themselves), and the
// weather wallpaper's mode; each stored by its case name.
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

// The English titles the Settings window shows (look them up before showing them).
inline const char* title(DesktopWallpaperTintStyle style)
{
    switch (style) {
    case DesktopWallpaperTintStyle::dark:
        return "Dark";
    case DesktopWallpaperTintStyle::white:
        return "White";
    case DesktopWallpaperTintStyle::off:
        break;
    }
    return "Off";
}
inline const char* title(DesktopWeatherWallpaperMode mode)
{
    switch (mode) {
    case DesktopWeatherWallpaperMode::fullScreen:
        return "Full screen";
    case DesktopWeatherWallpaperMode::centered:
        return "Centered";
    case DesktopWeatherWallpaperMode::off:
        break;
    }
    return "Off";
}

} // namespace quillfen
