#pragma once

#include "core/Result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// Which kind of display a dashboard is on.
enum class DesktopDisplayContext { primary, external };

inline constexpr std::array<DesktopDisplayContext, 2> allDesktopDisplayContexts{
    DesktopDisplayContext::primary, DesktopDisplayContext::external};

std::string_view rawValue(DesktopDisplayContext context);
std::optional<DesktopDisplayContext> desktopDisplayContextFromRawValue(std::string_view raw);

// "Built-in display" or "External display", localised.
QString title(DesktopDisplayContext context);

nlohmann::json toJson(DesktopDisplayContext context);
Result<DesktopDisplayContext, std::string> desktopDisplayContextFromJson(const nlohmann::json& json);

} // namespace quillfen
