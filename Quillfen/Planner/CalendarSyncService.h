#pragma once

#include "Quillfen/Planner/CalendarRecords.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class CalendarStore;
struct CalendarStoreEvent;

// The bridge to the system calendar: mirrors a day entry into one all-day event of a writable calendar
// (found again by its identifier or by the URL "halvane://calendar-entry/<day key>"), removes it when the
// entry's text becomes empty, lists the writable calendars and reads a month of events per day. It keeps
// nothing but its store; every call reads the store again. Failures carry the description shown to the
// user. Main thread only.
class CalendarSyncService {
public:
    explicit CalendarSyncService(std::shared_ptr<CalendarStore> store);
    ~CalendarSyncService();

    bool hasFullAccess() const;
    // True when access is (now) full; the store's failure otherwise.
    QCoro::Task<Result<bool, std::string>> requestAccess();
    // The writable calendars, sorted by display name without regard to case.
    std::vector<EvolutionCalendarOption> writableCalendars() const;
    std::optional<std::string> defaultCalendarIdentifier() const;
    // Mirrors the entry of the day that holds `date`; gives the event's identifier (none when the
    // text is blank and the event was removed, or there was none).
    Result<std::optional<std::string>, std::string> saveDayEntry(const std::string& text, Date date,
        const std::string& calendarIdentifier, const std::optional<std::string>& existingEventIdentifier,
        std::optional<Date> reminderDate);
    // The events of the month that holds `date`, by day key, each day's list in day order.
    std::map<std::string, std::vector<EvolutionCalendarEvent>> eventsByDay(Date date) const;

    CalendarStore& store() const { return *m_store; }

private:
    std::optional<CalendarStoreEvent> dayEntryEvent(Date date) const;

    std::shared_ptr<CalendarStore> m_store;
};

// The first line of a text: what comes before its first line break (LF, VT, FF, CR, NEL, U+2028, U+2029).
std::string firstLine(const std::string& text);
// Sorts one day's snapshots: all-day first, then by start, end and title without regard to case.
void sortDayEvents(std::vector<EvolutionCalendarEvent>& events);

} // namespace quillfen
