#pragma once

#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "core/Result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// Which displays carry a dashboard. The order is the order of the choice in Settings.
enum class DesktopDisplayMode { builtInOnly, mirror, externalOnly, separate };

inline constexpr std::array<DesktopDisplayMode, 4> allDesktopDisplayModes{DesktopDisplayMode::builtInOnly,
    DesktopDisplayMode::mirror, DesktopDisplayMode::externalOnly, DesktopDisplayMode::separate};

std::string_view rawValue(DesktopDisplayMode mode);
std::optional<DesktopDisplayMode> desktopDisplayModeFromRawValue(std::string_view raw);

// The localised title shown in Settings.
QString title(DesktopDisplayMode mode);

nlohmann::json toJson(DesktopDisplayMode mode);
Result<DesktopDisplayMode, std::string> desktopDisplayModeFromJson(const nlohmann::json& json);

// Whether a display of the given kind carries a dashboard in this mode. In externalOnly the built-in
// display carries one only while no external display is connected.
bool carriesDashboard(DesktopDisplayMode mode, DesktopDisplayContext context, bool externalDisplayConnected);

// Whether a display of the given kind uses the stored external preset rather than the live layout:
// only external displays in the separate mode.
constexpr bool usesExternalPreset(DesktopDisplayMode mode, DesktopDisplayContext context)
{
    return mode == DesktopDisplayMode::separate && context == DesktopDisplayContext::external;
}

} // namespace quillfen
