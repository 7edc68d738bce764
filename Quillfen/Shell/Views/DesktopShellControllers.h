#pragma once

#include "Quillfen/Dashboard/DesktopCorner.h"
#include "Quillfen/Dashboard/DesktopDisplayContext.h"
#include "Quillfen/Dashboard/DesktopLayoutPreset.h"
#include "Quillfen/Dashboard/DesktopSide.h"
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"
#include "Quillfen/Wallpapers/DesktopWallpaperTintStyle.h"

#include <functional>
#include <string>

namespace quillfen {

class AppModel;

// The desktop panels (dashboard columns, expanded module, Dera Dovodov and the detached module
// panels) as the application lifecycle drives them.
class DesktopPanelsControlling {
public:
    virtual ~DesktopPanelsControlling() = default;

    // Hands the model (held weakly) to every panel controller, which creates its panel once.
    virtual void install(AppModel& model) = 0;
    // `columnsShown`: the dashboard counts as shown (the monitor is on and no module covers the
    // desktop); `dashboardFlag`: the monitor setting itself, for the expanded and Dera Dovodov panels.
    virtual void applyVisibility(bool columnsShown, bool dashboardFlag, bool relayoutColumns) = 0;
    virtual void resetColumnPositions(DesktopCorner corner) = 0;
    virtual void saveColumnOrigins(bool snappingToGrid) = 0;
    virtual bool layoutFits(const DesktopLayoutPreset& layout, DesktopDisplayContext context) = 0;
    virtual void beginColumnDrag(DesktopSide side, const std::string& screenID) = 0;
    virtual void endColumnDrag(DesktopSide side, const std::string& screenID) = 0;
    // The screens changed: keep every panel on screen and lay the columns out again.
    virtual void screensChanged() = 0;
    // Termination: hide or tear down every panel but the expanded module panel.
    virtual void teardown() = 0;
    // The personalised desktop opened: the columns play their fade-in again.
    virtual void replayLaunchReveal() { }
};

// The three wallpaper layers (weather, tint, animated) as the application lifecycle drives them.
class DesktopWallpapersControlling {
public:
    virtual ~DesktopWallpapersControlling() = default;

    virtual void install(AppModel& model) = 0;
    virtual void refreshWeatherWallpaper() = 0;
    virtual void updateTint(DesktopWallpaperTintStyle style, double opacity, DesktopWallpaperTintScope scope) = 0;
    // Answers whether the tint layer's dashboard flag changed (its panels are then rebuilt).
    virtual bool setTintDashboardVisible(bool visible) = 0;
    virtual void updateAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration& configuration, bool mayShow) = 0;
    virtual void setAIModuleActive(bool active) = 0;
    // Called by the animated layer when its audio-driven activity starts or stops.
    std::function<void(bool)> activityDidChange;
    virtual void screensChanged() = 0;
    virtual void teardown() = 0;
};

// Panels for a build without desktop panels: nothing is shown, every layout fits, and the program
// says once in its log that the desktop dashboard is not available.
class UnavailableDesktopPanels final : public DesktopPanelsControlling {
public:
    void install(AppModel& model) override;
    void applyVisibility(bool, bool, bool) override { }
    void resetColumnPositions(DesktopCorner) override { }
    void saveColumnOrigins(bool) override { }
    bool layoutFits(const DesktopLayoutPreset&, DesktopDisplayContext) override { return true; }
    void beginColumnDrag(DesktopSide, const std::string&) override { }
    void endColumnDrag(DesktopSide, const std::string&) override { }
    void screensChanged() override { }
    void teardown() override { }
};

// Wallpaper layers for a build without them: nothing is drawn; the log says so once.
class UnavailableDesktopWallpapers final : public DesktopWallpapersControlling {
public:
    void install(AppModel& model) override;
    void refreshWeatherWallpaper() override { }
    void updateTint(DesktopWallpaperTintStyle, double, DesktopWallpaperTintScope) override { }
    bool setTintDashboardVisible(bool visible) override;
    void updateAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration&, bool) override { }
    void setAIModuleActive(bool) override { }
    void screensChanged() override { }
    void teardown() override { }

private:
    bool m_tintDashboardVisible = false;
};

} // namespace quillfen
