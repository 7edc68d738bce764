#pragma once

#include "core/Date.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The internet date-time form of ISO 8601 used by the application's history files: UTC with a trailing
// "Z" and whole seconds, such as "2026-03-08T14:05:00Z". The fraction of a second is dropped (the
// time is rounded down to the second).
std::string formatIso8601(Date date);

// Reads "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a UTC offset "+HH:MM" / "-HH:MM". A fraction of a
// second, a missing zone, an impossible calendar date or any other text gives nothing.
std::optional<Date> parseIso8601(std::string_view text);

// The same form with an optional fraction of a second after the seconds (any number of digits, kept
// in the result), as web services write their times: "2026-03-08T14:05:00.123Z".
std::optional<Date> parseIso8601AllowingFraction(std::string_view text);

} // namespace quillfen
