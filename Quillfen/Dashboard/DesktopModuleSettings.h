#pragma once

#include "Quillfen/Dashboard/DesktopCorner.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/DesktopSide.h"

#include <optional>
#include <string_view>

namespace quillfen {

// Settings keys of the dashboard layout that the application model keeps.
namespace DesktopLayoutKeys {
inline constexpr std::string_view desktopModuleOrder = "desktopModuleOrder"; // array of raw names
inline constexpr std::string_view desktopLayoutPresets = "desktopLayoutPresets"; // data: JSON array
inline constexpr std::string_view desktopPresetNames = "desktopPresetNames"; // array of three strings
inline constexpr std::string_view activeDesktopPresetIndex = "activeDesktopPresetIndex"; // integer 0...2
inline constexpr std::string_view externalDesktopPresetIndex = "externalDesktopPresetIndex"; // integer 0...2
inline constexpr std::string_view desktopCorner = "desktopCorner"; // raw value
inline constexpr std::string_view desktopDisplayMode = "desktopDisplayMode"; // raw value
inline constexpr std::string_view halvaneThemeColor = "halvaneThemeColor"; // data: JSON object
inline constexpr std::string_view placesNotepadOppositeSide = "placesNotepadOppositeSide"; // Bool
} // namespace DesktopLayoutKeys

// The key of the module's visibility flag, also the model's property name ("showsClockModule").
std::string_view showsModuleKey(DesktopModule module);
// The key of the module's column, also the model's property name ("clockSide").
std::string_view sideKey(DesktopModule module);

// How a module is shown large: most through the model's `expandedDesktopModule`, the audio visualizer
// and the assistant chat through a detached flag, four studio modules through an expanded flag.
enum class DesktopModuleLargePresentation { expandedDesktopModule, detachedFlag, expandedFlag };

DesktopModuleLargePresentation largePresentation(DesktopModule module);
// The model's property of the module's own flag ("audioVisualizerIsDetached", "synthesizerIsExpanded",
// ...), or no value for modules shown large through `expandedDesktopModule`.
std::optional<std::string_view> largePresentationFlagName(DesktopModule module);
// The modules with a flag of their own, in the order collapsing all clears them.
inline constexpr std::array<DesktopModule, 6> modulesWithOwnLargePresentationFlag{DesktopModule::audioVisualizer,
    DesktopModule::synthesizer, DesktopModule::djDeck, DesktopModule::audioClipEditor, DesktopModule::videoEditor,
    DesktopModule::aiChat};

// The column a module takes when its stored side is not "left" or "right": the corner's side for the
// clock, temperature, system metrics, audio visualizer, weather, moon, tides, calendar and assistant
// chat; the other side for the rest; the notepad takes the other side only when
// `placesNotepadOppositeSide` is set.
DesktopSide defaultDesktopSide(DesktopModule module, DesktopCorner corner, bool placesNotepadOppositeSide);

} // namespace quillfen
