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

    // Whether the machine has a battery temperature sensor at all. False on a machine without a
    // battery (most desktop computers, every virtual machine) or whose battery does not report its
    // temperature: no reading will ever come. True while a sensor is there, also when it has no
    // reading at the moment (`temperatureHundredths` then gives nothing all the same).
    virtual bool hasSensor() = 0;
};

// The kernel's power-supply class: the first supply named "BAT..." (in name order) below
// <sysfs>/class/power_supply. Its "temp" attribute counts tenths of a degree Celsius and is converted
// to hundredths here. A missing battery, a missing or unreadable "temp" and text that is not a whole
// number all give nothing; no other supply is tried. There is no sensor when there is no such supply
// or the first one has no "temp" attribute.
class SysfsBatteryTemperatureSource final : public BatteryTemperatureSource {
public:
    // `sysfsRoot` stands for "/sys"; by default HALVANE_SYSFS_ROOT or "/sys".
    SysfsBatteryTemperatureSource();
    explicit SysfsBatteryTemperatureSource(std::string sysfsRoot);

    std::optional<double> temperatureHundredths() override;
    bool hasSensor() override;

private:
    // The folder of the first battery, or nothing without one.
    std::optional<std::string> firstBattery() const;

    std::string m_root;
};

} // namespace quillfen
