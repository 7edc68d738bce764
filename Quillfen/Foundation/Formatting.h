#pragma once

// Standard headers first: Qt 6.4's moc cannot read <compare> (included by core/Date.h) before them,
// and models that include this header are moc'ed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Date.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace quillfen {

// A length of time in the abbreviated unit style, days to seconds, units that are zero left out
// wherever they occur: 5,400 s gives "1h 30m", 90,061 s "1d 1h 1m 1s", 0 "0s". Whole seconds (the
// fraction is dropped); a negative length is shown as "0s".
QString formatAbbreviatedDuration(double seconds);

// The time of day of `date` in the locale's short time style, without the date ("3:45 PM" for
// en_US, "15:45" for de_DE), in the given time zone (the system's by default).
QString formatShortTime(
    Date date, const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone());

// `date` with the fields a date skeleton names ("MMMd", "yyyyMMMd", "MMddjmm"…, the letters of Unicode's
// date field symbols) in the locale's own order, punctuation and hour cycle: "MMMd" gives "Jan 7" in
// en_US, "7. Jan." in de_DE and "7 janv." in fr_FR. The C locale reads as en_US with a 24-hour clock.
QString formatDateFromSkeleton(Date date, const char* skeleton, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// The English name of a region code as the common locale data gives it ("Chile" for "CL", "Myanmar
// (Burma)" for "MM"), the name English-language services write; empty for a code without one.
QString englishRegionName(const QString& regionCode);

// A number with a fixed count of fraction digits and the locale's decimal separator, without
// grouping ("45.3", or "45,3" where the separator is a comma), as "%.1f" fills a localised format.
QString formatDecimal(double value, int fractionDigits, const QLocale& locale = QLocale());

// An integer in decimal digits of the locale, without grouping (as "%d" fills a localised format).
QString formatInteger(std::int64_t value, const QLocale& locale = QLocale());

// A count and its noun, in the singular for exactly one: `one` for 1, else `many` with "%1" filled with
// the count in the locale's digits ("1 clip", "0 clips", "2,500 clips"). `one` may hold "%1" too.
QString formatCount(std::int64_t count, const QString& one, const QString& many, const QLocale& locale = QLocale());
// The same in plain text, for the assistant's texts: "%1" in `one` or `many` takes the count's digits.
std::string formatCount(std::int64_t count, const std::string& one, const std::string& many);

// What a user is told when no file manager could show `path` (a file or a folder): its name and the
// folder that holds it, so that it can be found by hand ("No file manager could show “take.wav”. It is
// in “/home/ana/Recordings”.").
std::string fileManagerFailureMessage(const std::string& path);

} // namespace quillfen
