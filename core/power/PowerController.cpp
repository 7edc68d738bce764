/*
 * Turns the two session options into power assertions and a lid switch change on the backend,
 * recording each success in the optional ids and the lid flag. start() clears what that record
 * shows before it takes anything new, and stop() works from the same record. The release helpers
 * take no lock, so their callers must already hold m_lock, which is not recursive.
 */
#include "core/power/PowerController.h"

namespace quillfen {

PowerController::PowerController()
    : PowerController(systemPowerBackend())
{
}

PowerController::PowerController(std::shared_ptr<PowerBackend> backend)
    : m_backend(std::move(backend))
{
}

PowerController::~PowerController()
{
    (void)stop();
}

PowerController::Outcome PowerController::releaseOne(std::optional<std::uint32_t>& id)
{
    if (!id) {
        return {};
    }
    const std::int32_t status = m_backend->releaseAssertion(*id);
    // An assertion the backend no longer knows counts as released, so its id is forgotten. After
    // any other status the id stays set, and the next stop() or start() tries it again.
    if (status == PowerStatus::success || status == PowerStatus::notFound) {
        id.reset();
        return {};
    }
    return Failure(PowerControlError::assertionReleaseFailed(status));
}

PowerController::Outcome PowerController::releaseAssertions()
{
    const Outcome system = releaseOne(m_systemAssertionID);
    const Outcome display = releaseOne(m_displayAssertionID); // even when the first failed
    // When both releases fail, the system assertion's error is the one reported.
    return system.ok() ? display : system;
}

PowerController::Outcome PowerController::start(bool allowsDisplaySleep, bool closedLidEnabled)
{
    std::lock_guard guard(m_lock);

    if (m_closedLidSleepDisabled) {
        if (auto restored = m_backend->setClosedLidSleepDisabled(false); !restored) {
            return restored;
        }
        m_closedLidSleepDisabled = false;
    }
    // This must succeed before new ids are stored: overwriting the id of an assertion still held
    // would lose the means to release it.
    if (auto released = releaseAssertions(); !released) {
        return released;
    }

    std::uint32_t id = 0;
    std::int32_t status
        = m_backend->createAssertion(PowerAssertion::systemSleepType, PowerAssertion::systemSleepName, id);
    if (status != PowerStatus::success) {
        return Failure(PowerControlError::assertionFailed(status));
    }
    // Stored at once, because the rollbacks below find the assertion only through this member.
    m_systemAssertionID = id;

    if (!allowsDisplaySleep) {
        status = m_backend->createAssertion(PowerAssertion::displaySleepType, PowerAssertion::displaySleepName, id);
        if (status != PowerStatus::success) {
            (void)releaseAssertions();
            return Failure(PowerControlError::assertionFailed(status));
        }
        m_displayAssertionID = id;
    }

    // The lid comes last, so a refusal here leaves only assertions to roll back, and the flag
    // stays false.
    if (closedLidEnabled) {
        if (auto disabled = m_backend->setClosedLidSleepDisabled(true); !disabled) {
            (void)releaseAssertions();
            return disabled;
        }
        m_closedLidSleepDisabled = true;
    }
    return {};
}

PowerController::Outcome PowerController::stop()
{
    std::lock_guard guard(m_lock);

    // Starts out as success, so an untouched lid lets the release result through; a lid failure
    // takes precedence over a release failure.
    Outcome lid;
    if (m_closedLidSleepDisabled) {
        lid = m_backend->setClosedLidSleepDisabled(false);
        if (lid) {
            m_closedLidSleepDisabled = false;
        }
    }
    const Outcome released = releaseAssertions(); // always, even when the lid failed
    return lid.ok() ? released : lid;
}

PowerController::Outcome PowerController::restoreClosedLidSleep()
{
    std::lock_guard guard(m_lock);

    // Marked first, so that a failed restore is retried by the next stop().
    m_closedLidSleepDisabled = true;
    Outcome restored = m_backend->setClosedLidSleepDisabled(false);
    if (restored) {
        m_closedLidSleepDisabled = false;
    }
    return restored;
}

std::optional<std::uint32_t> PowerController::systemAssertionID() const
{
    std::lock_guard guard(m_lock);
    return m_systemAssertionID;
}

std::optional<std::uint32_t> PowerController::displayAssertionID() const
{
    std::lock_guard guard(m_lock);
    return m_displayAssertionID;
}

bool PowerController::closedLidSleepDisabled() const
{
    std::lock_guard guard(m_lock);
    return m_closedLidSleepDisabled;
}

} // namespace quillfen
