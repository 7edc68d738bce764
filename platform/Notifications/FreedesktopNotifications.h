#pragma once

#include "platform/Notifications/DesktopNotifications.h"

namespace quillfen {

// org.freedesktop.Notifications on the session bus, under the application name "Zentrova".
class FreedesktopNotifications final : public DesktopNotifications {
public:
    Result<std::uint32_t, std::string> show(
        const std::string& title, const std::string& body, std::uint32_t replacesId) override;
    void close(std::uint32_t id) override;
};

} // namespace quillfen
