#pragma once

#include "core/Date.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "core/sensors/SystemThermalState.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace quillfen {

// One timestamped reading: the battery temperature, the thermal state, whether a keep-awake session
// was running and whether the lid was closed. Stored as given: the sensor checks the ranges.
struct TemperatureSample {
    Uuid id; // a fresh random identifier per reading
    Date recordedAt; // when the reading was taken
    std::optional<double> batteryCelsius; // absent when there was no usable battery reading
    SystemThermalState thermalState = SystemThermalState::nominal;
    bool sessionActive = false;
    bool lidClosed = false;

    bool operator==(const TemperatureSample&) const = default;
};

// How a JSON form writes and reads dates: seconds since 2001-01-01 UTC as a number (the application's
// usual form), or ISO 8601 text with whole seconds (the temperature history files).
enum class JsonDateCoding {
    secondsSinceReference,
    iso8601,
};

// The JSON object of a sample: "id" (upper-case UUID text), "recordedAt", "batteryCelsius" (left out
// when absent), "thermalState" (raw value), "sessionActive", "lidClosed".
nlohmann::json encodeTemperatureSample(const TemperatureSample& sample, JsonDateCoding dates);
// Reads a sample object. "id", "recordedAt", "thermalState" and "sessionActive" are required;
// "batteryCelsius" and "lidClosed" may be missing or null (absent and false). Fails with a message
// that names the key at fault.
Result<TemperatureSample, std::string> decodeTemperatureSample(const nlohmann::json& json, JsonDateCoding dates);

} // namespace quillfen
