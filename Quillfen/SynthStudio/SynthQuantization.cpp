/*
 * Snaps beats to a grid, keeps controller events in beat order, and converts quantization,
 * controller events and effect automation to and from JSON. The first two decoders answer bad
 * input with an empty optional, while the automation decoder returns a message. In both list
 * decoders one bad item rejects the whole list, so a caller never gets part of one. Decoding
 * checks types and integer ranges but leaves strength and beats as they were stored.
 */
#include "Quillfen/SynthStudio/SynthQuantization.h"

#include "core/JsonCoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quillfen {

// The grid step in beats, which is also the number stored in JSON. The triplet literal has to stay
// the same as the one in `quantizedBeat`, or stored grids and snapped beats would use different
// steps.
double rawValue(SynthQuantizeGrid grid)
{
    switch (grid) {
    case SynthQuantizeGrid::quarter:
        return 1.0;
    case SynthQuantizeGrid::eighth:
        return 0.5;
    case SynthQuantizeGrid::sixteenth:
        return 0.25;
    case SynthQuantizeGrid::thirtySecond:
        return 0.125;
    case SynthQuantizeGrid::triplet:
        return 0.3333333333333333;
    }
    // Reached only by a value outside the enumeration. Leaving `default` out of the switch lets
    // compilers warn when a new grid has no case.
    return 0.25;
}

std::optional<SynthQuantizeGrid> synthQuantizeGridFromRawValue(double value)
{
    for (const auto grid : allSynthQuantizeGrids) {
        // The comparison is exact. The binary fractions are exact as doubles, but a triplet needs
        // its full digits: 0.333 matches no grid.
        if (rawValue(grid) == value)
            return grid;
    }
    return std::nullopt;
}

// Moves a beat part of the way to its nearest grid line. On the sixteenth grid with strength 0.5,
// beat 1.3 gives round(5.2) = 5, so the line is 1.25 and the result is 1.3 + 0.5 × (−0.05) =
// 1.275. When disabled, the beat comes back untouched, even a negative one.
double SynthQuantization::quantizedBeat(double beat) const
{
    if (!enabled)
        return beat;
    double snapped = beat;
    switch (grid) {
    case SynthQuantizeGrid::quarter:
        snapped = 1.0 * std::round(beat);
        break;
    case SynthQuantizeGrid::eighth:
        // `std::round` takes halves away from zero, so beat 0.25, midway between two lines, goes
        // up to 0.5.
        snapped = 0.5 * std::round(beat + beat);
        break;
    case SynthQuantizeGrid::sixteenth:
        snapped = 0.25 * std::round(beat * 4);
        break;
    case SynthQuantizeGrid::thirtySecond:
        snapped = std::round(beat * 8) * 0.125;
        break;
    case SynthQuantizeGrid::triplet:
        snapped = std::round(beat / 0.3333333333333333) * 0.3333333333333333;
        break;
    }
    // Strength is limited here because decoding accepts any number: 1.5 acts as 1, and a negative
    // value or NaN acts as 0.
    const double weight = strength >= 0 ? std::min(strength, 1.0) : 0.0;
    const double result = beat + weight * (snapped - beat);
    // A negative or NaN result becomes 0, even at strength 0.
    return result >= 0 ? result : 0.0;
}

void sortControllerEvents(std::vector<SynthMIDIControllerEvent>& events)
{
    // A stable sort keeps events on the same beat in their given order, so the later of two values
    // for one controller stays the later. The beats must not be NaN, which has no place in this
    // ordering.
    std::stable_sort(events.begin(), events.end(),
        [](const SynthMIDIControllerEvent& a, const SynthMIDIControllerEvent& b) { return a.beat < b.beat; });
}

nlohmann::json synthQuantizationJSON(const SynthQuantization& quantization)
{
    return {
        {"enabled", quantization.enabled}, {"grid", rawValue(quantization.grid)}, {"strength", quantization.strength}};
}

