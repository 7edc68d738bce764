#include "core/sensors/BatteryTemperatureSource.h"

#include "core/sensors/KernelFileTree.h"

namespace quillfen {

SysfsBatteryTemperatureSource::SysfsBatteryTemperatureSource()
    : m_root(kernelfiles::sysfsRoot())
{
}

SysfsBatteryTemperatureSource::SysfsBatteryTemperatureSource(std::string sysfsRoot)
    : m_root(std::move(sysfsRoot))
{
}

std::optional<double> SysfsBatteryTemperatureSource::temperatureHundredths()
{
    const std::string folder = m_root + "/class/power_supply";
    for (const std::string& name : kernelfiles::sortedEntries(folder)) {
        if (name.rfind("BAT", 0) != 0) {
            continue;
        }
        // The first battery answers for the machine, as the only one or the main one.
        const auto tenths = kernelfiles::readInteger(folder + "/" + name + "/temp");
        if (!tenths) {
            return std::nullopt;
        }
        return static_cast<double>(*tenths) * 10.0;
    }
    return std::nullopt;
}

} // namespace quillfen
