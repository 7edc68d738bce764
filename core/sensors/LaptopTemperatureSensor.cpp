/*
 * Combines the battery, thermal and lid sources into one stamped sample per call. A source that is
 * null or has no answer never stops the sample: the temperature stays absent, the thermal state
 * becomes nominal for a null source, and the lid counts as open.
 */
#include "core/sensors/LaptopTemperatureSensor.h"

#include <cmath>

namespace quillfen {

LaptopTemperatureSensor::LaptopTemperatureSensor()
    : LaptopTemperatureSensor(std::make_shared<SysfsBatteryTemperatureSource>(),
        std::make_shared<SysfsThermalStateSource>(), std::make_shared<LinuxLidStateSource>())
{
}

LaptopTemperatureSensor::LaptopTemperatureSensor(std::shared_ptr<BatteryTemperatureSource> battery,
    std::shared_ptr<ThermalStateSource> thermal, std::shared_ptr<LidStateSource> lid)
    : m_battery(std::move(battery))
    , m_thermal(std::move(thermal))
    , m_lid(std::move(lid))
{
}

TemperatureSample LaptopTemperatureSensor::read(bool sessionActive)
{
    std::optional<double> celsius;
    if (m_battery) {
        if (const auto hundredths = m_battery->temperatureHundredths()) {
            // 2981 becomes 29.81 °C and is kept; -50 becomes -0.5 and 10001 becomes 100.01, and
            // both leave the temperature absent rather than clamped.
            const double value = *hundredths / 100.0;
            // NaN fails both comparisons and stays absent.
            if (value >= 0.0 && value <= maximumCelsius) {
                celsius = value;
            }
        }
    }
    const SystemThermalState state
        = m_thermal ? systemThermalStateFromLevel(m_thermal->thermalLevel()) : SystemThermalState::nominal;
    // A missing source and an unknown state both count as open.
    const bool lidClosed = m_lid ? m_lid->lidClosed().value_or(false) : false;
    return TemperatureSample{Uuid::random(), Date::now(), celsius, state, sessionActive, lidClosed};
}

bool LaptopTemperatureSensor::hasBatteryTemperatureSensor()
{
    return m_battery && m_battery->hasSensor();
}

} // namespace quillfen
