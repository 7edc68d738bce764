#include "Quillfen/Dashboard/DesktopCorner.h"

#include "Quillfen/Dashboard/RawValueTable.h"

namespace quillfen {

namespace {
constexpr std::array<std::string_view, 4> kRaw{"topLeft", "topRight", "bottomLeft", "bottomRight"};
}

std::string_view rawValue(DesktopCorner corner)
{
    return kRaw[static_cast<std::size_t>(corner)];
}

std::optional<DesktopCorner> desktopCornerFromRawValue(std::string_view raw)
{
    return detail::enumFromRawValue<DesktopCorner>(kRaw, raw);
}

} // namespace quillfen
