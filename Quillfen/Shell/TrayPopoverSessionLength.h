#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace quillfen {

// The session lengths the popover content offers, in the order of its length picker.
enum class SessionLengthChoice { oneHour, twoHours, fourHours, indefinitely, custom };

inline constexpr std::array<SessionLengthChoice, 5> allSessionLengthChoices
    = {SessionLengthChoice::oneHour, SessionLengthChoice::twoHours, SessionLengthChoice::fourHours,
        SessionLengthChoice::indefinitely, SessionLengthChoice::custom};

// The unit of a custom length; its raw values are "Minutes" and "Hours".
enum class CustomUnit { minutes, hours };

inline constexpr std::array<CustomUnit, 2> allCustomUnits = {CustomUnit::minutes, CustomUnit::hours};

// The choice of session length as the popover content holds it. A new popover starts at one hour,
// with a custom length of 30 minutes kept aside for the custom choice.
struct TrayPopoverSessionLength {
    // The longest session the model takes, in minutes; longer custom lengths start this long a session.
    static constexpr std::int64_t maximumMinutes = 2147483647;

    SessionLengthChoice sessionLength = SessionLengthChoice::oneHour;
    std::int64_t customDuration = 30;
    CustomUnit customUnit = CustomUnit::minutes;

    // The text on the start button: "1 hour", "2 hours", "4 hours", "No limit", or the custom value
    // (at least 1) and the plural unit word.
    QString selectedLengthSummary(const QLocale& locale = QLocale()) const;
    // The minutes to start a session with; no value for a session without an end. A custom value
    // below 1 counts as 1; a product beyond `maximumMinutes` is `maximumMinutes`.
    std::optional<std::int64_t> startMinutes() const;

    // Takes what the user typed into the custom length field as a whole number in `locale`. Empty or
    // unreadable text (also a number beyond the 64-bit range) leaves the value as it was and answers
    // false, so the field can show the kept value again.
    bool setCustomDurationText(const QString& text, const QLocale& locale = QLocale());
};

QString rawValue(SessionLengthChoice choice);
QString segmentLabel(SessionLengthChoice choice);
QString rawValue(CustomUnit unit);
QString unitLabel(CustomUnit unit);
std::int64_t minutesFactor(CustomUnit unit);

} // namespace quillfen
