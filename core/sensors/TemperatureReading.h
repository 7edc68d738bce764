#pragma once

#include "core/sensors/TemperatureSample.h"

namespace quillfen {

// Takes one temperature sample on demand. The application model holds its sensor through this
// interface, so that another implementation can take the sensor's place.
class TemperatureReading {
public:
    virtual ~TemperatureReading() = default;

    // One sample now; never fails (every part that cannot be read takes its fallback value).
    virtual TemperatureSample read(bool sessionActive) = 0;

    // Whether this machine has a battery temperature sensor at all. False says that no sample will
    // ever carry a battery reading (a desktop computer), as against a sensor that has no reading yet.
    // A reader that cannot tell says true.
    virtual bool hasBatteryTemperatureSensor() { return true; }
};

} // namespace quillfen
