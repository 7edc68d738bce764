/*
 * Turns the kernel's thermal zones into one level for the whole machine. thermalLevel() walks the
 * zone folders, reads each zone's temperature and hands it to zoneLevel() together with the trip
 * points that readTrips() collects from the same folder; the highest result wins. Just the root
 * folder is kept between calls, so temperatures and trip points are read afresh each time, and a
 * zone that appears or goes away shows in the next call.
 */
#include "core/sensors/ThermalStateSource.h"

#include "core/sensors/KernelFileTree.h"

#include <algorithm>
#include <optional>

namespace quillfen {

namespace {

constexpr std::int64_t nominalLevel = 0;
constexpr std::int64_t fairLevel = 1;
constexpr std::int64_t seriousLevel = 2;
constexpr std::int64_t criticalLevel = 3;

// The lowest trip point of each type that counts, in thousandths of a degree.
struct ZoneTrips {
    std::optional<std::int64_t> critical;
    std::optional<std::int64_t> hot;
    std::optional<std::int64_t> passive;
};

void keepLowest(std::optional<std::int64_t>& slot, std::int64_t value)
{
    slot = slot ? std::min(*slot, value) : value;
}

ZoneTrips readTrips(const std::string& zone)
{
    ZoneTrips trips;
    for (const std::string& name : kernelfiles::sortedEntries(zone)) {
        // trip_point_<n>_type, with its temperature beside it in trip_point_<n>_temp.
        static const std::string prefix = "trip_point_";
        static const std::string suffix = "_type";
        // The name must be longer than both affixes together, so that something stands between
        // them. Without this test trip_point_type (15 characters) would match at both ends by
        // sharing one underscore.
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0
            || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const auto typeText = kernelfiles::readSmallFile(zone + "/" + name);
        const std::string base = name.substr(0, name.size() - suffix.size());
        const auto temperature = kernelfiles::readInteger(zone + "/" + base + "_temp");
        if (!typeText || !temperature || *temperature <= 0) {
            continue;
        }
        std::string type = *typeText;
        // Kernel files end their text with a newline, and the exact comparisons below would fail
        // on it.
        while (!type.empty() && (type.back() == '\n' || type.back() == ' ' || type.back() == '\r')) {
            type.pop_back();
        }
        if (type == "critical") {
            keepLowest(trips.critical, *temperature);
        } else if (type == "hot") {
            keepLowest(trips.hot, *temperature);
        } else if (type == "passive") {
            keepLowest(trips.passive, *temperature);
        }
    }
    return trips;
}

std::int64_t zoneLevel(std::int64_t temperature, const ZoneTrips& trips)
{
    // Tested from hottest to coolest, so the first match is the highest level that applies. With a
    // single passive trip at 95000, a temperature of 95000 gives 2, 90000 gives 1 and 89999 gives
    // 0.
    if (trips.critical && temperature >= *trips.critical) {
        return criticalLevel;
    }
    if ((trips.hot && temperature >= *trips.hot) || (trips.passive && temperature >= *trips.passive)) {
        return seriousLevel;
    }
    if (trips.passive && temperature >= *trips.passive - SysfsThermalStateSource::fairMarginMillidegrees) {
        return fairLevel;
    }
    return nominalLevel;
}

} // namespace

SysfsThermalStateSource::SysfsThermalStateSource()
    : m_root(kernelfiles::sysfsRoot())
{
}

SysfsThermalStateSource::SysfsThermalStateSource(std::string sysfsRoot)
    : m_root(std::move(sysfsRoot))
{
}

std::int64_t SysfsThermalStateSource::thermalLevel()
{
    const std::string folder = m_root + "/class/thermal";
    std::int64_t level = nominalLevel;
    for (const std::string& name : kernelfiles::sortedEntries(folder)) {
        if (name.rfind("thermal_zone", 0) != 0) {
            continue;
        }
        const std::string zone = folder + "/" + name;
        const auto temperature = kernelfiles::readInteger(zone + "/temp");
        if (!temperature) {
            continue;
        }
        level = std::max(level, zoneLevel(*temperature, readTrips(zone)));
    }
    return level;
}

} // namespace quillfen
