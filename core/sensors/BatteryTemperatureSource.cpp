#include "core/sensors/BatteryTemperatureSource.h"

#include "core/sensors/KernelFileTree.h"

#include <cerrno>

#include <sys/stat.h>

namespace quillfen {

SysfsBatteryTemperatureSource::SysfsBatteryTemperatureSource()
    : m_root(kernelfiles::sysfsRoot())
{
}

SysfsBatteryTemperatureSource::SysfsBatteryTemperatureSource(std::string sysfsRoot)
    : m_root(std::move(sysfsRoot))
{
}

std::optional<std::string> SysfsBatteryTemperatureSource::firstBattery() const
{
    const std::string folder = m_root + "/class/power_supply";
    for (const std::string& name : kernelfiles::sortedEntries(folder)) {
        // The first battery answers for the machine, as the only one or the main one.
        if (name.rfind("BAT", 0) == 0) {
            return folder + "/" + name;
        }
    }
    return std::nullopt;
}

std::optional<double> SysfsBatteryTemperatureSource::temperatureHundredths()
{
    const auto battery = firstBattery();
    if (!battery) {
        return std::nullopt;
    }
    const auto tenths = kernelfiles::readInteger(*battery + "/temp");
    if (!tenths) {
        return std::nullopt;
    }
    return static_cast<double>(*tenths) * 10.0;
}

bool SysfsBatteryTemperatureSource::hasSensor()
{
    const auto battery = firstBattery();
    if (!battery) {
        return false;
    }
    // An attribute that is there but cannot be read now is still a sensor; only its absence says that
    // this battery never reports a temperature.
    struct stat attribute { };
    return ::stat((*battery + "/temp").c_str(), &attribute) == 0 || errno != ENOENT;
}

} // namespace quillfen
