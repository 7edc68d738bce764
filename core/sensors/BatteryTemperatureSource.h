#pragma once

#include <optional>
#include <string>

namespace quillfen {

// Where the battery temperature comes from.
class BatteryTemperatureSource {
public:
    virtual ~BatteryTemperatureSource() = default;

    // The battery's temperature in hundredths of a degree Celsius, exactly as read and not yet
    // checked for range; nothing when the machine has no battery, or the battery reports no
    // temperature or something that is not a number.
    virtual std::optional<double> temperatureHundredths() = 0;
};

// The kernel's power-supply class: the first supply named "BAT..." (in name order) below
// <sysfs>/class/power_supply. Its "temp" attribute counts tenths of a degree Celsius and is converted
// to hundredths here. A missing battery, a missing or unreadable "temp" and text that is not a whole
// number all give nothing; no other supply is tried.
class SysfsBatteryTemperatureSource final : public BatteryTemperatureSource {
public:
    // `sysfsRoot` stands for "/sys"; by default HALVANE_SYSFS_ROOT or "/sys".
    SysfsBatteryTemperatureSource();
    explicit SysfsBatteryTemperatureSource(std::string sysfsRoot);

    std::optional<double> temperatureHundredths() override;

private:
    std::string m_root;
};

} // namespace quillfen
