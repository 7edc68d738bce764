#pragma once

namespace quillfen {

class AIAppControlRegistry;

// Gives the assistant's router the wallpaper command: "wallpaper" calls change the animated wallpaper
// through it (scenes checked by the scene's own validator), and the reply describes the result.
void registerWallpaperAIControl(AIAppControlRegistry& registry);

} // namespace quillfen
