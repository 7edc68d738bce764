/*
 * Turns an action name and its JSON arguments into a changed copy of the wallpaper configuration,
 * or into an error. applyWallpaperCommand picks a handler by exact name, and each handler works on
 * a configuration passed by value, so an early return on a bad argument leaves the caller's object
 * as it was. "configure", "show" and "hide" end in checkedSelection, while "generate" relies on
 * the scene validator it is handed to fill in the scene before it selects aiGenerated.
 */
#include "Quillfen/Wallpapers/WallpaperCommand.h"

#include "Quillfen/Wallpapers/AIGeneratedWallpaper.h"
#include "Quillfen/Wallpapers/WallpaperArguments.h"

#include <cmath>

namespace quillfen {

namespace {

// Both ends are allowed values, for "generate" and "configure" alike. A number outside is refused,
// not clamped: speed 1.0 passes and 1.01 fails.
constexpr double minimumSpeed = 0.05;
constexpr double maximumSpeed = 1.0;
constexpr double minimumOpacity = 0.05;
constexpr double maximumOpacity = 0.65;
// Used by "generate" alone when an argument is left out; "configure" falls back to the
// configuration's present values instead.
constexpr double generatedSpeed = 0.45;
constexpr double generatedOpacity = 0.65;

using CommandResult = Result<DesktopAnimatedWallpaperConfiguration, AIAppControlError>;

CommandResult invalid(std::string message)
{
    return Failure(AIAppControlError::invalid(std::move(message)));
}

// The number under `key` when present: finite and within the bounds, or the range message.
Result<std::optional<double>, std::string> boundedNumber(
    const AIJSONValue::Object& arguments, const std::string& key, double minimum, double maximum)
{
    // An absent key is a success holding an empty optional, which leaves the choice of a default
    // to the caller.
    const auto it = arguments.find(key);
    if (it == arguments.end()) {
        return std::optional<double>();
    }
    const double* number = it->second.asNumber();
    // The null test must come first, as the later ones dereference the pointer. NaN needs the
    // isfinite test: both of its comparisons with the bounds are false, so it would pass them.
    if (number == nullptr || !std::isfinite(*number) || *number < minimum || *number > maximum) {
        return Failure(wallpaperNumberRangeMessage(key, minimum, maximum));
    }
    return std::optional<double>(*number);
}

// The optional speed and opacity, each checked against its range (speed first).
struct SpeedAndOpacity {
    std::optional<double> speed;
    std::optional<double> opacity;
};
Result<SpeedAndOpacity, std::string> speedAndOpacity(const AIJSONValue::Object& arguments)
{
    const auto speed = boundedNumber(arguments, "speed", minimumSpeed, maximumSpeed);
    if (!speed.ok()) {
        return Failure(speed.error());
    }
    const auto opacity = boundedNumber(arguments, "opacity", minimumOpacity, maximumOpacity);
    if (!opacity.ok()) {
        return Failure(opacity.error());
    }
    return SpeedAndOpacity{speed.value(), opacity.value()};
}

// A selected assistant-designed animation needs a stored scene.
CommandResult checkedSelection(DesktopAnimatedWallpaperConfiguration configuration)
{
    if (configuration.animation == DesktopWallpaperAnimation::aiGenerated && !configuration.generatedScene) {
        return invalid("Generate a wallpaper scene before selecting aiGenerated");
    }
    return configuration;
}

CommandResult generate(const AIJSONValue::Object& arguments, DesktopAnimatedWallpaperConfiguration configuration,
    const WallpaperSceneValidator& validateScene)
{
    // Calling an empty std::function throws std::bad_function_call, so its absence is turned into
    // an error beforehand.
    if (!validateScene) {
        return Failure(AIAppControlError::unavailable("Wallpaper scenes are not available in this build."));
    }
    // The validator receives all the arguments, speed and opacity included, and may write to the
    // local copy. If a range check below then fails, that copy is dropped together with its new
    // scene.
    if (auto failure = validateScene(arguments, configuration)) {
        return invalid(std::move(*failure));
    }
    const auto values = speedAndOpacity(arguments);
    if (!values.ok()) {
        return invalid(values.error());
    }
    // Set after the validator has run, so these four values hold whatever it did to the same
    // fields.
    configuration.isEnabled = true;
    configuration.animation = DesktopWallpaperAnimation::aiGenerated;
    configuration.speed = values.value().speed.value_or(generatedSpeed);
    configuration.opacity = values.value().opacity.value_or(generatedOpacity);
    return configuration;
}

// Leaves isEnabled alone: settings can be changed while the wallpaper is hidden without showing
// it.
CommandResult configure(const AIJSONValue::Object& arguments, DesktopAnimatedWallpaperConfiguration configuration)
{
    if (auto unknown = rejectUnknownWallpaperFields(arguments, {"speed", "opacity", "animation"}); !unknown) {
        return invalid(unknown.error());
    }
    const auto values = speedAndOpacity(arguments);
    if (!values.ok()) {
        return invalid(values.error());
    }
    // A missing animation keeps the selected one; a present one must be a string that the name
    // table knows.
    if (const auto it = arguments.find("animation"); it != arguments.end()) {
        const std::string* name = it->second.asString();
        if (name == nullptr) {
            return invalid("animation must be a string");
        }
        const auto animation = detail::desktopWallpaperAnimationNames.value(*name);
        if (!animation) {
            return invalid("Unknown wallpaper animation");
        }
        configuration.animation = *animation;
    }
    // An omitted number keeps its current value, so {"opacity": 0.3} changes the opacity and
    // leaves the speed.
    configuration.speed = values.value().speed.value_or(configuration.speed);
    configuration.opacity = values.value().opacity.value_or(configuration.opacity);
    // Checked on the resulting selection, so it also covers a call that names no animation while
    // aiGenerated is already selected.
    return checkedSelection(std::move(configuration));
}

CommandResult showOrHide(
    const AIJSONValue::Object& arguments, DesktopAnimatedWallpaperConfiguration configuration, bool enabled)
{
    // The empty list of allowed fields means that show and hide take no arguments.
    if (auto unknown = rejectUnknownWallpaperFields(arguments, {}); !unknown) {
        return invalid(unknown.error());
    }
    configuration.isEnabled = enabled;
    return checkedSelection(std::move(configuration));
}

} // namespace

Result<DesktopAnimatedWallpaperConfiguration, AIAppControlError> applyWallpaperCommand(const std::string& action,
    const AIJSONValue::Object& arguments, const DesktopAnimatedWallpaperConfiguration& configuration,
    const WallpaperSceneValidator& validateScene)
{
    if (action == "generate") {
        return generate(arguments, configuration, validateScene);
    }
    if (action == "configure") {
        return configure(arguments, configuration);
    }
    if (action == "show" || action == "hide") {
        return showOrHide(arguments, configuration, action == "show");
    }
    return invalid("Wallpaper supports generate, configure, show, hide");
}

std::optional<std::string> storeValidatedWallpaperScene(
    const AIJSONValue::Object& arguments, DesktopAnimatedWallpaperConfiguration& configuration)
{
    auto scene = AIGeneratedWallpaper::validated(arguments);
    if (!scene.ok()) {
        return scene.error();
    }
    // Assigned only after the check has passed, so a refused scene leaves the one stored before in
    // place.
    configuration.generatedScene = std::move(scene).value();
    return std::nullopt;
}

} // namespace quillfen
