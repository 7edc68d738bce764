#pragma once

#include "core/Date.h"
#include "core/history/TemperatureHistory.h"
#include "core/sensors/TemperatureSample.h"
#include "core/sensors/TemperatureTrend.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// What the battery temperature card shows, worked out from the model's latest sample, its history
// (oldest first) and the current time.
struct BatteryTemperatureCardState {
    // The latest battery reading with one decimal ("31.4"), or "—" without one.
    std::string latestTemperatureText;
    // Over the last 600 s with a minimum change of 0.3 °C.
    TemperatureTrend trend = TemperatureTrend::unavailable;
    // The readings of the hour that ends at the newest sample, in stored order.
    std::vector<TemperatureSample> graphSamples;
    // The graph's hour: it ends at the newest sample (with or without a reading), or now without one.
    Date rangeStart;
    Date rangeEnd;
    // The graph's vertical extent in °C: the readings' spread plus half a degree either side, at least
    // two degrees; 20 ... 50 without readings.
    double lowerCelsius = 20;
    double upperCelsius = 50;

    // Whether the machine has a battery temperature sensor at all.
    bool hasSensor = true;

    // The graph needs two readings; with fewer the card shows its placeholder.
    bool showsGraph() const { return graphSamples.size() >= 2; }
    // The placeholder waits for readings with a spinner only while they can come; without a sensor it
    // says so and stands still.
    bool showsSpinner() const { return !showsGraph() && hasSensor; }
    // The trend word: "Collecting" only where readings can come.
    bool showsTrend() const { return hasSensor || trend != TemperatureTrend::unavailable; }
};

// What the card, the temperature history window and the assistant say on a machine without a battery
// temperature sensor.
inline constexpr const char* noBatteryTemperatureSensorText = "No battery temperature sensor on this computer";

inline constexpr double batteryTemperatureGraphSpan = 3600;
inline constexpr double batteryTemperatureTrendWindow = 600;
inline constexpr double batteryTemperatureTrendMinimumChange = 0.3;

BatteryTemperatureCardState batteryTemperatureCardState(const std::optional<TemperatureSample>& latestSample,
    const TemperatureHistory& samples, Date now, bool hasSensor = true);

std::string latestTemperatureText(const std::optional<TemperatureSample>& latestSample);

// The trend's symbol ("arrow.up.right", "minus", "arrow.down.right") and its English word ("Rising",
// "Steady", "Falling", "Collecting").
struct TemperatureTrendPresentation {
    const char* symbolName;
    const char* word;
};
TemperatureTrendPresentation temperatureTrendPresentation(TemperatureTrend trend);

} // namespace quillfen
