#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <string>

namespace quillfen {

// Local notifications of reminders.
class ReminderNotificationScheduling {
public:
    virtual ~ReminderNotificationScheduling() = default;
    // Posts one notification at `date` under `identifier`, replacing a pending one; the failure is the
    // message for the user.
    virtual QCoro::Task<Result<void, std::string>> scheduleReminder(
        std::string identifier, std::string title, std::string body, Date date)
        = 0;
    virtual void cancelReminder(const std::string& identifier) = 0;
};

} // namespace quillfen
