/*
 * Handles the case where the power controller could not be stopped: the model notes that
 * restoration is pending, shows the error, keeps a watchdog process running and retries the stop
 * at an interval until it succeeds. Success clears the pending state and then ends the session if
 * a caller had asked for that. The watchdog's start and end and the final step of ending a session
 * are here too, shared with the code that starts sessions.
 */
#include "Quillfen/AppModel/AppModel.h"

#include "platform/Process/WatchdogLocator.h"

#include <QPointer>

#include <unistd.h>

namespace quillfen {

void AppModel::beginPowerRestoration(const PowerControlError& error, bool endSession, std::optional<std::string> reason)
{
    m_powerRestorationIsPending = true;
    // A call without endSession leaves an earlier request to end the session, and its reason, in
    // place.
    if (endSession) {
        m_powerRestorationShouldEndSession = true;
        m_pendingSessionEndReason = std::move(reason);
    }
    m_powerRestorationErrorMessage = powerControlErrorMessage(error);
    errorMessage.set(m_powerRestorationErrorMessage);
    if (!m_crashWatchdog || !m_crashWatchdog->isRunning()) {
        // Dropped first, so that the launch below does not call terminate on a child that is no
        // longer running.
        m_crashWatchdog.reset();
        (void)launchCrashWatchdog();
    }
    startPowerRestorationRetries();
}

void AppModel::clearPowerRestoration()
{
    m_powerRestorationIsPending = false;
    m_powerRestorationTask.cancel();
    // An empty handle lets a later failure start a new retry loop, since none is started while the
    // handle is valid.
    m_powerRestorationTask = TaskHandle();
    // A different error shown since then is left on the screen.
    if (errorMessage.peek() == m_powerRestorationErrorMessage) {
        errorMessage.set(std::nullopt);
    }
    m_powerRestorationErrorMessage.reset();
    m_powerRestorationShouldEndSession = false;
    m_pendingSessionEndReason.reset();
    // A session still running keeps its watchdog.
    if (!session.peek()) {
        terminateCrashWatchdog();
    }
}

void AppModel::startPowerRestorationRetries()
{
    if (m_powerRestorationTask.isValid()) {
        return;
    }
    QPointer<AppModel> self(this);
    const std::chrono::milliseconds interval = m_powerRestorationRetryInterval;
    Clock* clock = m_clock.get(); // not owned: the loop ends as soon as a sleep ends early
    m_powerRestorationTask = TaskHandle::start([self, interval, clock](CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            if (!co_await clock->sleep(interval, token)) {
                co_return;
            }
            if (!self || !self->m_powerRestorationIsPending) {
                co_return;
            }
            if (auto stopped = self->m_powerController->stop(); !stopped) {
                continue; // the first failure's message stays shown
            }
            // Both values are copied out before clearPowerRestoration resets them.
            const bool shouldEndSession = self->m_powerRestorationShouldEndSession;
            std::optional<std::string> reason = self->m_pendingSessionEndReason;
            // Clearing cancels this task's own handle; the loop ends here.
            self->clearPowerRestoration();
            if (shouldEndSession) {
                self->endSession(std::move(reason));
            }
            co_return;
        }
    });
}

Result<void, ProcessError> AppModel::launchCrashWatchdog()
{
    terminateCrashWatchdog();
    std::string executable;
    if (m_watchdogExecutable) {
        executable = *m_watchdogExecutable;
    } else {
        auto located = WatchdogLocator::forCurrentProcess().locate();
        if (!located) {
            return Failure(located.error());
        }
        executable = std::move(located).value();
    }
    // The watchdog gets this process's id as its one argument. The previous watchdog is already
    // gone here, so a failed launch leaves none.
    auto child = m_processLauncher->launch(executable, {std::to_string(::getpid())});
    if (!child) {
        return Failure(child.error());
    }
    m_crashWatchdog = std::move(child).value();
    return {};
}

void AppModel::terminateCrashWatchdog()
{
    if (m_crashWatchdog) {
        m_crashWatchdog->terminate();
        m_crashWatchdog.reset();
    }
}

// Does not touch the power controller: callers stop it successfully first. Without a reason the
// current safety message stays.
void AppModel::endSession(std::optional<std::string> reason)
{
    terminateCrashWatchdog();
    session.set(std::nullopt);
    if (reason) {
        safetyMessage.set(std::move(reason));
    }
    // One sample now, so that the history records the end of the session.
    startOneShotTemperatureSample();
}

} // namespace quillfen
