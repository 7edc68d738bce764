#pragma once

#include "Quillfen/Planner/CalendarDayEntry.h"
#include "Quillfen/Planner/CalendarRecords.h"
#include "Quillfen/Planner/DesktopTodoItem.h"

#include <QTimeZone>

#include <map>
#include <string>
#include <vector>

namespace quillfen {

// What the calendar scope of the assistant's app data reads.
struct CalendarScopeInput {
    const CalendarEntries& entries;
    const std::map<std::string, std::vector<EvolutionCalendarEvent>>& eventsByDay;
    const std::vector<EvolutionCalendarOption>& calendars;
    bool syncActive = false;
    std::string selectedCalendarIdentifier;
};

// The local entries (the 60 earliest days), the cached system events (60 days, 20 a day), the sync state
// and the writable calendars; instants in `zone`.
std::string calendarScopeText(const CalendarScopeInput& input, const QTimeZone& zone);
// The trimmed desktop note, or that it is empty.
std::string noteScopeText(const std::string& note);
// The first 100 to-dos with their ids; reminder times in `zone`.
std::string todosScopeText(const std::vector<DesktopTodoItem>& items, const QTimeZone& zone);
// A to-do's id in replies: upper-case UUID text.
std::string todoIdentifierText(const QUuid& id);

} // namespace quillfen
