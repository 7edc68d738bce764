// The world clocks' zone list and the time-zone converter.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/SystemCards/ClockTimeZones.h"

namespace quillfen {

// An unknown zone or an index outside the list changes nothing. With two zones, 0 and 1 are
// accepted, while -1 and 2 are ignored.
void AppModel::setClockTimeZone(const std::string& identifier, int index)
{
    if (!isValidClockTimeZoneIdentifier(identifier)) {
        return;
    }
    const auto& zones = clockTimeZoneIdentifiers.peek();
    if (index < 0 || static_cast<std::size_t>(index) >= zones.size()) {
        return;
    }
    clockTimeZoneIdentifiers.mutate(
        [&](std::vector<std::string>& list) { list[static_cast<std::size_t>(index)] = identifier; });
}

// The list holds at most four zones when grown here: with three a fourth is added, with four the
// call does nothing. The suggestion is worked out from the zones already listed.
void AppModel::addClockTimeZone()
{
    if (clockTimeZoneIdentifiers.peek().size() > 3) {
        return;
    }
    const std::string suggestion = defaultWorldClockZones(clockTimeZoneIdentifiers.peek());
    clockTimeZoneIdentifiers.mutate([&](std::vector<std::string>& list) { list.push_back(suggestion); });
}

// The last zone cannot be removed.
void AppModel::removeClockTimeZone(int index)
{
    const auto& zones = clockTimeZoneIdentifiers.peek();
    if (zones.size() < 2 || index < 0 || static_cast<std::size_t>(index) >= zones.size()) {
        return;
    }
    clockTimeZoneIdentifiers.mutate([&](std::vector<std::string>& list) { list.erase(list.begin() + index); });
    // Going from two zones to one leaves nothing to convert between, so the converter is reset
    // just as when it is toggled off.
    if (clockTimeZoneIdentifiers.peek().size() < 2) {
        timeZoneConverterOffsetMinutes.set(0.0);
        timeZoneConverterAnchorDate.set(std::nullopt);
        isTimeZoneConverterActive.set(false);
    }
}

void AppModel::toggleTimeZoneConverter()
{
    if (isTimeZoneConverterActive.peek()) {
        timeZoneConverterOffsetMinutes.set(0.0);
        timeZoneConverterAnchorDate.set(std::nullopt);
        isTimeZoneConverterActive.set(false);
        return;
    }
    const std::string current = currentTimeZoneIdentifier();
    // The first zone of the normalized list is the reference for rounding; if Qt does not know it,
    // the current zone is used.
    const std::string reference = normalizedClockTimeZoneIdentifiers(clockTimeZoneIdentifiers.peek(), current).front();
    QTimeZone zone(QByteArray::fromStdString(reference));
    if (!zone.isValid()) {
        zone = QTimeZone(QByteArray::fromStdString(current));
    }
    // The anchor and offset are set before the flag, so they are in place when the converter turns
    // active.
    timeZoneConverterAnchorDate.set(roundedToNearestHalfHour(now.peek(), zone));
    timeZoneConverterOffsetMinutes.set(0.0);
    isTimeZoneConverterActive.set(true);
}

} // namespace quillfen
