#pragma once

#include <QByteArray>
#include <QTimeZone>

#include <string>
#include <vector>

namespace quillfen {

// The world-clock zones kept from a stored list: in order, the identifiers of time zones this system
// knows, at most the first four; with none left, the fallback alone.
inline std::vector<std::string> normalizedClockTimeZoneIdentifiers(
    const std::vector<std::string>& identifiers, const std::string& fallback)
{
    constexpr std::size_t maximumCount = 4;
    std::vector<std::string> valid;
    for (const std::string& identifier : identifiers) {
        if (valid.size() == maximumCount) {
            break;
        }
        if (!identifier.empty() && QTimeZone::isTimeZoneIdAvailable(QByteArray::fromStdString(identifier))) {
            valid.push_back(identifier);
        }
    }
    if (valid.empty()) {
        valid.push_back(fallback);
    }
    return valid;
}

// The identifier of the system's current time zone ("UTC" when the system names none).
inline std::string currentTimeZoneIdentifier()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    return id.isEmpty() ? std::string("UTC") : id.toStdString();
}

} // namespace quillfen
