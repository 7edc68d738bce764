/*
 * Keeps a list of reminders in memory and in a JSON file and hands the due ones to the desktop's
 * notification server. Two coroutines take turns: the wait begun by rearm() sleeps until the
 * earliest reminder is due and calls requestDelivery(), and the delivery round works through what
 * is due and calls rearm() when it ends. m_delivering keeps a wait from starting during a round,
 * and m_retryAt holds back the next try after a failed one. start() belongs before the first
 * scheduling, because load() empties both maps before it reads the file.
 */
#include "Quillfen/Planner/ReminderNotificationService.h"

#include "Quillfen/Foundation/DisplayText.h"
#include "Quillfen/Planner/LocalTime.h"

#include "core/AtomicFile.h"
#include "core/RegularFile.h"
#include "platform/Notifications/DesktopNotifications.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace quillfen {

namespace {

Q_LOGGING_CATEGORY(lcReminders, "com.quillfen.Halvane.Reminders")

// Waits are cut into pieces of at most a minute, so that a changed wall clock (or a machine that
// slept) is noticed within that minute.
constexpr auto longestWait = std::chrono::seconds(60);
constexpr std::size_t largestStoreBytes = 8 * 1024 * 1024;

} // namespace

// Cases with a sentence of their own return inside the switch. The system case breaks out to the
// general sentence at the end, and the missing default label lets a compiler warn when a new
// enumerator is not handled.
std::string message(ReminderNotificationError error)
{
    switch (error) {
    case ReminderNotificationError::permissionDenied:
        return "Notifications are disabled for Zentrova. Enable them in system settings > Notifications > Zentrova, "
               "then try again.";
    case ReminderNotificationError::dateIsNotInFuture:
        return "Choose a reminder time in the future.";
    case ReminderNotificationError::unavailableOutsideApplication:
        return "Notifications are available when Zentrova is launched as an app.";
    case ReminderNotificationError::cancelled:
        return "The reminder was replaced before it was scheduled.";
    case ReminderNotificationError::system:
        break;
    }
    return "The reminder could not be scheduled.";
}

Date reminderTriggerMoment(Date date)
{
    // Rounding down, not towards zero, also holds for times before 1970: 12.7 gives 12 and -0.5
    // gives -1.
    return Date::fromUnix(std::floor(date.unixTime()));
}

Date nextReminderHour(Date moment)
{
    QDateTime local = localDateTime(moment);
    // Dropping the minutes and then adding an hour moves on even from a full hour: 14:20 becomes
    // 14:00 and then 15:00, 14:00 becomes 15:00, and 23:40 becomes 00:00 of the next day.
    local.setTime(QTime(local.time().hour(), 0));
    return dateFromDateTime(local.addSecs(3600));
}

Date defaultReminderDate(Date day, Date now)
{
    const QDateTime nine(localDateTime(day).date(), QTime(9, 0), Qt::LocalTime);
    // A day without a valid nine o'clock falls through to the next whole hour, as does one whose
    // nine o'clock is now or already past.
    if (nine.isValid()) {
        const Date candidate = dateFromDateTime(nine);
        if (candidate > now) {
            return candidate;
        }
    }
    return nextReminderHour(now);
}

ReminderNotificationService::ReminderNotificationService(
    std::shared_ptr<Clock> clock, std::shared_ptr<DesktopNotifications> notifications, std::string storePath)
    : m_clock(std::move(clock))
    , m_notifications(std::move(notifications))
    , m_storePath(std::move(storePath))
{
}

ReminderNotificationService::~ReminderNotificationService()
{
    // The server's callback and both coroutines use this object, so the callback is replaced by an
    // empty one and the tasks are cancelled before the members go.
    if (m_notifications) {
        m_notifications->followServer({});
    }
    m_timer.cancel();
    m_delivery.cancel();
}

std::string ReminderNotificationService::defaultStorePath(const std::string& applicationSupportDirectory)
{
    return applicationSupportDirectory + "/Reminders/pending-reminders.json";
}

void ReminderNotificationService::start()
{
    load();
    // Without notifications (a reader of the stored list) nothing is shown and the list stays as it is.
    if (!m_notifications) {
        return;
    }
    // A server that appears (or takes the place of one that did not answer) gets what is waiting.
    m_notifications->followServer([this] {
        // The server that failed may be gone, so the wait left from its failure no longer applies.
        m_retryAt.reset();
        requestDelivery();
    });
    requestDelivery();
    // Returns at once if the round is still under way, since that round rearms the wait itself. If
    // the round has already ended, this merely starts the same wait again.
    rearm();
}

