/*
 * Passes the shell's wallpaper calls on to one animated wallpaper controller and hands that
 * controller's activity changes back to the shell. It adds only the combining of the two enabling
 * conditions and a remembered tint flag that draws nothing.
 */
#include "Quillfen/Shell/Views/AnimatedDesktopWallpapers.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Wallpapers/Views/DesktopAnimatedWallpaperController.h"

namespace quillfen {

AnimatedDesktopWallpapers::AnimatedDesktopWallpapers(std::shared_ptr<SleepEvents> sleepEvents)
{
    DesktopAnimatedWallpaperController::Options options;
    options.sleepEvents = std::move(sleepEvents);
    m_animated = std::make_unique<DesktopAnimatedWallpaperController>(std::move(options));
    m_animated->activityDidChange = [this](bool active) {
        // Looked up at each change, so the shell can set its callback after construction; until
        // then changes are dropped.
        if (activityDidChange) {
            activityDidChange(active);
        }
    };
}

// Defined here, where the controller's type is complete; the header only forward-declares it.
AnimatedDesktopWallpapers::~AnimatedDesktopWallpapers() = default;

void AnimatedDesktopWallpapers::install(AppModel& model)
{
    m_animated->setAudioVisualizer(&model.systemAudioVisualizer());
}

bool AnimatedDesktopWallpapers::setTintDashboardVisible(bool visible)
{
    // Returns whether the flag changed, so repeating a value gives false.
    const bool changed = m_tintDashboardVisible != visible;
    m_tintDashboardVisible = visible;
    return changed;
}

void AnimatedDesktopWallpapers::updateAnimatedWallpaper(
    const DesktopAnimatedWallpaperConfiguration& configuration, bool mayShow)
{
    DesktopAnimatedWallpaperConfiguration shown = configuration;
    // The controller gets a copy, so the caller's configuration keeps the user's own setting while
    // the wallpaper is held back.
    shown.isEnabled = configuration.isEnabled && mayShow;
    m_animated->apply(shown);
}

void AnimatedDesktopWallpapers::setAIModuleActive(bool active)
{
    m_animated->moduleActivityChanged(active);
}

void AnimatedDesktopWallpapers::screensChanged()
{
    m_animated->rebuildWallpaperPanels();
}

void AnimatedDesktopWallpapers::teardown()
{
    m_animated->removeAllPanels();
}

} // namespace quillfen
