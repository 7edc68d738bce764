#include "Quillfen/Dashboard/DesktopSide.h"

#include "Quillfen/Dashboard/RawValueTable.h"

namespace quillfen {

namespace {
constexpr std::array<std::string_view, 2> kRaw{"left", "right"};
}

std::optional<DesktopSide> desktopSideFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopSide>(kRaw, raw);
}

nlohmann::json toJson(DesktopSide side)
{
    return std::string(rawValue(side));
}

Result<DesktopSide, std::string> desktopSideFromJson(const nlohmann::json& json)
{
    return detail::enumFromJson<DesktopSide>(kRaw, "DesktopSide", json);
}

} // namespace quillfen
