#pragma once

#include "core/Result.h"
#include "core/power/PowerBackend.h"
#include "core/power/PowerControlError.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace quillfen {

// Holds the keep-awake assertions and switches closed-lid sleep off and on again. It remembers what
// it changed itself, so that `stop()` undoes exactly that and a failed undo can be retried.
// Every public operation holds one lock for its whole duration and blocks while the machine answers.
class PowerController {
public:
    using Outcome = Result<void, PowerControlError>;

    // Uses the machine's backend (see systemPowerBackend()).
    PowerController();
    explicit PowerController(std::shared_ptr<PowerBackend> backend);
    ~PowerController(); // runs stop() and ignores its failure

    PowerController(const PowerController&) = delete;
    PowerController& operator=(const PowerController&) = delete;

    // Takes the assertions and, when asked, switches closed-lid sleep off. Undoes any earlier state
    // of this instance first; a failed start leaves nothing held and the lid switch untouched.
    Outcome start(bool allowsDisplaySleep, bool closedLidEnabled);
    // Switches closed-lid sleep back on if this instance switched it off, then releases both
    // assertions. Succeeds at once when nothing is held.
    Outcome stop();
    // Switches closed-lid sleep back on whatever this instance believes; leaves assertions alone.
    Outcome restoreClosedLidSleep();

    // What this instance holds (for diagnostics and tests).
    std::optional<std::uint32_t> systemAssertionID() const;
    std::optional<std::uint32_t> displayAssertionID() const;
    bool closedLidSleepDisabled() const;

private:
    Outcome releaseAssertions(); // the release step; lock held
    Outcome releaseOne(std::optional<std::uint32_t>& id);

    mutable std::mutex m_lock;
    std::shared_ptr<PowerBackend> m_backend;
    std::optional<std::uint32_t> m_systemAssertionID;
    std::optional<std::uint32_t> m_displayAssertionID;
    bool m_closedLidSleepDisabled = false;
};

// A collaborator of the application model with no state: stop() does nothing.
class CPULoadSimulator {
public:
    void stop() { }
};

} // namespace quillfen
