#pragma once

#include "core/power/PowerBackend.h"

#include <map>
#include <mutex>

struct sd_bus;

namespace quillfen {

// Power management through systemd-logind on the system bus (and the desktop's screen saver on the
// session bus), each hold kept as an open file descriptor or cookie:
// - the system-sleep assertion is a block inhibitor for "idle:sleep";
// - the display assertion is an org.freedesktop.ScreenSaver inhibit on the session bus, which is
//   what desktops consult before blanking the screen; where the session bus has no screen saver
//   (no desktop session), it falls back to a logind "idle" block inhibitor;
// - switching closed-lid sleep off is a "handle-lid-switch" block inhibitor.
// logind drops an inhibitor when its descriptor closes, so everything this backend holds ends with
// the process; restoring closed-lid sleep closes the lid inhibitor and cannot fail.
class LogindPowerBackend final : public PowerBackend {
public:
    LogindPowerBackend() = default;
    ~LogindPowerBackend() override;

    LogindPowerBackend(const LogindPowerBackend&) = delete;
    LogindPowerBackend& operator=(const LogindPowerBackend&) = delete;

    std::int32_t createAssertion(const std::string& type, const std::string& name, std::uint32_t& id) override;
    std::int32_t releaseAssertion(std::uint32_t id) override;
    Result<void, PowerControlError> setClosedLidSleepDisabled(bool disabled) override;

private:
    struct Hold {
        int fd = -1; // a logind inhibitor
        std::uint32_t cookie = 0; // a screen saver inhibit on m_sessionBus
    };

    std::int32_t inhibitDisplay(const std::string& name, Hold& hold);

    std::mutex m_mutex;
    std::map<std::uint32_t, Hold> m_holds;
    std::uint32_t m_nextID = 1;
    int m_lidFD = -1;
    sd_bus* m_sessionBus = nullptr; // open while a screen saver cookie is held
};

} // namespace quillfen
