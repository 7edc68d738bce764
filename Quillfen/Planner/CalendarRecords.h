#pragma once

#include "core/Date.h"

#include <optional>
#include <string>

namespace quillfen {

// The name of a calendar day: "%04d-%02d-%02d" of the date in the local calendar and time zone at the
// moment of the call.
std::string calendarDayKey(Date date);
// Noon of the day a key names in the local time zone: the text split at "-" (empty and non-numeric
// pieces dropped) must leave exactly three integers, year, month and day; nothing otherwise, or when
// those form no date.
std::optional<Date> calendarDate(const std::string& dayKey);

// The start of the local day that holds `date`, and the start of the day `days` later.
Date startOfLocalDay(Date date);
Date addingLocalDays(Date date, int days);
bool isSameLocalDay(Date a, Date b);

// One writable calendar of the system calendar.
struct EvolutionCalendarOption {
    std::string id;
    std::string title;
    std::string sourceTitle;

    // "title — sourceTitle", or the title alone without an account title.
    std::string displayName() const { return sourceTitle.empty() ? title : title + " \u2014 " + sourceTitle; }
    friend bool operator==(const EvolutionCalendarOption&, const EvolutionCalendarOption&) = default;
};

// One system calendar event as shown for a day.
struct EvolutionCalendarEvent {
    std::string title;
    Date startDate;
    Date endDate;
    bool isAllDay = false;
    std::string calendarTitle;
    friend bool operator==(const EvolutionCalendarEvent&, const EvolutionCalendarEvent&) = default;
};

enum class CalendarSyncError { accessDenied, noWritableCalendar };

std::string message(CalendarSyncError error);

// The day-entry records' URL and notification names.
inline std::string calendarEntryURL(const std::string& dayKey)
{
    return "halvane://calendar-entry/" + dayKey;
}
inline std::string calendarReminderIdentifier(const std::string& dayKey)
{
    return "halvane.calendar." + dayKey;
}

// Text trimmed of white space and line breaks at both ends (Unicode white space included).
std::string trimmedText(const std::string& text);

} // namespace quillfen
