/*
 * Puts the visualizer's settings and the capture's state into one sentence of "name: value" parts
 * separated by semicolons. Anonymous helpers turn the capture state into a word, quoting the
 * message of a failure, and the public function joins that word with the raw names of the presets
 * and colour modes. Nothing is kept between calls.
 */
#include "Quillfen/Visualizer/AudioVisualizerScopeText.h"

namespace quillfen {

namespace {

// The message as a quoted literal: quotation marks, backslashes and line breaks escaped, so that the
// state reads as one token whatever the capture's error said.
std::string quoted(const std::string& message)
{
    std::string text = "\"";
    for (const char c : message) {
        switch (c) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            text += c;
        }
    }
    return text + "\"";
}

std::string captureStateName(const SystemAudioVisualizerState& state)
{
    using Kind = SystemAudioVisualizerState::Kind;
    switch (state.kind) {
    case Kind::requestingPermission:
        return "requestingPermission";
    case Kind::capturing:
        return "capturing";
    case Kind::permissionDenied:
        return "permissionDenied";
    case Kind::failed:
        return "failed(" + quoted(state.message) + ")";
    // Idle leaves the switch and shares the final return, which also gives a kind outside the
    // listed cases a defined result.
    case Kind::idle:
        break;
    }
    return "idle";
}

} // namespace

std::string audioVisualizerScopeText(AudioVisualizerPreset preset, AudioVisualizerColorMode colorMode, bool detached,
    const SystemAudioVisualizerState& captureState)
{
    std::string presets;
    for (const AudioVisualizerPreset each : allAudioVisualizerPresets()) {
        // The separator goes before an item once the list has text, so "a" and "b" give "a, b"
        // with no comma at either end.
        presets += (presets.empty() ? "" : ", ") + std::string(rawValue(each));
    }
    std::string colorModes;
    // The colour modes are listed by hand here, unlike the presets, so a new mode has to be added
    // to this list to be offered.
    for (const auto each :
        {AudioVisualizerColorMode::grayscale, AudioVisualizerColorMode::colors, AudioVisualizerColorMode::monochrome}) {
        colorModes += (colorModes.empty() ? "" : ", ") + std::string(rawValue(each));
    }
    return "Preset: " + std::string(rawValue(preset)) + "; available presets: " + presets
        + "; color mode: " + std::string(rawValue(colorMode)) + "; available color modes: " + colorModes
        + "; detached: " + (detached ? "yes" : "no") + "; capture state: " + captureStateName(captureState) + ".";
}

} // namespace quillfen
