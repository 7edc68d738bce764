#pragma once

#include "core/Result.h"
#include "core/power/PowerControlError.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillfen {

// The assertion types and names the keep-awake session holds.
namespace PowerAssertion {
inline constexpr const char* systemSleepType = "PreventUserIdleSystemSleep";
inline constexpr const char* displaySleepType = "PreventUserIdleDisplaySleep";
inline constexpr const char* systemSleepName = "Zentrova active session";
inline constexpr const char* displaySleepName = "Zentrova active session display";
} // namespace PowerAssertion

// The machine's power management as the power controller reaches it: sleep-preventing assertions
// and the closed-lid sleep switch. Implementations are safe to call from any thread.
class PowerBackend {
public:
    virtual ~PowerBackend() = default;

    // Takes an assertion of `type` named `name`; on success (0) stores its id in `id`.
    virtual std::int32_t createAssertion(const std::string& type, const std::string& name, std::uint32_t& id) = 0;
    // Releases one assertion; `PowerStatus::notFound` when it is not (or no longer) held.
    virtual std::int32_t releaseAssertion(std::uint32_t id) = 0;
    // true switches closed-lid sleep off, false restores normal lid behaviour.
    virtual Result<void, PowerControlError> setClosedLidSleepDisabled(bool disabled) = 0;
};

// The environment variable that selects the simulated machine (a folder of plain files).
inline constexpr const char* powerSimulationDirVariable = "HALVANE_POWER_SIMULATION_DIR";

// The backend for this machine: the simulated machine when HALVANE_POWER_SIMULATION_DIR names a
// folder, otherwise systemd-logind. The logind backend is shared by the whole process, so that a
// fresh controller's restore undoes what another controller of the process switched off.
std::shared_ptr<PowerBackend> systemPowerBackend();

} // namespace quillfen
