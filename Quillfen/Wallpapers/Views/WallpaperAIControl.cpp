/*
 * Connects the assistant's registry to the wallpaper code through two callbacks, one that applies
 * a command to the current configuration and one that describes a configuration in words. Neither
 * callback captures anything, so they depend on no object that must outlive registration.
 */
#include "Quillfen/Wallpapers/Views/WallpaperAIControl.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"
#include "Quillfen/Wallpapers/WallpaperCommand.h"

namespace quillfen {

void registerWallpaperAIControl(AIAppControlRegistry& registry)
{
    AIWallpaperDesigner designer;
    designer.applyCommand = [](const std::string& commandKey, const AIJSONValue::Object& arguments,
                                const DesktopAnimatedWallpaperConfiguration& current) {
        return applyWallpaperCommand(commandKey, arguments, current, storeValidatedWallpaperScene);
    };
    designer.summary = [](const DesktopAnimatedWallpaperConfiguration& configuration) {
        return animatedWallpaperDescription(configuration);
    };
    registry.registerWallpaperDesigner(std::move(designer));
}

} // namespace quillfen
