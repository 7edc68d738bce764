#pragma once

#include <compare>
#include <cstddef> // before <compare>: Qt 6.4's moc cannot parse <compare> as the first standard header

namespace quillfen {

// An absolute instant, held as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the reference
// date of the records the application stores. No calendar or time zone is involved.
struct Date {
    // Seconds between the Unix epoch (1970-01-01) and the reference date (2001-01-01).
    static constexpr double unixToReference = 978307200.0;

    double sinceReference = 0.0;

    static constexpr Date fromReference(double seconds) { return Date{seconds}; }
    static constexpr Date fromUnix(double seconds) { return Date{seconds - unixToReference}; }
    static Date now(); // the wall clock

    constexpr double unixTime() const { return sinceReference + unixToReference; }

    constexpr Date operator+(double seconds) const { return Date{sinceReference + seconds}; }
    constexpr Date operator-(double seconds) const { return Date{sinceReference - seconds}; }
    constexpr double operator-(Date other) const { return sinceReference - other.sinceReference; }
    constexpr auto operator<=>(const Date&) const = default;
};

} // namespace quillfen
