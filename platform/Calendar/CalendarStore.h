#pragma once

#include "core/Date.h"
#include "core/Result.h"

#include <QCoroTask>

#include <cstddef>
#include <cstdint>
#include <functional>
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

// One event of the store, as read or as to be saved: a single event, or one occurrence of a repeating
// one with its own start and end. All-day events start at the start of their first day in the local
// time zone and end at the start of the day after their last.
struct CalendarStoreEvent {
    // Empty for an event not saved yet. An occurrence of a repeating event has an identifier of its own,
    // and saving or removing it changes that occurrence only.
    std::string identifier;
    bool isOccurrence = false; // one occurrence of a repeating event
    // The repeating event itself, as read by its own identifier (never among a range's events): saving or
    // removing it changes every occurrence of its series.
    bool repeats = false;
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

// The occurrences of a range: at most the limit asked for, in the store's order, and how many more the
// range holds (`moreAtLeast`: at least that many; the store stopped counting). The limit is shared among
// the events, so that one that repeats without end leaves the others their places.
struct CalendarStoreOccurrences {
    std::vector<CalendarStoreEvent> events;
    std::uint64_t more = 0;
    bool moreAtLeast = false;
    // The titles of repeating events whose repetition could not be worked out (a rule that matches no
    // date, or that would take too long): each is shown once, at its own start.
    std::vector<std::string> shownOnce;
    // Calendars that did not answer in time: their events are missing.
    std::size_t calendarsNotRead = 0;
};

// Why the store could not be read: it is not there (or went away), it did not answer in time, or it
// answered with an error. `description` is the text shown to the user.
struct CalendarReadFailure {
    enum class Kind { unavailable, timedOut, failed };
    Kind kind = Kind::failed;
    std::string description;
};

// The system calendar store. Called on the main thread; a store that reaches a service does its work
// elsewhere, and every call ends within its own time limit. Every call reads the store again. Failures
// carry the store's own description.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;
    // The status as last known, at once.
    virtual CalendarAuthorization authorizationStatus() = 0;
    // The status once the store has been looked for (a store that is still being reached is waited for).
    virtual QCoro::Task<CalendarAuthorization> settledAuthorizationStatus() { co_return authorizationStatus(); }
    // True when full access is (now) granted; a failure when the store cannot be asked.
    virtual QCoro::Task<Result<bool, std::string>> requestFullAccess() = 0;
    virtual QCoro::Task<std::vector<CalendarStoreCalendar>> calendars() = 0;
    virtual QCoro::Task<std::optional<CalendarStoreCalendar>> defaultCalendarForNewEvents() = 0;
    virtual QCoro::Task<std::optional<CalendarStoreCalendar>> calendar(std::string id) = 0;
    virtual QCoro::Task<std::optional<CalendarStoreEvent>> event(std::string identifier) = 0;
    // The events and occurrences that overlap [start, end), in every calendar, at most `limit` of them.
    virtual QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> events(
        Date start, Date end, std::size_t limit)
        = 0;
    // Saves a new event (empty identifier) or replaces the stored one; gives its identifier (which may
    // change when the event moves to another calendar).
    virtual QCoro::Task<Result<std::string, std::string>> saveEvent(CalendarStoreEvent event) = 0;
    virtual QCoro::Task<Result<void, std::string>> removeEvent(std::string identifier) = 0;
    // `handler` runs on the main thread whenever the store's calendars, events or availability may have
    // changed (its service went away or came back, a calendar was added or removed).
    virtual void setChangeHandler(std::function<void()> handler) { (void)handler; }
};

// The store of a machine without one: no access, nothing to read, every request refused plainly.
class UnavailableCalendarStore final : public CalendarStore {
public:
    CalendarAuthorization authorizationStatus() override { return CalendarAuthorization::notAvailable; }
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override
    {
        co_return Failure(std::string(unavailableMessage));
    }
    QCoro::Task<std::vector<CalendarStoreCalendar>> calendars() override { co_return {}; }
    QCoro::Task<std::optional<CalendarStoreCalendar>> defaultCalendarForNewEvents() override { co_return std::nullopt; }
    QCoro::Task<std::optional<CalendarStoreCalendar>> calendar(std::string) override { co_return std::nullopt; }
    QCoro::Task<std::optional<CalendarStoreEvent>> event(std::string) override { co_return std::nullopt; }
    QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> events(Date, Date, std::size_t) override
    {
        co_return Failure(CalendarReadFailure{CalendarReadFailure::Kind::unavailable, unavailableMessage});
    }
    QCoro::Task<Result<std::string, std::string>> saveEvent(CalendarStoreEvent) override
    {
        co_return Failure(std::string(unavailableMessage));
    }
    QCoro::Task<Result<void, std::string>> removeEvent(std::string) override
    {
        co_return Failure(std::string(unavailableMessage));
    }

    static constexpr const char* unavailableMessage
        = "The system calendar is not available: Evolution Data Server is not running on this computer.";
};

} // namespace quillfen