QCoro::Task<Result<void, ReminderFailure>> ReminderNotificationService::scheduleReminder(
    std::string identifier, std::string title, std::string body, Date date)
{
    // The test uses the whole second at which the reminder fires. With now at 10.4 s, a date of
    // 10.9 s is refused because its trigger moment is 10.0 s, while 11.2 s is accepted with a
    // trigger at 11.0 s.
    if (!(reminderTriggerMoment(date) > m_clock->now()) || !(date > m_clock->now())) {
        co_return Failure(ReminderFailure::of(ReminderNotificationError::dateIsNotInFuture));
    }
    // The date is stored unrounded, and the places that test for due reminders round it. An id in
    // m_shown under the same identifier stays, so that the new reminder can replace the
    // notification still on the screen.
    m_pending[identifier] = PendingReminder{identifier, std::move(title), std::move(body), date};
    save();
    // The new reminder may be due before the one the current wait was computed for.
    rearm();
    co_return Result<void, ReminderFailure>{};
}

// Also works while the server is showing this reminder: deliverDue() then finds the identifier
// gone from m_pending after its wait and closes the notification it has just received.
void ReminderNotificationService::cancelReminder(const std::string& identifier)
{
    const bool wasPending = m_pending.erase(identifier) > 0;
    const auto shown = m_shown.find(identifier);
    const bool wasShown = shown != m_shown.end();
    if (wasShown) {
        if (m_notifications) {
            m_notifications->close(shown->second);
        }
        m_shown.erase(shown);
    }
    // An identifier found in neither map leaves the file and the running wait untouched.
    if (wasPending || wasShown) {
        save();
        rearm();
    }
}

std::vector<PendingReminder> ReminderNotificationService::pending() const
{
    std::vector<PendingReminder> list;
    for (const auto& [identifier, reminder] : m_pending) {
        list.push_back(reminder);
    }
    // The map yields reminders in order of identifier, and the stable sort keeps that order among
    // equal dates, so the same list gives the same order each time.
    std::stable_sort(
        list.begin(), list.end(), [](const PendingReminder& a, const PendingReminder& b) { return a.date < b.date; });
    return list;
}

void ReminderNotificationService::requestDelivery()
{
    if (m_delivering) {
        m_deliverAgain = true;
        return;
    }
    m_delivering = true;
    m_delivery = TaskHandle::start([this](CancellationToken token) -> QCoro::Task<> {
        bool shownAll = true;
        do {
            // Cleared before the round, not after it, so that a request arriving while
            // deliverDue() is suspended still leads to another pass.
            m_deliverAgain = false;
            shownAll = co_await deliverDue(token);
            // A cancelled round leaves without touching a member, because the destructor cancels
            // it and the object may be gone by now.
            if (token.isCancelled()) {
                co_return;
            }
        } while (m_deliverAgain);
        // Has to be false before rearm() is called, which otherwise returns without starting a
        // wait.
        m_delivering = false;
        if (shownAll) {
            m_retryAt.reset();
        } else {
            // Measured on the monotonic clock, so that setting the wall clock neither shortens nor
            // lengthens the pause.
            m_retryAt = m_clock->monotonicNow() + retryWait;
        }
        rearm();
    });
}

QCoro::Task<bool> ReminderNotificationService::deliverDue(CancellationToken token)
{
    if (!m_notifications) {
        co_return false;
    }
    for (;;) {
        // Read anew on each pass, since reminders may be scheduled or cancelled while the server's
        // answer is awaited.
        const std::vector<PendingReminder> waiting = pending();
        if (waiting.empty() || reminderTriggerMoment(waiting.front().date) > m_clock->now()) {
            m_failing = false;
            co_return true;
        }
        // A copy, because the entry in m_pending may change during the wait and is compared with
        // this one afterwards.
        const PendingReminder reminder = waiting.front();
        const auto previous = m_shown.find(reminder.identifier);
        const std::uint32_t replaces = previous != m_shown.end() ? previous->second : 0;
        auto showing = m_notifications->show(displayText(reminder.title, DisplayTextKind::title).toStdString(),
            displayText(reminder.body).toStdString(), replaces);
        auto shown = co_await std::move(showing);
        if (token.isCancelled()) {
            co_return false;
        }
        if (!shown) {
            // The reminder stays due (and so do the ones after it) for the next try. Logged once, without
            // its text, however long the server keeps failing.
            if (!m_failing) {
                qCWarning(lcReminders) << "A reminder could not be shown yet:" << shown.error().c_str();
            }
            m_failing = true;
            co_return false;
        }
        m_failing = false;
        const auto current = m_pending.find(reminder.identifier);
        // The whole reminder is compared, not just its identifier. If the title was changed from
        // "Call" to "Call back" during the wait, the entries differ and the new one stays pending.
        if (current != m_pending.end() && current->second == reminder) {
            m_pending.erase(current);
            m_shown[reminder.identifier] = shown.value();
        } else if (current == m_pending.end()) {
            // Cancelled while the server was showing it.
            m_notifications->close(shown.value());
        } else {
            // Scheduled anew meanwhile: the new one takes this notification's place when it is due.
            m_shown[reminder.identifier] = shown.value();
        }
        // Saved after each reminder, so that a program ending in the middle of a round does not
        // show the earlier ones again at its next start.
        save();
    }
}

