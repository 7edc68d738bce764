#pragma once

#include "core/Copied.h"
#include "platform/Calendar/CalendarStore.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quillfen {

// An in-memory calendar store for tests: `calendarList` and `storedEvents` are what the store holds
// (in store order; an occurrence of a repeating event is stored as its own entry), `status` its
// authorization, `accessAnswer` what an access request grants (the status becomes full access when it
// grants), `failSave`/`failRemove`/`failRead` a store error for the next calls. Every write is logged in
// `calls` ("save <id>", "remove <id>"); `notifyChanged()` tells the store's reader of a change.
class FakeCalendarStore final : public CalendarStore {
public:
    CalendarAuthorization status = CalendarAuthorization::fullAccess;
    Result<bool, std::string> accessAnswer = true;
    std::vector<CalendarStoreCalendar> calendarList;
    std::optional<std::string> defaultCalendarId;
    std::vector<CalendarStoreEvent> storedEvents;
    std::optional<std::string> failSave;
    std::optional<std::string> failRemove;
    std::optional<CalendarReadFailure> failRead;
    std::vector<std::string> calls;
    int accessRequests = 0;
    int reads = 0; // calls of `events`

    CalendarAuthorization authorizationStatus() override { return status; }
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override
    {
        ++accessRequests;
        if (accessAnswer && accessAnswer.value()) {
            status = CalendarAuthorization::fullAccess;
        }
        co_return copied(accessAnswer);
    }
    QCoro::Task<std::vector<CalendarStoreCalendar>> calendars() override { co_return copied(calendarList); }
    QCoro::Task<std::optional<CalendarStoreCalendar>> defaultCalendarForNewEvents() override
    {
        std::optional<CalendarStoreCalendar> found;
        if (defaultCalendarId) {
            found = find(*defaultCalendarId);
        }
        co_return found;
    }
    QCoro::Task<std::optional<CalendarStoreCalendar>> calendar(std::string id) override { co_return find(id); }
    QCoro::Task<std::optional<CalendarStoreEvent>> event(std::string identifier) override
    {
        for (const auto& event : storedEvents) {
            if (event.identifier == identifier) {
                co_return copied(event);
            }
        }
        co_return std::nullopt;
    }
    QCoro::Task<Result<CalendarStoreOccurrences, CalendarReadFailure>> events(
        Date start, Date end, std::size_t limit) override
    {
        ++reads;
        if (failRead) {
            co_return Failure(*failRead);
        }
        if (status == CalendarAuthorization::notAvailable) {
            co_return Failure(CalendarReadFailure{
                CalendarReadFailure::Kind::unavailable, UnavailableCalendarStore::unavailableMessage});
        }
        CalendarStoreOccurrences found;
        for (const auto& event : storedEvents) {
            const Date eventEnd = event.endDate.value_or(event.startDate);
            const bool overlaps = event.startDate < end
                && (eventEnd > start || (eventEnd == event.startDate && event.startDate >= start));
            if (!overlaps) {
                continue;
            }
            if (found.events.size() < limit) {
                found.events.push_back(event);
            } else {
                ++found.more;
            }
        }
        co_return found;
    }
    QCoro::Task<Result<std::string, std::string>> saveEvent(CalendarStoreEvent event) override
    {
        calls.push_back("save " + event.identifier);
        if (failSave) {
            co_return Failure(*failSave);
        }
        CalendarStoreEvent stored = event;
        if (const auto owner = find(event.calendarId)) {
            stored.calendarTitle = owner->title;
        }
        for (auto& existing : storedEvents) {
            if (!event.identifier.empty() && existing.identifier == event.identifier) {
                existing = stored;
                co_return stored.identifier;
            }
        }
        stored.identifier = "event-" + std::to_string(++m_nextIdentifier);
        storedEvents.push_back(stored);
        co_return stored.identifier;
    }
    QCoro::Task<Result<void, std::string>> removeEvent(std::string identifier) override
    {
        calls.push_back("remove " + identifier);
        if (failRemove) {
            co_return Failure(*failRemove);
        }
        std::erase_if(storedEvents, [&](const CalendarStoreEvent& event) { return event.identifier == identifier; });
        co_return Result<void, std::string>{};
    }
    void setChangeHandler(std::function<void()> handler) override { m_changed = std::move(handler); }
    void notifyChanged()
    {
        if (m_changed) {
            m_changed();
        }
    }

private:
    std::optional<CalendarStoreCalendar> find(const std::string& id) const
    {
        for (const auto& calendar : calendarList) {
            if (calendar.id == id) {
                return calendar;
            }
        }
        return std::nullopt;
    }

    int m_nextIdentifier = 0;
    std::function<void()> m_changed;
};

} // namespace quillfen
