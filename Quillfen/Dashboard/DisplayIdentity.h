#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillfen {

// A stable identifier of a physical display from its EDID: a name-based (version 5) UUID over the
// 128-byte base block, which carries the maker, product code, serial number and descriptors. The same
// monitor gives the same text on any port and after reconnection. Data that is not an EDID (shorter
// than a base block or without the EDID header) gives none.
std::optional<std::string> displayUuidFromEdid(std::span<const std::uint8_t> edid);

// Whether a connector name names a built-in panel: it starts with "eDP", "LVDS" or "DSI" (any case).
bool isBuiltInConnectorName(std::string_view connector);

} // namespace quillfen
