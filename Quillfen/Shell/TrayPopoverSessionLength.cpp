/*
 * Turns the popover's chosen length into labels, untranslated names and the minutes a session
 * starts with. The fixed choices map straight to constants, while the custom choice reads
 * customDuration and customUnit. The stored number may be zero or negative; the summary and the
 * start value each raise it to at least 1 when they read it.
 */
#include "Quillfen/Shell/TrayPopoverSessionLength.h"

#include "Quillfen/Shell/ShellText.h"

#include <algorithm>

namespace quillfen {

// These names do not pass through translation, so they stay the same whatever language the labels
// are shown in.
QString rawValue(SessionLengthChoice choice)
{
    switch (choice) {
    case SessionLengthChoice::oneHour:
        return QStringLiteral("oneHour");
    case SessionLengthChoice::twoHours:
        return QStringLiteral("twoHours");
    case SessionLengthChoice::fourHours:
        return QStringLiteral("fourHours");
    case SessionLengthChoice::indefinitely:
        return QStringLiteral("indefinitely");
    case SessionLengthChoice::custom:
        return QStringLiteral("custom");
    }
    // Reached only by a value outside the enumerators; the result is then a null string.
    return {};
}

QString segmentLabel(SessionLengthChoice choice)
{
    switch (choice) {
    case SessionLengthChoice::oneHour:
        return shellText("1 hr");
    case SessionLengthChoice::twoHours:
        return shellText("2 hr");
    case SessionLengthChoice::fourHours:
        return shellText("4 hr");
    case SessionLengthChoice::indefinitely:
        return shellText("∞");
    case SessionLengthChoice::custom:
        return shellText("Custom");
    }
    return {};
}

QString rawValue(CustomUnit unit)
{
    return unit == CustomUnit::minutes ? QStringLiteral("Minutes") : QStringLiteral("Hours");
}

QString unitLabel(CustomUnit unit)
{
    return unit == CustomUnit::minutes ? shellText("Minutes") : shellText("Hours");
}

std::int64_t minutesFactor(CustomUnit unit)
{
    return unit == CustomUnit::minutes ? 1 : 60;
}

QString TrayPopoverSessionLength::selectedLengthSummary(const QLocale& locale) const
{
    switch (sessionLength) {
    case SessionLengthChoice::oneHour:
        return shellText("1 hour");
    case SessionLengthChoice::twoHours:
        return shellText("2 hours");
    case SessionLengthChoice::fourHours:
        return shellText("4 hours");
    case SessionLengthChoice::indefinitely:
        return shellText("No limit");
    case SessionLengthChoice::custom:
        break;
    }
    // The lowercased raw name, such as "minutes", is itself the English text to look up. The byte
    // array is a named variable because its pointer must stay valid during that call.
    const QByteArray unitWord = rawValue(customUnit).toLower().toUtf8();
    return shellText("%1 %2").arg(
        locale.toString(qlonglong(std::max<std::int64_t>(customDuration, 1))), shellText(unitWord.constData()));
}

std::optional<std::int64_t> TrayPopoverSessionLength::startMinutes() const
{
    switch (sessionLength) {
    case SessionLengthChoice::oneHour:
        return 60;
    case SessionLengthChoice::twoHours:
        return 120;
    case SessionLengthChoice::fourHours:
        return 240;
    case SessionLengthChoice::indefinitely:
        return std::nullopt;
    case SessionLengthChoice::custom:
        break;
    }
    const std::int64_t value = std::max<std::int64_t>(customDuration, 1);
    const std::int64_t factor = minutesFactor(customUnit);
    // Dividing first keeps the product from overflowing. For hours the bound is 2147483647 / 60 =
    // 35791394: that many hours give 2147483640 minutes, and one hour more gives the maximum.
    if (value > maximumMinutes / factor) {
        return maximumMinutes;
    }
    return value * factor;
}

bool TrayPopoverSessionLength::setCustomDurationText(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok) {
        return false;
    }
    customDuration = value;
    return true;
}

} // namespace quillfen
