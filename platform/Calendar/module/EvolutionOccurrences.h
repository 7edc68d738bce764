#pragma once

// The occurrences of a calendar's events within a range, worked out from their iCalendar components
// (repetition rules, extra and excluded dates, occurrences changed on their own) the way Evolution shows
// them, within a bound of time and of how many are kept.

#include "core/Date.h"

#include <libical/ical.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillfen {

struct EvolutionOccurrence {
    icalcomponent* component = nullptr; // the event, or the changed occurrence, it comes from
    Date start;
    Date end;
    bool isAllDay = false;
    std::string recurrenceId; // for an occurrence of a repeating event; empty otherwise
};

struct EvolutionOccurrenceList {
    std::vector<EvolutionOccurrence> occurrences; // at most the limit
    std::uint64_t more = 0; // further occurrences in the range
    bool incomplete = false; // the time ran out or the work was stopped: there may be more
};

struct EvolutionOccurrenceLimits {
    std::size_t keep = 2000;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::function<bool()> stopped; // checked now and then
};

// The zone named by a TZID, or null (the time is then read as the local wall clock).
using EvolutionZoneLookup = std::function<icaltimezone*(const char* tzid)>;

// The occurrences that overlap [rangeStart, rangeEnd) of `components`: the VEVENTs of one calendar, the
// changed occurrences (RECURRENCE-ID) among them beside their series. Appended to `list`.
void collectOccurrences(const std::vector<icalcomponent*>& components, Date rangeStart, Date rangeEnd,
    const EvolutionZoneLookup& zones, const EvolutionOccurrenceLimits& limits, EvolutionOccurrenceList& list);

} // namespace quillfen
