#pragma once

#include "core/sensors/BatteryTemperatureSource.h"
#include "core/sensors/LidStateSource.h"
#include "core/sensors/TemperatureReading.h"
#include "core/sensors/ThermalStateSource.h"

#include <memory>

namespace quillfen {

// The machine's temperature sensor: battery temperature, thermal state and lid, read fresh for every
// sample. Holds no state of its own beyond its three sources and may be called from any thread as
// long as its sources may (the Linux ones may).
class LaptopTemperatureSensor final : public TemperatureReading {
public:
    // The highest battery temperature taken as a real reading, in degrees Celsius.
    static constexpr double maximumCelsius = 100.0;

    // This machine's sources: the kernel's power-supply class, thermal zones and lid state.
    LaptopTemperatureSensor();
    LaptopTemperatureSensor(std::shared_ptr<BatteryTemperatureSource> battery,
        std::shared_ptr<ThermalStateSource> thermal, std::shared_ptr<LidStateSource> lid);

    // Reads, in this order: the battery temperature (hundredths of a degree divided by 100, kept only
    // within 0...100 °C), the thermal state, the lid (closed only when the source says so); then stamps
    // the sample with a fresh random id and the current time.
    TemperatureSample read(bool sessionActive) override;
    // What the battery source says; false without one.
    bool hasBatteryTemperatureSensor() override;

private:
    std::shared_ptr<BatteryTemperatureSource> m_battery;
    std::shared_ptr<ThermalStateSource> m_thermal;
    std::shared_ptr<LidStateSource> m_lid;
};

} // namespace quillfen
