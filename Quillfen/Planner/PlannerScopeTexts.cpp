/*
 * Writes the calendar, the note and the to-do list as plain text, mostly one "- " line per item.
 * Entry texts, titles and to-dos pass through aiAppDataCleanText(), and dates through
 * aiAppDataTimestamp() in the caller's time zone. Fixed limits bound how many items are listed,
 * and whatever lies beyond them is left out without a note. Empty input gives a sentence or a "-
 * none" line, so a reader can tell that nothing was there.
 */
#include "Quillfen/Planner/PlannerScopeTexts.h"

#include "Quillfen/AIControl/AIAppDataSnapshot.h"

#include <algorithm>

namespace quillfen {

namespace {

// Together the first two limits allow at most 60 * 20 = 1200 event lines.
constexpr std::size_t dayLimit = 60;
constexpr std::size_t eventsPerDay = 20;
constexpr std::size_t calendarLimit = 50;
constexpr std::size_t todoLimit = 100;

std::string joined(const std::vector<std::string>& lines, const std::string& none)
{
    if (lines.empty()) {
        return none;
    }
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

} // namespace

std::string todoIdentifierText(const QUuid& id)
{
    // The same form as the stored "id" of a to-do, so the two can be compared as text.
    return id.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::string calendarScopeText(const CalendarScopeInput& input, const QTimeZone& zone)
{
    std::vector<std::string> local;
    std::size_t days = 0;
    for (const auto& [key, entry] : input.entries) {
        // The day is counted before its text is looked at, so days with empty text use up the
        // limit too; the 61st day ends the loop.
        if (days++ == dayLimit) {
            break;
        }
        if (entry.text.empty()) {
            continue;
        }
        std::string line = "- " + key + ": " + aiAppDataCleanText(entry.text, 1000);
        if (entry.reminderDate) {
            line += "; reminder " + aiAppDataTimestamp(*entry.reminderDate, zone);
        }
        local.push_back(std::move(line));
    }
    std::vector<std::string> events;
    // The counter is shared with the loop above and must start again, or the entries' days would
    // count against the events.
    days = 0;
    for (const auto& [key, list] : input.eventsByDay) {
        if (days++ == dayLimit) {
            break;
        }
        for (std::size_t index = 0; index < std::min(list.size(), eventsPerDay); ++index) {
            const EvolutionCalendarEvent& event = list[index];
            std::string line = "- " + key + ": " + aiAppDataCleanText(event.title, 500) + "; ";
            // An all-day event gets no times; the others get both start and end.
            line += event.isAllDay ? std::string("all day")
                                   : "starts " + aiAppDataTimestamp(event.startDate, zone) + "; ends "
                    + aiAppDataTimestamp(event.endDate, zone);
            line += "; calendar " + aiAppDataCleanText(event.calendarTitle, 300);
            events.push_back(std::move(line));
        }
    }
    std::vector<std::string> calendars;
    for (std::size_t index = 0; index < std::min(input.calendars.size(), calendarLimit); ++index) {
        const EvolutionCalendarOption& option = input.calendars[index];
        calendars.push_back(
            "- id " + aiAppDataCleanText(option.id, 500) + "; " + aiAppDataCleanText(option.displayName(), 300));
    }
    // The cached events are listed whether or not `syncActive` is set; the status line after them
    // tells which it is.
    return "Zentrova local calendar entries:\n" + joined(local, "- none")
        + "\nCached system calendar events with local start and end times (only if sync/access is enabled):\n"
        + joined(events, "- none cached") + "\nSystem calendar sync: " + (input.syncActive ? "active" : "inactive")
        + "; selected id: " + input.selectedCalendarIdentifier + "\nAvailable system calendars:\n"
        + joined(calendars, "- none cached");
}

std::string noteScopeText(const std::string& note)
{
    // Trimming comes first, so a note with nothing left after it counts as empty.
    const std::string trimmed = trimmedText(note);
    if (trimmed.empty()) {
        return "The Zentrova desktop note is empty.";
    }
    return "Zentrova desktop note:\n" + aiAppDataCleanText(trimmed, 20000);
}

std::string todosScopeText(const std::vector<DesktopTodoItem>& items, const QTimeZone& zone)
{
    if (items.empty()) {
        return "The Zentrova todo list is empty.";
    }
    std::vector<std::string> lines;
    for (std::size_t index = 0; index < std::min(items.size(), todoLimit); ++index) {
        const DesktopTodoItem& item = items[index];
        std::string line = "- id " + todoIdentifierText(item.id) + " [" + (item.isCompleted ? "x" : " ") + "] "
            + aiAppDataCleanText(item.text, 1000);
        if (item.reminderDate) {
            line += "; reminder " + aiAppDataTimestamp(*item.reminderDate, zone);
        }
        lines.push_back(std::move(line));
    }
    // The fallback text is never used, because an empty list has returned above and at least one
    // line exists here.
    return joined(lines, "");
}

} // namespace quillfen
