#pragma once

#include "Quillfen/Shell/Views/DesktopShellControllers.h"

#include <memory>

namespace quillfen {

class DesktopAnimatedWallpaperController;
class SleepEvents;

// The wallpaper layers with the animated wallpaper drawn; the weather wallpaper and the tint are not
// part of this build's layers and draw nothing.
class AnimatedDesktopWallpapers final : public DesktopWallpapersControlling {
public:
    explicit AnimatedDesktopWallpapers(std::shared_ptr<SleepEvents> sleepEvents);
    ~AnimatedDesktopWallpapers() override;

    void install(AppModel& model) override;
    void refreshWeatherWallpaper() override { }
    void updateTint(DesktopWallpaperTintStyle, double, DesktopWallpaperTintScope) override { }
    bool setTintDashboardVisible(bool visible) override;
    // The wallpaper shows only while `mayShow` (it is on and no weather wallpaper takes its place).
    void updateAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration& configuration, bool mayShow) override;
    void setAIModuleActive(bool active) override;
    void screensChanged() override;
    void teardown() override;

    DesktopAnimatedWallpaperController& animated() { return *m_animated; }

private:
    std::unique_ptr<DesktopAnimatedWallpaperController> m_animated;
    bool m_tintDashboardVisible = false;
};

} // namespace quillfen
