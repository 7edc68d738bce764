#pragma once

#include "core/sensors/BatteryTemperatureSource.h"
#include "core/sensors/LidStateSource.h"
#include "core/sensors/ThermalStateSource.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace quillfen::testing {

// Temperature sources whose answers the test sets, counting the reads.

class FakeBatteryTemperatureSource final : public BatteryTemperatureSource {
public:
    std::optional<double> temperatureHundredths() override
    {
        std::lock_guard guard(m_mutex);
        ++reads;
        return hundredths;
    }
    bool hasSensor() override { return sensor.load(); }
    void set(std::optional<double> value)
    {
        std::lock_guard guard(m_mutex);
        hundredths = value;
    }

    std::optional<double> hundredths; // nothing: no battery or no number
    std::atomic<bool> sensor{true}; // false: this machine has no battery temperature sensor
    int reads = 0;

private:
    std::mutex m_mutex;
};

class FakeThermalStateSource final : public ThermalStateSource {
public:
    std::int64_t thermalLevel() override
    {
        ++reads;
        return level.load();
    }

    std::atomic<std::int64_t> level{0}; // 0 nominal ... 3 critical; anything else is unexpected
    std::atomic<int> reads{0};
};

class FakeLidStateSource final : public LidStateSource {
public:
    std::optional<bool> lidClosed() override
    {
        std::lock_guard guard(m_mutex);
        ++reads;
        return closed;
    }
    void set(std::optional<bool> value)
    {
        std::lock_guard guard(m_mutex);
        closed = value;
    }

    std::optional<bool> closed; // nothing: the source cannot tell
    int reads = 0;

private:
    std::mutex m_mutex;
};

} // namespace quillfen::testing
