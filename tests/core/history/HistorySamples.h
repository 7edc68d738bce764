#pragma once

#include "core/Iso8601.h"
#include "core/Uuid.h"
#include "core/sensors/TemperatureSample.h"

namespace quillfen::testing {

// The moment the history tests start from.
inline const Date noon = *parseIso8601("2026-03-08T12:00:00Z");

// A nominal sample taken outside a session.
inline TemperatureSample sampleAt(Date recordedAt, double celsius = 30.0)
{
    return TemperatureSample{Uuid::random(), recordedAt, celsius, SystemThermalState::nominal, false, false};
}

} // namespace quillfen::testing
