#pragma once

#include "core/Date.h"
#include "core/history/TemperatureHistory.h"
#include "core/power/Session.h"
#include "core/sensors/TemperatureSample.h"

#include <QTimeZone>

#include <optional>
#include <string>

namespace quillfen {

// "unavailable" for no reading, else "%.1f °C" (full stop as the decimal separator).
std::string formatCelsius(std::optional<double> celsius);

// What the temperature scope describes.
struct TemperatureScopeInput {
    std::optional<TemperatureSample> latestSample;
    TemperatureHistory samples; // oldest first
    double highTemperatureThreshold = 45.0;
    bool stopAtHighTemperature = true;
    bool hasBatteryTemperatureSensor = true; // false: the sensor line and the sentence without a sample say so
};

// The temperature scope: the latest sample (or the history's last one) with the system thermal state,
// the ten-minute trend, the range of the hour before it, the sample's session and lid flags and the
// safety cutoff; a fixed sentence when there is no sample at all. Times in `zone`.
std::string temperatureScopeText(const TemperatureScopeInput& input, const QTimeZone& zone);

// The keep-awake session scope: start, end, the seconds left at `capturedAt` (never below 0), the
// closed-lid and display-sleep options; a fixed sentence without a session. Times in `zone`.
std::string sessionScopeText(const std::optional<Session>& session, Date capturedAt, const QTimeZone& zone);

} // namespace quillfen
