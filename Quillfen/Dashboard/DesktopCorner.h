#pragma once

#include "Quillfen/Dashboard/DesktopSide.h"

#include <array>
#include <optional>
#include <string_view>

namespace quillfen {

// The screen corner that anchors columns without a saved position and gives many modules their
// default column. Stored by the application model as its raw value; it has no JSON form of its own.
enum class DesktopCorner { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<DesktopCorner, 4> allDesktopCorners{
    DesktopCorner::topLeft, DesktopCorner::topRight, DesktopCorner::bottomLeft, DesktopCorner::bottomRight};

std::string_view rawValue(DesktopCorner corner);
std::optional<DesktopCorner> desktopCornerFromRawValue(std::string_view raw);

constexpr bool isTop(DesktopCorner corner)
{
    return corner == DesktopCorner::topLeft || corner == DesktopCorner::topRight;
}

constexpr bool isRight(DesktopCorner corner)
{
    return corner == DesktopCorner::topRight || corner == DesktopCorner::bottomRight;
}

// The column on the corner's own side.
constexpr DesktopSide side(DesktopCorner corner)
{
    return isRight(corner) ? DesktopSide::right : DesktopSide::left;
}

// The corner with this corner's vertical edge on the given side.
constexpr DesktopCorner moved(DesktopCorner corner, DesktopSide to)
{
    if (isTop(corner)) {
        return to == DesktopSide::left ? DesktopCorner::topLeft : DesktopCorner::topRight;
    }
    return to == DesktopSide::left ? DesktopCorner::bottomLeft : DesktopCorner::bottomRight;
}

} // namespace quillfen
