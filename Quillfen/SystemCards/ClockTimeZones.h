#pragma once

#include "core/Date.h"

#include <QByteArray>
#include <QTimeZone>

#include <string>
#include <vector>

namespace quillfen {

// The world clocks name their zones by identifier (Asia/Tokyo, UTC) and never store an offset; offsets
// and daylight saving come from the system's time-zone database for the instant at hand. The current
// zone is read at each call, so a change of the system setting (or of TZ) shows at the next one.

// Whether the system can make a time zone of the identifier: a zone of the tables, or the system's own.
bool isValidClockTimeZoneIdentifier(const std::string& identifier);

// The world-clock zones kept from a stored list: in order, the identifiers of time zones this system
// knows (isValidClockTimeZoneIdentifier: the system's own zone too, which the Settings picker offers),
// at most the first four; with none left, the fallback alone (not checked itself).
inline std::vector<std::string> normalizedClockTimeZoneIdentifiers(
    const std::vector<std::string>& identifiers, const std::string& fallback)
{
    constexpr std::size_t maximumCount = 4;
    std::vector<std::string> valid;
    for (const std::string& identifier : identifiers) {
        if (valid.size() == maximumCount) {
            break;
        }
        if (isValidClockTimeZoneIdentifier(identifier)) {
            valid.push_back(identifier);
        }
    }
    if (valid.empty()) {
        valid.push_back(fallback);
    }
    return valid;
}

// The identifier of the system's current time zone ("UTC" when the system names none).
inline std::string currentTimeZoneIdentifier()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? std::string("UTC") : id.toStdString();
}

// The suggestion for a newly added clock: the first of the current zone, America/Los_Angeles,
// America/New_York, Europe/London, Asia/Tokyo, Asia/Singapore and Australia/Sydney that is valid and
// not in `clockList`; the current zone when all of them are.
std::string defaultWorldClockZones(const std::vector<std::string>& clockList);

// The last non-empty piece of the identifier with "_" as spaces (Buenos Aires); the identifier
// itself when it has no piece.
std::string clockCityName(const std::string& identifier);

// "Kolkata · GMT+5:30", "New York · GMT−5" (U+2212 minus), "UTC · GMT+0": the city and the zone's
// offset at `at`; the city alone for an identifier that is not valid.
std::string timeZoneOffsetLabel(const std::string& identifier, Date at);
std::string timeZoneOffsetLabel(const std::string& identifier);

// Every known identifier, ordered by label (locale-aware, case-insensitive, numbers by value; stable).
// Built once per process, at the first call, with the offsets of that moment.
const std::vector<std::string>& allClockTimeZoneIdentifiers();

// The catalogue entries matching every whitespace-separated token of the query, in catalogue order;
// the whole catalogue when the query holds no token.
std::vector<std::string> clockTimeZoneSearchResults(const std::string& query);
// Whether every token is contained, ignoring letter case, in the identifier, the identifier with
// spaces, its label, and (for a valid zone) its localized generic and standard names and abbreviation.
bool clockTimeZoneMatches(const std::string& identifier, const std::vector<std::string>& tokens, Date at);
bool clockTimeZoneMatches(const std::string& identifier, const std::vector<std::string>& tokens);

// The start of the zone's local hour holding `instant`, its half past, or the next hour: whichever is
// nearest (a quarter past rounds up).
Date roundedToNearestHalfHour(Date instant, const QTimeZone& zone);

// False from 01:00:01 through 07:59:59 local time of the zone, true otherwise.
bool isGoodTimeForCall(Date instant, const QTimeZone& zone);

// The instant as a date-time in the zone.
QDateTime clockDateTime(Date instant, const QTimeZone& zone);

} // namespace quillfen
