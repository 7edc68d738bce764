#pragma once

#include "core/Date.h"

#include <QDate>
#include <QTimeZone>

#include <optional>
#include <string>

namespace quillfen {

// The zone an airport's time-zone identifier names, or nothing when it is absent or names no zone
// the system knows.
std::optional<QTimeZone> flightTimeZone(const std::optional<std::string>& identifier);

// The calendar date of `date` in `zone` (Gregorian).
QDate localDate(Date date, const QTimeZone& zone);

} // namespace quillfen
