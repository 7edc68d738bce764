/*
 * Converts between Date values and ISO 8601 text by way of Unix seconds. Formatting splits the
 * floored seconds into a day number and a second of the day, and civilFromDays turns the day
 * number into year, month and day. Parsing checks fixed character positions and field ranges
 * first, then goes back through daysFromCivil and takes off the zone offset. The fraction-tolerant
 * parser cuts the fraction out, hands the remaining text to the strict parser and adds the
 * fraction to its result.
 */
#include "core/Iso8601.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quillfen {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March, so that the leap day falls at its very end and month lengths
    // need no leap case. For 2026-03-08 the era is 5, yearOfEra 26, dayOfYear 7 and dayOfEra 9503,
    // giving 5 * 146097 + 9503 - 719468 = 20520.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and yearOfEra 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days gathered so far before dividing; without this, day 1460, the era's
    // first February 29, would land in year 4 instead of year 3.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

bool isLeapYear(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Reads exactly `count` decimal digits at `position`.
bool readDigits(std::string_view text, std::size_t position, std::size_t count, int& value)
{
    if (position + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = position; i < position + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

std::string formatIso8601(Date date)
{
    // Far beyond any calendar date the application stores; keeps the conversion below defined.
    constexpr double limit = 1e14;
    double unix = date.unixTime();
    if (!std::isfinite(unix)) {
        unix = 0;
    }
    unix = std::fmax(-limit, std::fmin(limit, unix));
    const auto seconds = static_cast<std::int64_t>(std::floor(unix));
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Negative times leave a negative remainder: -1 gives day 0 and second -1, which becomes day
    // -1 and second 86399, or 1969-12-31T23:59:59Z.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
        static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
        static_cast<int>(secondOfDay % 60));
    return buffer;
}

std::optional<Date> parseIso8601(std::string_view text)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The length test comes first so that the fixed indexes stay inside the text; 20 is the 19
    // characters up to the seconds plus at least one for the zone.
    if (text.size() < 20 || !readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month)
        || text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour)
        || text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    // The month is checked before daysInMonth uses it as an array index. Second 60 is refused, so
    // leap seconds do not parse.
    if (month < 1 || month > 12 || day < 1
        || static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) || hour > 23 || minute > 59
        || second > 59) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    const std::string_view zone = text.substr(19);
    if (zone == "Z") {
        offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int offsetHours = 0;
        int offsetMinutes = 0;
        if (!readDigits(zone, 1, 2, offsetHours) || !readDigits(zone, 4, 2, offsetMinutes) || offsetHours > 23
            || offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Local time is ahead of UTC by the offset, hence the subtraction: 14:05:00+02:00 becomes
    // 12:05:00Z.
    const std::int64_t unix = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date::fromUnix(static_cast<double>(unix));
}

std::optional<Date> parseIso8601AllowingFraction(std::string_view text)
{
    if (text.size() < 21 || text[19] != '.') {
        return parseIso8601(text);
    }
    std::size_t end = 20;
    double fraction = 0;
    double scale = 0.1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        fraction += (text[end] - '0') * scale;
        scale /= 10;
        ++end;
    }
    if (end == 20) {
        return std::nullopt;
    }
    // When nothing follows the digits, the tail is empty and the strict parser refuses the 19
    // characters for want of a zone.
    const std::string whole = std::string(text.substr(0, 19)) + std::string(text.substr(end));
    const auto seconds = parseIso8601(whole);
    if (!seconds) {
        return std::nullopt;
    }
    return *seconds + fraction;
}

} // namespace quillfen
