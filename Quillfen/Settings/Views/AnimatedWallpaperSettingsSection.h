#pragma once

class QWidget;

namespace quillfen {

class AppModel;
struct SettingsPageContext;

// The "Animated Wallpaper" section of the Desktop tab's layout forms: the toggle, the animation picker,
// the shared look (translucency, motion, colour), the chosen animation's parameters and the footer.
// Every edit assigns the whole configuration back to the model at once.
void buildAnimatedWallpaperSection(const SettingsPageContext& page, QWidget* section);

// "Generate new terrain": a new terrain seed, uniformly from 1 to 2,000,000,000, and nothing else.
void regenerateTerrain(AppModel& model);

} // namespace quillfen
