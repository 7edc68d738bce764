#pragma once

#include "core/Copied.h"
#include "platform/Calendar/CalendarStore.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quillfen {

// An in-memory calendar store for tests: `calendarList` and `storedEvents` are what the store holds
// (in store order), `status` its authorization, `accessAnswer` what an access request grants (the
// status becomes full access when it grants), `failSave`/`failRemove` a store error for the next
// calls. Every write is logged in `calls` ("save <id>", "remove <id>").
class FakeCalendarStore final : public CalendarStore {
public:
    CalendarAuthorization status = CalendarAuthorization::fullAccess;
    Result<bool, std::string> accessAnswer = true;
    std::vector<CalendarStoreCalendar> calendarList;
    std::optional<std::string> defaultCalendarId;
    std::vector<CalendarStoreEvent> storedEvents;
    std::optional<std::string> failSave;
    std::optional<std::string> failRemove;
    std::vector<std::string> calls;
    int accessRequests = 0;

    CalendarAuthorization authorizationStatus() override { return status; }
    QCoro::Task<Result<bool, std::string>> requestFullAccess() override
    {
        ++accessRequests;
        if (accessAnswer && accessAnswer.value()) {
            status = CalendarAuthorization::fullAccess;
        }
        co_return copied(accessAnswer);
    }
    std::vector<CalendarStoreCalendar> calendars() override { return calendarList; }
    std::optional<CalendarStoreCalendar> defaultCalendarForNewEvents() override
    {
        return defaultCalendarId ? calendar(*defaultCalendarId) : std::nullopt;
    }
    std::optional<CalendarStoreCalendar> calendar(const std::string& id) override
    {
        for (const auto& calendar : calendarList) {
            if (calendar.id == id) {
                return calendar;
            }
        }
        return std::nullopt;
    }
    std::optional<CalendarStoreEvent> event(const std::string& identifier) override
    {
        for (const auto& event : storedEvents) {
            if (event.identifier == identifier) {
                return event;
            }
        }
        return std::nullopt;
    }
    std::vector<CalendarStoreEvent> events(Date start, Date end) override
    {
        std::vector<CalendarStoreEvent> found;
        for (const auto& event : storedEvents) {
            const Date eventEnd = event.endDate.value_or(event.startDate);
            const bool overlaps = event.startDate < end
                && (eventEnd > start || (eventEnd == event.startDate && event.startDate >= start));
            if (overlaps) {
                found.push_back(event);
            }
        }
        return found;
    }
    Result<std::string, std::string> saveEvent(const CalendarStoreEvent& event) override
    {
        calls.push_back("save " + event.identifier);
        if (failSave) {
            return Failure(*failSave);
        }
        CalendarStoreEvent stored = event;
        if (const auto owner = calendar(event.calendarId)) {
            stored.calendarTitle = owner->title;
        }
        for (auto& existing : storedEvents) {
            if (!event.identifier.empty() && existing.identifier == event.identifier) {
                existing = stored;
                return stored.identifier;
            }
        }
        stored.identifier = "event-" + std::to_string(++m_nextIdentifier);
        storedEvents.push_back(stored);
        return stored.identifier;
    }
    Result<void, std::string> removeEvent(const std::string& identifier) override
    {
        calls.push_back("remove " + identifier);
        if (failRemove) {
            return Failure(*failRemove);
        }
        std::erase_if(storedEvents, [&](const CalendarStoreEvent& event) { return event.identifier == identifier; });
        return {};
    }

private:
    int m_nextIdentifier = 0;
};

} // namespace quillfen
