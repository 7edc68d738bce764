/*
 * Ties the settings of a desktop clock card to the strings they are stored under and, for font
 * weights, font designs and clock faces, to the names shown to the user. Each table in detail
 * serves both directions: a rawValue overload reads it by case, and the matching FromRawValue
 * function reads it by string. The displayName overloads use separate arrays indexed by the case's
 * numeric value. Stored and shown names can therefore differ, as with sansSerif, which is stored
 * as "sansSerif" and shown as "Sans".
 */
#pragma once

#include "Quillfen/Foundation/RawValueTable.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// How the desktop clock card draws the time. Each is stored by its case name.
enum class DesktopClockStyle { digital, analog };
// The order of the cases matters: the stored-name table and the displayName array both follow it
// by position. A case that is added, moved or removed has to change in all three places together.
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
// Here too, position links the case to its names. For example, rounded has the value 1, so it is
// stored as "rounded" and shown as "Quicksand", the second entry of each list.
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
// These strings are the stored form. Respelling one means that a value saved under the old
// spelling no longer matches an entry, whereas a shown name can change freely.
inline constexpr auto desktopClockStyleNames
    = RawValueTable<DesktopClockStyle, 2>::inDeclarationOrder({"digital", "analog"});
inline constexpr auto desktopAnalogClockFaceNames = RawValueTable<DesktopAnalogClockFace, 10>::inDeclarationOrder(
    {"minimal", "classic", "roman", "railway", "bauhaus", "pilot", "california", "sector", "eclipse", "orbit"});
inline constexpr auto desktopClockFontDesignNames
    = RawValueTable<DesktopClockFontDesign, 10>::inDeclarationOrder({"sansSerif", "rounded", "monospaced", "serif",
        "avenirNext", "futura", "helveticaNeue", "gillSans", "baskerville", "didot"});
inline constexpr auto desktopClockFontWeightNames = RawValueTable<DesktopClockFontWeight, 5>::inDeclarationOrder(
    {"ultraLight", "light", "regular", "medium", "semibold"});
inline constexpr auto desktopClockFormatNames
    = RawValueTable<DesktopClockFormat, 2>::inDeclarationOrder({"twelveHour", "twentyFourHour"});
} // namespace detail

inline std::string_view rawValue(DesktopClockStyle v)
{
    return detail::desktopClockStyleNames.name(v);
}
inline std::string_view rawValue(DesktopAnalogClockFace v)
{
    return detail::desktopAnalogClockFaceNames.name(v);
}
inline std::string_view rawValue(DesktopClockFontDesign v)
{
    return detail::desktopClockFontDesignNames.name(v);
}
inline std::string_view rawValue(DesktopClockFontWeight v)
{
    return detail::desktopClockFontWeightNames.name(v);
}
inline std::string_view rawValue(DesktopClockFormat v)
{
    return detail::desktopClockFormatNames.name(v);
}

// The result is optional and no default style is chosen here, so the caller decides what a string
// without a matching case means.
inline std::optional<DesktopClockStyle> desktopClockStyleFromRawValue(std::string_view raw)
{
    return detail::desktopClockStyleNames.value(raw);
}
inline std::optional<DesktopAnalogClockFace> desktopAnalogClockFaceFromRawValue(std::string_view raw)
{
    return detail::desktopAnalogClockFaceNames.value(raw);
}
inline std::optional<DesktopClockFontDesign> desktopClockFontDesignFromRawValue(std::string_view raw)
{
    return detail::desktopClockFontDesignNames.value(raw);
}
inline std::optional<DesktopClockFontWeight> desktopClockFontWeightFromRawValue(std::string_view raw)
{
    return detail::desktopClockFontWeightNames.value(raw);
}
inline std::optional<DesktopClockFormat> desktopClockFormatFromRawValue(std::string_view raw)
{
    return detail::desktopClockFormatNames.value(raw);
}

// The names the settings show (font designs name the family they produce and are not translated: the
// desktop's own sans and monospaced faces, a serif, Quicksand for the rounded face Linux has for it, and
// the named families).
inline std::string_view displayName(DesktopClockFontWeight v)
{
    // The index is the enum value itself, so semibold, the fifth case, reads index 4. Nothing
    // checks the range, which makes a declared case a precondition. The returned view points at a
    // literal and stays valid for the life of the program.
    static constexpr std::array<std::string_view, 5> names{"Ultra Light", "Light", "Regular", "Medium", "Semibold"};
    return names[static_cast<std::size_t>(v)];
}
inline std::string_view displayName(DesktopClockFontDesign v)
{
    static constexpr std::array<std::string_view, 10> names{"Sans", "Quicksand", "Monospace", "Serif", "Avenir Next",
        "Futura", "Helvetica Neue", "Gill Sans", "Baskerville", "Didot"};
    return names[static_cast<std::size_t>(v)];
}
inline std::string_view displayName(DesktopAnalogClockFace v)
{
    static constexpr std::array<std::string_view, 10> names{
        "Minimal", "Classic", "Roman", "Railway", "Bauhaus", "Pilot", "California", "Sector", "Eclipse", "Orbit"};
    return names[static_cast<std::size_t>(v)];
}

} // namespace quillfen
