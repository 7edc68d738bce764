#include "Quillfen/Dashboard/DesktopSide.h"

#include "core/JsonCoding.h"

namespace quillfen {

std::optional<DesktopSide> desktopSideFromRawValue(std::string_view raw)
{
    if (raw == "left") {
        return DesktopSide::left;
    }
    if (raw == "right") {
        return DesktopSide::right;
    }
    return std::nullopt;
}

nlohmann::json toJson(DesktopSide side) { return std::string(rawValue(side)); }

Result<DesktopSide, std::string> desktopSideFromJson(const nlohmann::json& json)
{
    if (!json.is_string()) {
        return Failure(jsonTypeMismatchMessage("String", json));
    }
    const auto& raw = json.get_ref<const std::string&>();
    if (const auto side = desktopSideFromRawValue(raw)) {
        return *side;
    }
    return Failure("Cannot initialize DesktopSide from invalid String value " + raw);
}

} // namespace quillfen
