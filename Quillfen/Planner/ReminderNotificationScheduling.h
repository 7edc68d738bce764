#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <string>

namespace quillfen {

enum class ReminderNotificationError {
    permissionDenied,
    dateIsNotInFuture,
    unavailableOutsideApplication,
    cancelled, // superseded by a later call for the same identifier, or the caller's task was cancelled
    system, // the notification system's own failure; its description is in the failure
};

std::string message(ReminderNotificationError error);

// Why a reminder could not be scheduled: the case and the description shown to the user.
struct ReminderFailure {
    ReminderNotificationError error = ReminderNotificationError::system;
    std::string description;

    static ReminderFailure of(ReminderNotificationError error) { return {error, message(error)}; }
    bool isCancellation() const { return error == ReminderNotificationError::cancelled; }
    friend bool operator==(const ReminderFailure&, const ReminderFailure&) = default;
};

// Local notifications of reminders.
class ReminderNotificationScheduling {
public:
    virtual ~ReminderNotificationScheduling() = default;
    // Posts one notification at `date` (at the start of the second that holds it) under `identifier`,
    // replacing a pending one.
    virtual QCoro::Task<Result<void, ReminderFailure>> scheduleReminder(
        std::string identifier, std::string title, std::string body, Date date)
        = 0;
    // Removes the pending notification and takes a shown one off the screen.
    virtual void cancelReminder(const std::string& identifier) = 0;
};

// The moment a reminder fires: the start of the second that holds `date`.
Date reminderTriggerMoment(Date date);
// 09:00 of the day that holds `day` when that is later than `now`, else the next whole hour after
// `now` (local time).
Date defaultReminderDate(Date day, Date now);
// The start of the next local hour after `moment`.
Date nextReminderHour(Date moment);

} // namespace quillfen
