#pragma once

#include "core/Date.h"

#include <QDateTime>

#include <cmath>

namespace quillfen {

// A moment in the local time zone, to the millisecond, and back.
inline QDateTime localDateTime(Date date)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.unixTime() * 1000.0)));
}

inline Date dateFromDateTime(const QDateTime& dateTime)
{
    return Date::fromUnix(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

} // namespace quillfen
