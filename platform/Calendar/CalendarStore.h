#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// Whether the program may read and write the system calendar's events. Only `fullAccess` lets the
// calendar features work; `notAvailable` means there is no calendar store on this machine (no
// Evolution Data Server on the session bus).
enum class CalendarAuthorization { notDetermined, restricted, denied, fullAccess, writeOnly, notAvailable };

// One calendar of the store.
struct CalendarStoreCalendar {
    std::string id;
    std::string title;
    std::string sourceTitle; // the account the calendar belongs to
    bool allowsContentModifications = false;
    friend bool operator==(const CalendarStoreCalendar&, const CalendarStoreCalendar&) = default;
};

// One event of the store, as read or as to be saved. All-day events start at the start of their
// first day in the local time zone and end at the start of the day after their last.
struct CalendarStoreEvent {
    std::string identifier; // empty for an event not saved yet
    std::string calendarId;
    std::string calendarTitle;
    std::optional<std::string> title; // none: the event has no title at all
    std::string notes;
    bool isAllDay = false;
    Date startDate;
    std::optional<Date> endDate;
    std::optional<std::string> url;
    std::vector<Date> alarms; // absolute moments
    friend bool operator==(const CalendarStoreEvent&, const CalendarStoreEvent&) = default;
};

// The system calendar store. Main thread only; every call reads the store again. Failures carry the
// store's own description.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;
    virtual CalendarAuthorization authorizationStatus() = 0;
    // True when full access is (now) granted; a failure when the store cannot be asked.
    virtual QCoro::Task<Result<bool, std::string>> requestFullAccess() = 0;
    virtual std::vector<CalendarStoreCalendar> calendars() = 0;
    virtual std::optional<CalendarStoreCalendar> defaultCalendarForNewEvents() = 0;
    virtual std::optional<CalendarStoreCalendar> calendar(const std::string& id) = 0;
    virtual std::optional<CalendarStoreEvent> event(const std::string& identifier) = 0;
    // Events that overlap [start, end), in every calendar.
    virtual std::vector<CalendarStoreEvent> events(Date start, Date end) = 0;
    // Saves a new event (empty identifier) or replaces the stored one; gives its identifier (which may
    // change when the event moves to another calendar).
    virtual Result<std::string, std::string> saveEvent(const CalendarStoreEvent& event) = 0;
    virtual Result<void, std::string> removeEvent(const std::string& identifier) = 0;
};

// The store of a machine without one: no access, nothing to read, every request refused plainly.
class UnavailableCalendarStore final : public CalendarStore {
public:
    CalendarAuthorization authorizationStatus() override { return CalendarAuthorization::notAvailable; }
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override
    {
        co_return Failure(std::string(unavailableMessage));
    }
    std::vector<CalendarStoreCalendar> calendars() override { return {}; }
    std::optional<CalendarStoreCalendar> defaultCalendarForNewEvents() override { return std::nullopt; }
    std::optional<CalendarStoreCalendar> calendar(const std::string&) override { return std::nullopt; }
    std::optional<CalendarStoreEvent> event(const std::string&) override { return std::nullopt; }
    std::vector<CalendarStoreEvent> events(Date, Date) override { return {}; }
    Result<std::string, std::string> saveEvent(const CalendarStoreEvent&) override
    {
        return Failure(std::string(unavailableMessage));
    }
    Result<void, std::string> removeEvent(const std::string&) override
    {
        return Failure(std::string(unavailableMessage));
    }

    static constexpr const char* unavailableMessage
        = "The system calendar is not available: Evolution Data Server is not running on this computer.";
};

} // namespace quillfen
