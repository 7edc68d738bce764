/*
 * Converts between moments and days of the local calendar, and supplies the error texts and the
 * trimming that the calendar code uses. Days are worked out in the time zone in force at the call,
 * so the same moment can give another key after the zone changes.
 */
#include "Quillfen/Planner/CalendarRecords.h"

#include "Quillfen/Planner/LocalTime.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace quillfen {

std::string calendarDayKey(Date date)
{
    const QDate day = localDateTime(date).date();
    // Large enough for three ints of any size, at most 11 characters each, with two dashes and the
    // end mark.
    char key[48];
    std::snprintf(key, sizeof key, "%04d-%02d-%02d", day.year(), day.month(), day.day());
    return key;
}

// "2024-2-9" is read like "2024-02-09", while "2023-02-29" gives nothing because that year has no
// such day.
std::optional<Date> calendarDate(const std::string& dayKey)
{
    std::vector<int> numbers;
    for (const QString& piece : QString::fromStdString(dayKey).split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        if (ok) {
            numbers.push_back(value);
        }
    }
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    const QDate day(numbers[0], numbers[1], numbers[2]);
    if (!day.isValid()) {
        return std::nullopt;
    }
    // Noon keeps clear of the clock changes around midnight, so the moment falls on the same day
    // when it is turned back into a key.
    const QDateTime noon(day, QTime(12, 0), Qt::LocalTime);
    if (!noon.isValid()) {
        return std::nullopt;
    }
    return dateFromDateTime(noon);
}

Date startOfLocalDay(Date date)
{
    return dateFromDateTime(localDateTime(date).date().startOfDay());
}

// Counts calendar days and keeps the local time of day: 9:30 stays 9:30 across a clock change,
// though 23 or 25 hours pass. A negative count goes back.
Date addingLocalDays(Date date, int days)
{
    return dateFromDateTime(localDateTime(date).addDays(days));
}

bool isSameLocalDay(Date a, Date b)
{
    return localDateTime(a).date() == localDateTime(b).date();
}

std::string message(CalendarSyncError error)
{
    if (error == CalendarSyncError::accessDenied) {
        return "Calendar access is unavailable. Make sure the system calendar (Evolution Data Server) is running, "
               "then retry.";
    }
    return "No writable system calendar is available.";
}

std::string trimmedText(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

} // namespace quillfen
