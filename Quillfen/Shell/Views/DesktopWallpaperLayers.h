/*
 * Declares a wallpaper controller that is itself a DesktopWallpapersControlling and can own
 * another one for the animated layer. The tint controller is a direct member and lives as long as
 * the object, while the weather controller appears only with install(). Callers therefore install
 * before they expect any weather panels.
 */
#pragma once

#include "Quillfen/Shell/Views/DesktopShellControllers.h"
#include "Quillfen/Wallpapers/DesktopWallpaperTintController.h"
#include "Quillfen/Wallpapers/DesktopWeatherWallpaperController.h"

#include <QPointer>

#include <memory>

namespace quillfen {

class AppModel;

// The wallpaper layers the application lifecycle drives: the weather wallpaper and the tint here, the
// animated wallpaper through `animated` (its calls go nowhere without one).
class DesktopWallpaperLayers final : public DesktopWallpapersControlling {
public:
    DesktopWallpaperLayers(std::shared_ptr<ScreenProvider> screens, std::shared_ptr<SleepEvents> sleepEvents,
        std::unique_ptr<DesktopWallpapersControlling> animated = nullptr);
    ~DesktopWallpaperLayers() override;

    void install(AppModel& model) override;
    void refreshWeatherWallpaper() override;
    void updateTint(DesktopWallpaperTintStyle style, double opacity, DesktopWallpaperTintScope scope) override;
    bool setTintDashboardVisible(bool visible) override;
    void updateAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration& configuration, bool mayShow) override;
    void setAIModuleActive(bool active) override;
    void screensChanged() override;
    void teardown() override;

    DesktopWallpaperTintController& tint() { return m_tint; }
    // Null until install() has run; a repeated install() replaces the controller, so the pointer
    // should not be kept across it.
    DesktopWeatherWallpaperController* weather() { return m_weather.get(); }

private:
    std::shared_ptr<ScreenProvider> m_screens;
    std::shared_ptr<SleepEvents> m_sleepEvents;
    // Owned here and may be null; each forwarding call checks it first.
    std::unique_ptr<DesktopWallpapersControlling> m_animated;
    DesktopWallpaperTintController m_tint;
    std::unique_ptr<DesktopWeatherWallpaperController> m_weather;
    QPointer<AppModel> m_model;
};

} // namespace quillfen
