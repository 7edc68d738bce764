#pragma once

#include "core/Result.h"

#include <cstdint>
#include <string>

namespace quillfen {

// The desktop's notification server. Main thread only.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Shows a notification with the server's default sound, in place of the shown one with
    // `replacesId` (0: none); gives the server's id of the new one, or why it cannot be shown.
    virtual Result<std::uint32_t, std::string> show(
        const std::string& title, const std::string& body, std::uint32_t replacesId)
        = 0;
    // Takes a shown notification off the screen and out of the server's list.
    virtual void close(std::uint32_t id) = 0;
};

} // namespace quillfen
