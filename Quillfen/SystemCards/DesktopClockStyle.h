#pragma once

#include "Quillfen/Dashboard/RawValueTable.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// How the desktop clock card draws the time. Each is stored by its case name.
enum class DesktopClockStyle { digital, analog };
enum class DesktopAnalogClockFace {
    minimal,
    classic,
    roman,
    railway,
    bauhaus,
    pilot,
    california,
    sector,
    eclipse,
    orbit
};
enum class DesktopClockFontDesign {
    sansSerif,
    rounded,
    monospaced,
    serif,
    avenirNext,
    futura,
    helveticaNeue,
    gillSans,
    baskerville,
    didot,
};
enum class DesktopClockFontWeight { ultraLight, light, regular, medium, semibold };
enum class DesktopClockFormat { twelveHour, twentyFourHour };

namespace detail {
inline constexpr std::array<std::string_view, 2> desktopClockStyleNames{"digital", "analog"};
inline constexpr std::array<std::string_view, 10> desktopAnalogClockFaceNames{
    "minimal", "classic", "roman", "railway", "bauhaus", "pilot", "california", "sector", "eclipse", "orbit"};
inline constexpr std::array<std::string_view, 10> desktopClockFontDesignNames{"sansSerif", "rounded", "monospaced",
    "serif", "avenirNext", "futura", "helveticaNeue", "gillSans", "baskerville", "didot"};
inline constexpr std::array<std::string_view, 5> desktopClockFontWeightNames{
    "ultraLight", "light", "regular", "medium", "semibold"};
inline constexpr std::array<std::string_view, 2> desktopClockFormatNames{"twelveHour", "twentyFourHour"};
} // namespace detail

inline std::string_view rawValue(DesktopClockStyle v)
{
    return detail::desktopClockStyleNames[static_cast<std::size_t>(v)];
}
inline std::string_view rawValue(DesktopAnalogClockFace v)
{
    return detail::desktopAnalogClockFaceNames[static_cast<std::size_t>(v)];
}
inline std::string_view rawValue(DesktopClockFontDesign v)
{
    return detail::desktopClockFontDesignNames[static_cast<std::size_t>(v)];
}
inline std::string_view rawValue(DesktopClockFontWeight v)
{
    return detail::desktopClockFontWeightNames[static_cast<std::size_t>(v)];
}
inline std::string_view rawValue(DesktopClockFormat v)
{
    return detail::desktopClockFormatNames[static_cast<std::size_t>(v)];
}

inline std::optional<DesktopClockStyle> desktopClockStyleFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopClockStyle>(detail::desktopClockStyleNames, raw);
}
inline std::optional<DesktopAnalogClockFace> desktopAnalogClockFaceFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopAnalogClockFace>(detail::desktopAnalogClockFaceNames, raw);
}
inline std::optional<DesktopClockFontDesign> desktopClockFontDesignFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopClockFontDesign>(detail::desktopClockFontDesignNames, raw);
}
inline std::optional<DesktopClockFontWeight> desktopClockFontWeightFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopClockFontWeight>(detail::desktopClockFontWeightNames, raw);
}
inline std::optional<DesktopClockFormat> desktopClockFormatFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopClockFormat>(detail::desktopClockFormatNames, raw);
}

} // namespace quillfen
