#pragma once

#include "core/Date.h"

#include <optional>
#include <string>

namespace quillfen {

// Keeps stored planner data that cannot be read (a damaged to-do list or calendar) as a file
// "<folder>/Unreadable/<key> <UTC time>.json", so that starting with an empty collection loses nothing;
// gives the file's path, or none when it cannot be written. The data itself is never logged.
std::optional<std::string> keepUnreadablePlannerData(
    const std::string& folder, const std::string& key, const std::string& data, Date now);

} // namespace quillfen
