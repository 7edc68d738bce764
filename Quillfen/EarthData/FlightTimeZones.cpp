/*
 * Resolves airport time zones and finds the local calendar day of a moment.
 */
#include "Quillfen/EarthData/FlightTimeZones.h"

#include <QDateTime>

#include <cmath>

namespace quillfen {

std::optional<QTimeZone> flightTimeZone(const std::optional<std::string>& identifier)
{
    if (!identifier || identifier->empty()) {
        return std::nullopt;
    }
    QTimeZone zone(QByteArray::fromStdString(*identifier));
    if (!zone.isValid()) {
        return std::nullopt;
    }
    return zone;
}

QDate localDate(Date date, const QTimeZone& zone)
{
    // Rounding down keeps moments before 1970 on their own side: -0.0005 s becomes -1 ms, not 0.
    const auto milliseconds = static_cast<qint64>(std::floor(date.unixTime() * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(milliseconds, zone).date();
}

} // namespace quillfen