std::optional<SynthQuantization> decodeSynthQuantization(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto enabled = json.find("enabled");
    const auto grid = json.find("grid");
    const auto strength = json.find("strength");
    // The end tests stand first so that the short-circuit keeps a missing key from being
    // dereferenced.
    if (enabled == json.end() || grid == json.end() || strength == json.end() || !enabled->is_boolean()
        || !grid->is_number() || !strength->is_number())
        return std::nullopt;
    const auto parsedGrid = synthQuantizeGridFromRawValue(grid->get<double>());
    if (!parsedGrid)
        return std::nullopt;
    return SynthQuantization{enabled->get<bool>(), *parsedGrid, strength->get<double>()};
}

nlohmann::json synthControllerEventsJSON(const std::vector<SynthMIDIControllerEvent>& events)
{
    auto array = nlohmann::json::array();
    for (const auto& event : events) {
        array.push_back({{"beat", event.beat}, {"channel", event.channel}, {"controller", event.controller},
            {"value", event.value}});
    }
    return array;
}

namespace {

// An integer JSON number within [low, high].
std::optional<std::int64_t> integerIn(
    const nlohmann::json& object, const char* key, std::int64_t low, std::int64_t high)
{
    const auto found = object.find(key);
    // A number written as 64.0 is stored as floating point and is refused here.
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    // The parser stores non-negative integers as unsigned. Comparing them unsigned keeps
    // 18446744073709551615 from turning into −1 and passing a range that allows negatives. Only
    // `high` is tested on this path, so `low` must be 0 or less and `high` not negative.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(high))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    const auto value = found->get<std::int64_t>();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<SynthMIDIControllerEvent>> decodeSynthControllerEvents(const nlohmann::json& json)
{
    if (!json.is_array())
        return std::nullopt;
    std::vector<SynthMIDIControllerEvent> events;
    events.reserve(json.size());
    for (const auto& item : json) {
        if (!item.is_object())
            return std::nullopt;
        const auto beat = item.find("beat");
        // The limits here and for the controller are those of `std::uint8_t`, and those for the
        // value fit `int`, so the casts below lose nothing.
        const auto channel = integerIn(item, "channel", 0, 255);
        const auto controller = integerIn(item, "controller", 0, 255);
        const auto value = integerIn(item, "value", INT32_MIN, INT32_MAX);
        if (beat == item.end() || !beat->is_number() || !channel || !controller || !value)
            return std::nullopt;
        events.push_back({beat->get<double>(), static_cast<std::uint8_t>(*channel),
            static_cast<std::uint8_t>(*controller), static_cast<int>(*value)});
    }
    return events;
}

nlohmann::ordered_json synthEffectAutomationJSON(const std::vector<SynthEffectAutomation>& points)
{
    auto array = nlohmann::ordered_json::array();
    for (const auto& point : points) {
        // The ordered type keeps "beat" ahead of "settings" and preserves the key order made by
        // the settings encoder.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["beat"] = point.beat;
        object["settings"] = encodeSynthPedalSettings(point.settings);
        array.push_back(std::move(object));
    }
    return array;
}

Result<std::vector<SynthEffectAutomation>, std::string> decodeSynthEffectAutomation(const nlohmann::json& json)
{
    if (!json.is_array())
        return Failure(jsonTypeMismatchMessage("Array<Any>", json));
    std::vector<SynthEffectAutomation> points;
    points.reserve(json.size());
    for (const auto& item : json) {
        JsonDecoder decoder(item);
        const auto beat = decoder.requiredDouble("beat");
        const nlohmann::json* settingsJson = decoder.requiredObject("settings");
        // Has to come before `settingsJson` and `beat` are dereferenced.
        if (decoder.failed())
            return Failure(decoder.errorMessage());
        auto settings = decodeSynthPedalSettings(*settingsJson);
        if (!settings)
            return Failure(settings.error());
        // Points stay in array order, neither sorted by beat nor normalised.
        points.push_back({*beat, settings.value()});
    }
    return points;
}

} // namespace quillfen
