/*
 * Reads column sides from text or JSON by table and writes them as JSON.
 */
#include "Quillfen/Dashboard/DesktopSide.h"

#include "Quillfen/Foundation/RawValueTable.h"

namespace quillfen {

namespace {
// toJson writes through rawValue, so these names must match it to be read back.
constexpr auto kRaw = RawValueTable<DesktopSide, 2>::inDeclarationOrder({"left", "right"});
}

std::optional<DesktopSide> desktopSideFromRawValue(std::string_view raw)
{
    return kRaw.value(raw);
}

nlohmann::json toJson(DesktopSide side)
{
    return std::string(rawValue(side));
}

Result<DesktopSide, std::string> desktopSideFromJson(const nlohmann::json& json)
{
    return kRaw.decode(json, "DesktopSide");
}

} // namespace quillfen
