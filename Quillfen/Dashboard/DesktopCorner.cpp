/*
 * Maps each screen corner to its stored name and back through one compile-time table, whose names
 * are listed in the enum's declaration order.
 */
#include "Quillfen/Dashboard/DesktopCorner.h"

#include "Quillfen/Foundation/RawValueTable.h"

namespace quillfen {

namespace {
constexpr auto kRaw
    = RawValueTable<DesktopCorner, 4>::inDeclarationOrder({"topLeft", "topRight", "bottomLeft", "bottomRight"});
}

std::string_view rawValue(DesktopCorner corner)
{
    return kRaw.name(corner);
}

std::optional<DesktopCorner> desktopCornerFromRawValue(std::string_view raw)
{
    return kRaw.value(raw);
}

} // namespace quillfen
