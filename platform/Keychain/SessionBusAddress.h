#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace quillfen {

// The address of the session bus the keyring is reached on: DBUS_SESSION_BUS_ADDRESS, else the socket
// `$XDG_RUNTIME_DIR/bus` when it exists. None otherwise: the keyring is then not available, rather than
// a bus of its own being started for it.
inline std::optional<std::string> keyringSessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        return std::string(address);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') {
        return std::nullopt;
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info { };
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return std::nullopt;
    }
    return "unix:path=" + socket;
}

} // namespace quillfen
