#pragma once

#include "Quillfen/Dashboard/DesktopModule.h"
#include "Quillfen/Dashboard/DesktopSide.h"
#include "Quillfen/Wallpapers/DesktopAnimatedWallpaperConfiguration.h"
#include "core/Date.h"

#include <optional>
#include <string>

namespace quillfen {

// The application's state as the overview scope reports it.
struct AIAppOverviewState {
    std::string weatherLocationName;
    double weatherLatitude = 0;
    double weatherLongitude = 0;
    bool hasWeatherForecast = false;
    bool hasRadarFrame = false;
    bool hasTideForecast = false;
    bool hasEarthquakeFeed = false;
    // A temperature sample with a battery reading exists.
    bool hasBatteryTemperature = false;
    bool hasSystemMetrics = false;
    bool hasSession = false;
};

// The narrow view of the application model that the assistant's router, layout commands and data
// snapshots work through. Main thread only. The application model's adapter implements it; tests use
// a fake.
class AIAppControlModel {
public:
    virtual ~AIAppControlModel() = default;

    // Passes the module-activity signal on to the handler the shell installed, when there is one.
    virtual void reportModuleActivity(bool active) = 0;

    // The current date of the application clock.
    virtual Date now() const = 0;

    // Dashboard layout: visibility in the primary display's layout, column, presentation.
    virtual bool isModuleVisible(DesktopModule module) const = 0;
    virtual DesktopSide side(DesktopModule module) const = 0;
    virtual bool isModuleExpanded(DesktopModule module) const = 0;
    virtual std::optional<DesktopModule> fullDesktopModule() const = 0;
    virtual void setModule(DesktopModule module, bool visible) = 0;
    virtual void expandModule(DesktopModule module) = 0;
    virtual void collapseModule(DesktopModule module) = 0;
    virtual void showFullDesktopModule(DesktopModule module) = 0;
    virtual void exitFullDesktopModule() = 0;
    virtual void moveModule(DesktopModule module, std::optional<DesktopModule> before, DesktopSide side) = 0;

    // The animated wallpaper; storing a configuration persists and applies it.
    virtual DesktopAnimatedWallpaperConfiguration desktopAnimatedWallpaper() const = 0;
    virtual void setDesktopAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration& configuration) = 0;

    // The weather place's zone identifier (may be empty or name no zone) and the overview's facts.
    virtual std::string weatherTimeZoneIdentifier() const = 0;
    virtual AIAppOverviewState overviewState() const = 0;
};

} // namespace quillfen
