#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillfen {

// The nine steps of the guided tour, in their order.
enum class DesktopTourStep { welcome, layout, presets, wallpaper, animation, expand, search, fullDesktop, voice };

inline constexpr std::array<DesktopTourStep, 9> allDesktopTourSteps{DesktopTourStep::welcome, DesktopTourStep::layout,
    DesktopTourStep::presets, DesktopTourStep::wallpaper, DesktopTourStep::animation, DesktopTourStep::expand,
    DesktopTourStep::search, DesktopTourStep::fullDesktop, DesktopTourStep::voice};

inline int rawValue(DesktopTourStep step)
{
    return static_cast<int>(step);
}
// The step of a raw value; none outside 0 to 8.
std::optional<DesktopTourStep> desktopTourStepFromRawValue(int raw);

// The stages of the first-run setup card, in their order.
enum class DesktopSetupStage { intro, modules, backdrop, keepAwake, personalizing };

// A text of the tour and the setup: `english` looked up in the application's string table, or itself.
QString onboardingText(const char* english);
// The text with its first "%d" filled with `number` in the current locale.
QString onboardingText(const char* english, long long number);

// What a step's card shows, in English (looked up when shown).
struct DesktopTourStepContent {
    const char* title;
    const char* message;
    const char* symbol;
    const char* locationHint;
};
const DesktopTourStepContent& content(DesktopTourStep step);

} // namespace quillfen
