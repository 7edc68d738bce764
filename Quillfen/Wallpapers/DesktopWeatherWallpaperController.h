#pragma once

#include "Quillfen/Wallpapers/DesktopWallpaperTintStyle.h"
#include "platform/Screens/ScreenProvider.h"
#include "platform/SleepEvents/SleepEvents.h"

#include <QObject>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillfen {

// The weather wallpaper's window on one screen: the live wind map at the wallpaper level, drawn only
// while active.
class WeatherWallpaperPanel {
public:
    virtual ~WeatherWallpaperPanel() = default;
    // Whether some of the window can be seen (not covered, not minimised away).
    virtual bool isVisible() const = 0;
    // Active: the map exists and runs; inactive: the window stays and draws nothing.
    virtual void setActive(bool active) = 0;
    // Removes the window from the screen.
    virtual void orderOut() = 0;
};

class WeatherWallpaperPanels {
public:
    virtual ~WeatherWallpaperPanels() = default;
    // A window covering `screen`, brought to the front of the wallpaper level without activating the
    // program, initially inactive; `visibilityChanged` runs whenever its visibility changes.
    virtual std::unique_ptr<WeatherWallpaperPanel> create(
        const ScreenDescription& screen, std::function<void()> visibilityChanged)
        = 0;
};

// What the controller reads of the application model.
struct WeatherWallpaperModelState {
    DesktopWeatherWallpaperMode mode = DesktopWeatherWallpaperMode::off;
    bool showsDashboard = false;
};

// The weather wallpaper: one panel per screen while the mode is not off, the dashboard is shown and
// the model is connected; each panel active only while it can be seen, the computer is awake and the
// user's session is in front. Every rebuild discards all panels and makes new ones. Main thread only.
class DesktopWeatherWallpaperController {
public:
    DesktopWeatherWallpaperController(std::shared_ptr<WeatherWallpaperPanels> panels,
        std::shared_ptr<ScreenProvider> screens, std::shared_ptr<SleepEvents> sleepEvents);
    ~DesktopWeatherWallpaperController();

    // The model's state; none once the model is gone (or before it is connected).
    std::function<std::optional<WeatherWallpaperModelState>()> model;

    void rebuildPanels();
    void updateActivity();
    void closeAll();

    bool isSystemAwake() const { return m_isSystemAwake; }
    bool isSessionActive() const { return m_isSessionActive; }
    std::size_t panelCount() const { return m_entries.size(); }
    bool isActive(std::size_t index) const { return m_entries.at(index).isActive; }

private:
    struct Entry {
        std::unique_ptr<WeatherWallpaperPanel> panel;
        bool isActive = false;
    };
    void sleepEvent(SleepEvent event);

    std::shared_ptr<WeatherWallpaperPanels> m_panels;
    std::shared_ptr<ScreenProvider> m_screens;
    std::shared_ptr<SleepEvents> m_sleepEvents;
    SleepEvents::Subscription m_subscription;
    std::vector<Entry> m_entries;
    bool m_isSystemAwake = true;
    bool m_isSessionActive = true;
    // Guards the deferred re-evaluation after a rebuild.
    std::unique_ptr<QObject> m_context;
};

// The map's size in a panel of `panel` size: the whole panel full screen; centred, 65 % of it but at
// most 960 × 600.
QSizeF weatherWallpaperMapSize(DesktopWeatherWallpaperMode mode, QSizeF panel);
// Square corners full screen, 16 centred.
double weatherWallpaperCornerRadius(DesktopWeatherWallpaperMode mode);

} // namespace quillfen
