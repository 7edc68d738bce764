#pragma once

// The occurrences of a calendar's events within a range, worked out from their iCalendar components
// (repetition rules, extra and excluded dates, occurrences changed on their own) the way Evolution shows
// them, within bounds of time and work for each rule, the range's places shared among its events.

#include "core/Date.h"

#include <libical/ical.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

struct EvolutionOccurrence {
    icalcomponent* component = nullptr; // the event, or the changed occurrence, it comes from
    Date start;
    Date end;
    bool isAllDay = false;
    bool hasEnd = true; // false for a moment: a time without an end or a length (its end is its start)
    std::string recurrenceId; // for an occurrence of a repeating event; empty otherwise
};

// One event's occurrences in the range, earliest first, and how many more it has there.
struct EvolutionOccurrenceGroup {
    icalcomponent* component = nullptr;
    std::size_t owner = 0; // the caller's tag for where the component came from (its calendar)
    std::vector<EvolutionOccurrence> occurrences;
    std::uint64_t more = 0;
};

// The places of a range, shared among its events: each event keeps as many of its occurrences as it has,
// up to an equal share of what the others leave; what does not fit is counted. One event with endless
// occurrences takes no more than its share, whichever calendar or order it comes in.
class EvolutionOccurrenceShare {
public:
    explicit EvolutionOccurrenceShare(std::size_t places)
        : m_places(places)
    {
    }

    void add(EvolutionOccurrenceGroup group);
    // The events in the order they came, each trimmed to its share; `more` gains what was trimmed.
    std::vector<EvolutionOccurrenceGroup> take(std::uint64_t& more);
    std::size_t places() const { return m_places; }

private:
    // How many of its occurrences every event may keep (one more for the first few, as places remain).
    std::pair<std::size_t, std::size_t> level() const;
    void trim();

    std::size_t m_places;
    std::vector<EvolutionOccurrenceGroup> m_groups;
    std::size_t m_kept = 0;
    std::size_t m_keptAfterTrim = 0;
};

struct EvolutionOccurrenceLimits {
    std::size_t keep = 2000; // the most occurrences of one event kept before they are only counted
    std::uint64_t ruleSteps = 200'000; // the work of one rule's expansion (occurrences and days looked at)
    std::chrono::milliseconds ruleTime{300}; // and its time
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::function<bool()> stopped; // checked now and then
};

// What became of the repetitions of a collection.
struct EvolutionCollection {
    bool incomplete = false; // some repetition was not worked out in full: there may be more occurrences
    // Repeating events whose rule matches no date, is not valid, or passed its bound before giving an
    // occurrence of the range: shown at their own start (and listed dates) only.
    std::vector<icalcomponent*> unexpanded;
};

// The zone named by a TZID, or null (the time is then read as the local wall clock).
using EvolutionZoneLookup = std::function<icaltimezone*(const char* tzid)>;

// The occurrences that overlap [rangeStart, rangeEnd) of `components`: the VEVENTs of one calendar, the
// changed occurrences (RECURRENCE-ID) among them beside their series. One group an event, added to `share`
// with `owner`. Events without repetition are always added; the rules of repeating ones are worked out
// each within its own bounds, and none once `limits.deadline` passed.
void collectOccurrences(const std::vector<icalcomponent*>& components, Date rangeStart, Date rangeEnd,
    const EvolutionZoneLookup& zones, const EvolutionOccurrenceLimits& limits, std::size_t owner,
    EvolutionOccurrenceShare& share, EvolutionCollection& collection);

// The length of the period that `component` lists (RDATE;VALUE=PERIOD) to start at `start`; none when it
// lists no period that starts then, or excludes (EXDATE) that start.
std::optional<double> listedPeriodLength(icalcomponent* component, Date start, const EvolutionZoneLookup& zones);

// Whether a rule can give no occurrence at all: its parts contradict each other (a day of the month that
// none of its months has, a day of the year in none of its months), or it uses parts its frequency does
// not allow.
bool ruleCannotMatch(const icalrecurrencetype& rule);

} // namespace quillfen
