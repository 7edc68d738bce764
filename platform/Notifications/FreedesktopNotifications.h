#pragma once

#include "platform/Notifications/DesktopNotifications.h"

#include <memory>

class QDBusServiceWatcher;

namespace quillfen {

// org.freedesktop.Notifications on the session bus, under the application name "Zentrova". Each call
// is sent asynchronously with a limit of a few seconds; which server owns the name is followed on the
// bus, and each notification first asks the server whether it reads markup in bodies.
class FreedesktopNotifications final : public DesktopNotifications {
public:
    FreedesktopNotifications();
    ~FreedesktopNotifications() override;
    FreedesktopNotifications(const FreedesktopNotifications&) = delete;
    FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

    QCoro::Task<Result<std::uint32_t, std::string>> show(
        std::string title, std::string body, std::uint32_t replacesId) override;
    void close(std::uint32_t id) override;
    void followServer(std::function<void()> observer) override;

    // How long one call may take before the server counts as not answering.
    static constexpr int callLimitMilliseconds = 3000;

private:
    struct State;
    std::shared_ptr<State> m_state; // shared with the watcher's handler
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

} // namespace quillfen
