#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

struct AppleCalendarEventSnapshot {
    std::string title;
    Date startDate;
    Date endDate;
    bool isAllDay = false;
    std::string calendarTitle;
    friend bool operator==(const AppleCalendarEventSnapshot&, const AppleCalendarEventSnapshot&) = default;
};

struct AppleCalendarOption {
    std::string id;
    std::string title;
    std::string sourceTitle;
    friend bool operator==(const AppleCalendarOption&, const AppleCalendarOption&) = default;
};

enum class CalendarSyncError { accessDenied, noWritableCalendar };

inline std::string message(CalendarSyncError error)
{
    if (error == CalendarSyncError::accessDenied) {
        return "Calendar access is unavailable. In System Settings > Privacy & Security > Calendars, turn Zentrova "
               "off and back on, then retry.";
    }
    return "No writable Apple calendar is available.";
}

// The bridge to the system calendar. No calendar store is connected on this build yet: access is never
// granted, so there are no calendars and no events, and saving fails with `accessDenied`.
class CalendarSyncService {
public:
    bool hasFullAccess() const { return false; }
    QCoro::Task<Result<bool, std::string>> requestAccess() { co_return false; }
    std::optional<std::string> defaultCalendarIdentifier() const { return std::nullopt; }
    std::vector<AppleCalendarOption> writableCalendars() const { return {}; }
    std::map<std::string, std::vector<AppleCalendarEventSnapshot>> eventsByDay(Date) const { return {}; }
    Result<std::optional<std::string>, CalendarSyncError> saveDayEntry(
        const std::string&, Date, const std::string&, const std::optional<std::string>&, std::optional<Date>)
    {
        return Failure(CalendarSyncError::accessDenied);
    }
};

} // namespace quillfen
