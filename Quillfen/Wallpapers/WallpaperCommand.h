#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"
#include "core/Result.h"

#include <functional>
#include <optional>
#include <string>

namespace quillfen {

// Checks the whole argument object of "generate" as a wallpaper scene and, when it is one, stores the
// scene in the configuration; the failure's message otherwise.
using WallpaperSceneValidator = std::function<std::optional<std::string>(
    const AIJSONValue::Object& arguments, DesktopAnimatedWallpaperConfiguration& configuration)>;

// The application's scene check: the whole argument object validated as a scene and stored in
// `configuration`; the validator's message when it is refused.
std::optional<std::string> storeValidatedWallpaperScene(
    const AIJSONValue::Object& arguments, DesktopAnimatedWallpaperConfiguration& configuration);

// The assistant's wallpaper command: "generate" (store a scene and select it), "configure" (speed,
// opacity, animation), "show" and "hide", applied to a copy of `configuration`. `action` arrives
// trimmed, lowercased and with "-" and " " made "_". A failure changes nothing; its message is the
// command's own or the scene check's. Pure: nothing is stored here.
Result<DesktopAnimatedWallpaperConfiguration, AIAppControlError> applyWallpaperCommand(const std::string& action,
    const AIJSONValue::Object& arguments, const DesktopAnimatedWallpaperConfiguration& configuration,
    const WallpaperSceneValidator& validateScene);

} // namespace quillfen
