#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/Dashboard/DesktopModule.h"
#include "core/Result.h"

#include <string>
#include <string_view>

namespace quillfen {

// The key under which a command or a module name is compared: trimmed of white space and line
// breaks, every "-" and " " turned into "_", then lower case ("Play-Episode" gives "play_episode").
std::string aiCommandKey(std::string_view text);

// The module key with every "_" removed; "wallpaper" and "animatedwallpaper" address the animated
// wallpaper, which is not a dashboard module.
std::string aiWallpaperKey(std::string_view module);
bool addressesAnimatedWallpaper(std::string_view module);

// The dashboard module a model names: a few short aliases first ("notes", "dj", "session" ...),
// then each module's identifier compared under the same key. Anything else is refused with
// "unknown module '<module as written>'".
Result<DesktopModule, AIAppControlError> desktopModuleFromAIModuleName(const std::string& module);

} // namespace quillfen
