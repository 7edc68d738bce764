/*
 * Starts, extends and ends sessions and words their state for display. A start takes the watchdog
 * and the power controller in turn and publishes the session only when both steps have worked;
 * otherwise it gives back what it took. An end has to stop the power controller before the session
 * is cleared. Where a stop fails, control passes to the power restoration, which goes on retrying.
 */
#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Foundation/Formatting.h"

#include <QPointer>
#include <QTimer>

namespace quillfen {

namespace {

constexpr const char* cannotEndYetMessage = "Zentrova could not end the session yet. Keep the laptop open while it "
                                            "retries restoring normal lid behavior.";

} // namespace

std::string AppModel::powerControlErrorMessage(const PowerControlError& error)
{
    // The controller's own words, whose status code stays a plain signed decimal in every locale (no
    // digit grouping): it names a status, it counts nothing.
    return error.errorDescription();
}

std::string AppModel::powerControlErrorMessage(const ProcessError& error)
{
    return error.message();
}

void AppModel::startSession(std::optional<std::int64_t> minutes)
{
    safetyMessage.set(std::nullopt);
    if (session.peek()) {
        return;
    }
    // A stop left over from an earlier failure has to succeed before a new session may take the
    // controller.
    if (m_powerRestorationIsPending) {
        if (auto stopped = m_powerController->stop(); !stopped) {
            beginPowerRestoration(stopped.error(), false, std::nullopt);
            return;
        }
        clearPowerRestoration();
    }
    errorMessage.set(std::nullopt);

    const Date startedAt = m_clock->now();
    // No minutes means a session without an end; 90 minutes end 5400 seconds after the start.
    const Session::Duration duration = minutes
        ? Session::Duration::until(startedAt + static_cast<double>(*minutes) * 60.0)
        : Session::Duration::indefinitely();
    Session record(startedAt, duration, closedLidByDefault.peek(), allowsDisplaySleepByDefault.peek());

    // The first failure's message; shown only when everything taken could be given back.
    std::optional<std::string> failure;
    // The watchdog comes before the power change, so a failed launch means the closed-lid mode is
    // not requested at all.
    if (record.closedLidEnabled) {
        if (auto launched = launchCrashWatchdog(); !launched) {
            failure = powerControlErrorMessage(launched.error());
        }
    }
    if (!failure) {
        if (auto started = m_powerController->start(record.allowsDisplaySleep, record.closedLidEnabled); !started) {
            failure = powerControlErrorMessage(started.error());
        }
    }
    if (!failure) {
        session.set(record);
        now.set(m_clock->now());
        startOneShotTemperatureSample();
        return;
    }
    // Runs after either failure, even if the controller was not started. If this stop fails too,
    // its error is shown in place of the first one and the watchdog is kept for the restoration.
    if (auto undone = m_powerController->stop(); !undone) {
        beginPowerRestoration(undone.error(), false, std::nullopt);
        return;
    }
    terminateCrashWatchdog();
    errorMessage.set(failure);
}

void AppModel::extendSession(std::int64_t minutes)
{
    std::optional<Session> current = session.peek();
    if (!current) {
        return;
    }
    // Changes a copy and sets it back, so the observers of the session see the new end.
    current->extend(static_cast<double>(minutes) * 60.0, now.peek());
    session.set(std::move(current));
}

// Returns false while the power controller cannot be stopped; the session then stays active until
// a retry succeeds. The clock tick calls this without a message when the time is up, so a normal
// end shows no safety message.
bool AppModel::endSessionForSafety(std::optional<std::string> message)
{
    if (auto stopped = m_powerController->stop(); !stopped) {
        const bool hasMessage = message.has_value();
        beginPowerRestoration(stopped.error(), true, std::move(message));
        if (hasMessage) {
            safetyMessage.set(std::string(cannotEndYetMessage));
        }
        return false;
    }
    if (m_powerRestorationIsPending) {
        clearPowerRestoration();
    }
    endSession(std::move(message));
    return true;
}

std::string AppModel::sessionStatusText() const
{
    const std::optional<Session>& current = session.peek();
    if (!current) {
        return "No active session";
    }
    if (!current->endsAt) {
        return "Running indefinitely";
    }
    // The end can already lie behind the current time, for instance while a failed stop is being
    // retried: 30 seconds past it gives 0, not -30.
    const double remaining = std::max(0.0, *current->endsAt - now.peek());
    const QString text = formatAbbreviatedDuration(remaining);
    return text.isEmpty() ? std::string("Ending soon") : text.toStdString();
}

std::optional<std::string> AppModel::sessionEndTimeText() const
{
    const std::optional<Session>& current = session.peek();
    // A session without an end has no end time to show, just like no session.
    if (!current || !current->endsAt) {
        return std::nullopt;
    }
    return formatShortTime(*current->endsAt).toStdString();
}

// The model is the timer's context object, so the queued call is dropped if the model is destroyed
// first.
void AppModel::startOneShotTemperatureSample()
{
    // Queued on the main thread's event loop, so it runs after the operation that asked for it (a
    // thermal stop records its own sample before the one that shows the end).
    QTimer::singleShot(0, this, [this] {
        QPointer<AppModel> self(this);
        TaskHandle::start([self](CancellationToken) -> QCoro::Task<> {
            if (self) {
                co_await self->sampleTemperature();
            }
        });
    });
}

} // namespace quillfen
