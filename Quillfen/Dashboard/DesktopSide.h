#pragma once

#include "core/Result.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The column of a screen's dashboard.
enum class DesktopSide { left, right };

inline constexpr std::array<DesktopSide, 2> allDesktopSides{DesktopSide::left, DesktopSide::right};

constexpr std::string_view rawValue(DesktopSide side)
{
    return side == DesktopSide::left ? "left" : "right";
}

// Exact, case-sensitive match of "left" or "right"; anything else gives no side.
std::optional<DesktopSide> desktopSideFromRawValue(std::string_view raw);

constexpr DesktopSide oppositeSide(DesktopSide side)
{
    return side == DesktopSide::left ? DesktopSide::right : DesktopSide::left;
}

// JSON: the raw-value string.
nlohmann::json toJson(DesktopSide side);
Result<DesktopSide, std::string> desktopSideFromJson(const nlohmann::json& json);

} // namespace quillfen
