#pragma once

#include "core/sensors/SystemThermalState.h"
#include "core/sensors/TemperatureSample.h"

#include <QString>

#include <optional>

namespace quillfen {

// The colours the battery and thermal card picks from; the view maps them onto its palette.
enum class CardColor { primary, secondary, orange, red };

// The user-facing name of a thermal state: its display name looked up in the string table.
QString localizedDisplayName(SystemThermalState state);

// The battery reading as "%.1f °C" with a full stop whatever the locale, or "—" without a reading.
QString batteryTemperatureText(const std::optional<TemperatureSample>& sample);
// Red at or above the threshold, orange from 5 degrees below it, else primary; secondary without a
// reading.
CardColor batteryTemperatureColor(const std::optional<TemperatureSample>& sample, double threshold);
// "Loading…" before the first sample, else the state's localized name.
QString thermalStateText(const std::optional<TemperatureSample>& sample);
// Red for critical, orange for serious, else secondary.
CardColor thermalStateColor(const std::optional<TemperatureSample>& sample);

} // namespace quillfen
