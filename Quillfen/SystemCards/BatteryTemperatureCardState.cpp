/*
 * Turns the latest temperature sample, the history and a given time into values ready for the card
 * to draw. batteryTemperatureCardState fixes the graph's hour first, then collects the readings
 * inside it, then derives the vertical bounds from those. Nothing is kept between calls.
 */
#include "Quillfen/SystemCards/BatteryTemperatureCardState.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quillfen {

std::string latestTemperatureText(const std::optional<TemperatureSample>& latestSample)
{
    if (!latestSample || !latestSample->batteryCelsius) {
        return "\u2014";
    }
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), *latestSample->batteryCelsius, std::chars_format::fixed, 1);
    // Fixed notation writes out every integer digit, so a value like 1e100 overflows the 64
    // characters and shows the dash.
    if (written.ec != std::errc{}) {
        return "\u2014";
    }
    return std::string(buffer.data(), written.ptr);
}

BatteryTemperatureCardState batteryTemperatureCardState(
    const std::optional<TemperatureSample>& latestSample, const TemperatureHistory& samples, Date now, bool hasSensor)
{
    BatteryTemperatureCardState state;
    state.hasSensor = hasSensor;
    state.latestTemperatureText = latestTemperatureText(latestSample);
    state.trend = detectTemperatureTrend(samples, batteryTemperatureTrendWindow, batteryTemperatureTrendMinimumChange);

    state.rangeEnd = samples.empty() ? now : samples.back().recordedAt;
    state.rangeStart = state.rangeEnd - batteryTemperatureGraphSpan;
    if (!samples.empty()) {
        for (const TemperatureSample& sample : samples) {
            // Samples without a reading stop here, which lets the code below dereference
            // batteryCelsius unchecked.
            if (sample.recordedAt >= state.rangeStart && sample.batteryCelsius) {
                state.graphSamples.push_back(sample);
            }
        }
    }

    if (!state.graphSamples.empty()) {
        const auto [lowest, highest] = std::minmax_element(state.graphSamples.begin(), state.graphSamples.end(),
            [](const TemperatureSample& a, const TemperatureSample& b) {
                return *a.batteryCelsius < *b.batteryCelsius;
            });
        const double lo = *lowest->batteryCelsius;
        const double hi = *highest->batteryCelsius;
        const double middle = (lo + hi) / 2;
        // Readings of 30 and 34 give middle 32 and half 2.5, so 29.5 to 34.5; a lone 31 gives 30
        // to 32 instead of a flat range.
        const double half = std::max(hi - lo + 1, 2.0) / 2;
        state.lowerCelsius = middle - half;
        state.upperCelsius = middle + half;
    }
    return state;
}

TemperatureTrendPresentation temperatureTrendPresentation(TemperatureTrend trend)
{
    switch (trend) {
    case TemperatureTrend::rising:
        return {"arrow.up.right", "Rising"};
    case TemperatureTrend::steady:
        return {"minus", "Steady"};
    case TemperatureTrend::falling:
        return {"arrow.down.right", "Falling"};
    case TemperatureTrend::unavailable:
        // Leaves the switch for the shared fallback below, which also covers a value outside the
        // enumerators.
        break;
    }
    return {"minus", "Collecting"};
}

} // namespace quillfen
