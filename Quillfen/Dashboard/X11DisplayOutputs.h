#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// One output of the X server's RandR extension: its number (the output's id) and its EDID bytes, when
// the monitor reports them.
struct X11DisplayOutput {
    std::uint32_t number = 0;
    std::optional<std::vector<std::uint8_t>> edid;
};

// The RandR outputs of the application's X connection, by output name (the name Qt gives the screen).
// Empty when the application does not run on X11 or the server has no RandR 1.3.
std::map<std::string, X11DisplayOutput> readX11DisplayOutputs();

} // namespace quillfen