void ReminderNotificationService::rearm()
{
    // At most one wait runs at a time, so each call drops the old one and computes the next from
    // the current list.
    m_timer.cancel();
    if (m_pending.empty() || m_delivering) {
        return; // a round under way rearms the wait when it ends
    }
    m_timer = TaskHandle::start([this](CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled() && !m_pending.empty()) {
            const Date due = reminderTriggerMoment(pending().front().date);
            double seconds = std::max(0.0, due - m_clock->now());
            if (seconds == 0 && m_retryAt) {
                // Due, but the server did not show it: the next try waits.
                seconds = std::max(0.0, std::chrono::duration<double>(*m_retryAt - m_clock->monotonicNow()).count());
            }
            // Rounded up to a nanosecond, so that the sleep does not end just short of the moment.
            // A reminder due in 150 s is reached in waits of 60, 60 and 30 s.
            const auto wait = std::min<std::chrono::nanoseconds>(
                std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(seconds * 1e9))), longestWait);
            const bool slept = co_await m_clock->sleep(wait, token);
            if (!slept || token.isCancelled() || m_pending.empty()) {
                co_return;
            }
            // Worked out again after the sleep, as the list or the wall clock may have changed. If
            // nothing is due, the loop computes a new wait.
            const bool isDue = !(reminderTriggerMoment(pending().front().date) > m_clock->now());
            if (isDue && (!m_retryAt || m_clock->monotonicNow() >= *m_retryAt)) {
                m_retryAt.reset();
                // The round rearms this wait when it ends.
                requestDelivery();
                co_return;
            }
        }
    });
}

void ReminderNotificationService::save() const
{
    if (m_storePath.empty()) {
        return;
    }
    nlohmann::json pending = nlohmann::json::array();
    for (const PendingReminder& reminder : this->pending()) {
        // The date is written as seconds from the reference date of Date, and load() reads it back
        // with fromReference(). The two have to stay in step, as do the key names.
        pending.push_back({{"identifier", reminder.identifier}, {"title", reminder.title}, {"body", reminder.body},
            {"date", reminder.date.sinceReference}});
    }
    nlohmann::json shown = nlohmann::json::object();
    for (const auto& [identifier, id] : m_shown) {
        shown[identifier] = id;
    }
    const nlohmann::json document = {{"pending", pending}, {"shown", shown}};
    const QString path = QString::fromStdString(m_storePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Mode 0600 leaves the titles and bodies readable to the file's owner alone. A failed write is
    // logged, and the list in memory carries on.
    if (auto saved = saveFileAtomically(m_storePath, document.dump(2), 0600); !saved) {
        qCWarning(lcReminders, "The reminder list could not be written: %s", saved.error().message.c_str());
    }
}

void ReminderNotificationService::load()
{
    m_pending.clear();
    m_shown.clear();
    if (m_storePath.empty()) {
        return;
    }
    const QString path = QString::fromStdString(m_storePath);
    // Opened without waiting and read within a bound: a FIFO, a device or a huge file in the list's
    // place is refused at once, and kept aside like any unreadable list.
    const auto data = readWholeRegularFile(m_storePath, largestStoreBytes);
    // No file yet means an empty list, not a damaged one, so nothing is set aside.
    if (!data && data.error() == ENOENT) {
        return;
    }
    bool readable = data.ok();
    if (readable) {
        const std::string& text = data.value();
        // With exceptions switched off, a syntax error yields a discarded value. That is not an
        // object, so the next line marks the list unreadable.
        const auto document = nlohmann::json::parse(text.data(), text.data() + text.size(), nullptr, false);
        readable = document.is_object() && document.contains("pending") && document["pending"].is_array();
        if (readable) {
            for (const auto& entry : document["pending"]) {
                if (!entry.is_object() || !entry.contains("identifier") || !entry["identifier"].is_string()
                    || !entry.contains("title") || !entry["title"].is_string() || !entry.contains("body")
                    || !entry["body"].is_string() || !entry.contains("date") || !entry["date"].is_number()) {
                    // One malformed entry makes the whole list unreadable. Entries taken over
                    // before it are cleared again below.
                    readable = false;
                    break;
                }
                PendingReminder reminder{entry["identifier"].get<std::string>(), entry["title"].get<std::string>(),
                    entry["body"].get<std::string>(), Date::fromReference(entry["date"].get<double>())};
                m_pending[reminder.identifier] = reminder;
            }
            // The shown ids are optional. Without them the pending reminders still load, and an id
            // that is not an unsigned number is skipped.
            if (readable && document.contains("shown") && document["shown"].is_object()) {
                for (const auto& [identifier, id] : document["shown"].items()) {
                    if (id.is_number_unsigned()) {
                        m_shown[identifier] = id.get<std::uint32_t>();
                    }
                }
            }
        }
    }
    if (!readable) {
        // Kept beside the new list rather than overwritten, so that nothing in it is lost.
        m_pending.clear();
        m_shown.clear();
        const QString keep = path + QStringLiteral(".unreadable");
        // QFile::rename() does not overwrite an existing file, so the copy kept earlier has to go
        // first, and the latest one remains.
        QFile::remove(keep);
        QFile::rename(path, keep);
        qCWarning(lcReminders) << "The reminder list could not be read; it was kept as" << keep;
    }
}

} // namespace quillfen
