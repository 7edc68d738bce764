#pragma once

#include "Quillfen/Wallpapers/DesktopWeatherWallpaperController.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace quillfen {

class AppModel;
class GFSWindMapView;

// Whether the weather place lies in one of the Japan Meteorological Agency's forecast areas (where the
// radar exists), from the forecast-area list the whole program shares; while that list is still being
// read, and where it is missing or unreadable, every place counts as outside.
bool weatherWallpaperPlaceHasRadar(double latitude, double longitude);

// The weather wallpaper's content: nothing while inactive; while active the wind map of the weather
// place (with the rain radar over it inside the agency's areas), sized by the mode, on black or white
// by the wallpaper appearance, with rounded corners when centred. The map follows the place as it changes.
class WeatherWallpaperView final : public QWidget {
public:
    WeatherWallpaperView(AppModel& model, QWidget* parent = nullptr);
    ~WeatherWallpaperView() override;

    void setActive(bool active);
    bool isActive() const { return m_map != nullptr; }
    GFSWindMapView* map() const { return m_map; }
    QRectF mapRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMap();
    // What the wallpaper shows within `area` (global coordinates), transparent where it shows nothing;
    // null where it does not lie there.
    QImage pictureWithin(const QRect& area);
    // Gives the map the parts of it that the program's windows cover.
    void followCover();
    // The shown map moved to the weather place, with the layer that place has.
    void followPlace();

    QPointer<AppModel> m_model;
    GFSWindMapView* m_map = nullptr;
    bool m_radar = false; // whether the shown map has the radar layer
};

// The weather wallpaper's panels as frameless, click-through windows at the wallpaper level.
class QtWeatherWallpaperPanels final : public WeatherWallpaperPanels {
public:
    explicit QtWeatherWallpaperPanels(AppModel& model);
    std::unique_ptr<WeatherWallpaperPanel> create(
        const ScreenDescription& screen, std::function<void()> visibilityChanged) override;

private:
    QPointer<AppModel> m_model;
};

} // namespace quillfen
