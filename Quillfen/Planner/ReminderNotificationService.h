#pragma once

#include "Quillfen/Planner/ReminderNotificationScheduling.h"

namespace quillfen {

// Reminders until the notification feature provides them: scheduling fails with a message for the
// user, cancelling has nothing to cancel.
class UnavailableReminderNotificationService final : public ReminderNotificationScheduling {
public:
    QCoro::Task<Result<void, std::string>> scheduleReminder(std::string, std::string, std::string, Date) override
    {
        co_return Failure(std::string("Notifications are available when Zentrova is launched as an app."));
    }
    void cancelReminder(const std::string&) override { }
};

} // namespace quillfen
