#pragma once

#include "Quillfen/Planner/CalendarRecords.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class CalendarStore;
struct CalendarStoreEvent;
struct CalendarReadFailure;

// A month of the system calendar's events by day key, each day's list in day order, and how many more
// occurrences the month holds than were read (`moreAtLeast`: at least that many).
struct CalendarMonthEvents {
    std::map<std::string, std::vector<EvolutionCalendarEvent>> days;
    std::uint64_t more = 0;
    bool moreAtLeast = false;
    std::vector<std::string> shownOnce; // repeating events whose repetition could not be worked out
    std::size_t calendarsNotRead = 0; // calendars that did not answer in time
};

// The bridge to the system calendar: mirrors a day entry into one all-day event of a writable calendar
// (found again by its identifier or by the URL "halvane://calendar-entry/<day key>"), removes it when the
// entry's text becomes empty, lists the writable calendars and reads a month of events per day. It keeps
// nothing but its store; every call reads the store again. Failures carry the description shown to the
// user. Called on the main thread; the store's calls are awaited, never waited for.
class CalendarSyncService {
public:
    // The most occurrences a month load reads; the rest are counted.
    static constexpr std::size_t maximumOccurrences = 2000;

    explicit CalendarSyncService(std::shared_ptr<CalendarStore> store);
    ~CalendarSyncService();

    bool hasFullAccess() const;
    // True when access is (now) full; the store's failure otherwise.
    QCoro::Task<Result<bool, std::string>> requestAccess();
    // The writable calendars, sorted by display name without regard to case.
    QCoro::Task<std::vector<EvolutionCalendarOption>> writableCalendars() const;
    // The default calendar's identifier; empty when there is no calendar at all.
    QCoro::Task<std::string> defaultCalendarIdentifier() const;
    // Mirrors the entry of the day that holds `date`; gives the event's identifier (none when the
    // text is blank and the event was removed, or there was none). The event carries no alarm: the
    // entry's reminder is the program's own notification. An entry whose event the user made repeat
    // is its occurrence of the entry's day: only that occurrence is changed or removed.
    QCoro::Task<Result<std::optional<std::string>, std::string>> saveDayEntry(std::string text, Date date,
        std::string calendarIdentifier, std::optional<std::string> existingEventIdentifier);
    // The events of the month that holds `date`: every occurrence of a repeating event on its own day,
    // at most `maximumOccurrences` of them. Empty without full access; the store's failure when it
    // cannot be read.
    QCoro::Task<Result<CalendarMonthEvents, CalendarReadFailure>> eventsByDay(Date date) const;

    CalendarStore& store() const { return *m_store; }

private:
    // The event that mirrors the entry of the day; a failure when the day cannot be read.
    QCoro::Task<Result<std::optional<CalendarStoreEvent>, std::string>> dayEntryEvent(Date date) const;

    std::shared_ptr<CalendarStore> m_store;
};

// The first line of a text: what comes before its first line break (LF, VT, FF, CR, NEL, U+2028, U+2029).
std::string firstLine(const std::string& text);
// Sorts one day's snapshots: all-day first, then by start, end and title without regard to case.
void sortDayEvents(std::vector<EvolutionCalendarEvent>& events);

} // namespace quillfen
