#pragma once

#include <cstdint>
#include <string>

namespace quillfen {

// Where the machine's thermal level comes from.
class ThermalStateSource {
public:
    virtual ~ThermalStateSource() = default;

    // The thermal level: 0 nominal, 1 fair, 2 serious, 3 critical. Callers map any other value to
    // nominal (see systemThermalStateFromLevel).
    virtual std::int64_t thermalLevel() = 0;
};

// The kernel's thermal zones below <sysfs>/class/thermal ("thermal_zone*"), each zone's temperature
// ("temp", in thousandths of a degree Celsius) held against its own trip points
// ("trip_point_<n>_type" and "trip_point_<n>_temp").
//
// This level is what ends a hot keep-awake session on a machine that reports no battery temperature,
// so the mapping errs towards the hotter level wherever the trip points allow it. Per zone:
//   - critical (3): a "critical" trip point is reached (temperature at or above it);
//   - serious (2):  a "hot" or a "passive" trip point is reached. The passive trip is where the kernel
//                   starts throttling the processor, so reaching it already means sustained heat;
//   - fair (1):     the temperature is within `fairMarginMillidegrees` (5 °C) below the lowest passive
//                   trip point: close to throttling, not there yet;
//   - nominal (0):  anything cooler.
// Where a zone has several trip points of one type, the lowest one counts. "active" trip points (fan
// steps) do not count. A trip point at or below 0 °C is a placeholder (firmwares mark unused trips
// that way) and is ignored, as are trip types this mapping does not know. The machine's level is the
// highest level of all zones. A zone whose temperature cannot be read counts as nominal; a machine
// without thermal zones, or whose zones cannot be read at all, is nominal.
class SysfsThermalStateSource final : public ThermalStateSource {
public:
    static constexpr std::int64_t fairMarginMillidegrees = 5000;

    // `sysfsRoot` stands for "/sys"; by default HALVANE_SYSFS_ROOT or "/sys".
    SysfsThermalStateSource();
    explicit SysfsThermalStateSource(std::string sysfsRoot);

    std::int64_t thermalLevel() override;

private:
    std::string m_root;
};

} // namespace quillfen
