/*
 * Passes each lifecycle request to the layer it concerns: the tint controller, which exists from
 * construction, the weather controller, which install() creates, and the optional animated layer.
 * Calls for a weather or animated layer that does not exist have no effect. Screen changes and
 * teardown go to the tint first, then the weather, then the animated layer.
 */
#include "Quillfen/Shell/Views/DesktopWallpaperLayers.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Wallpapers/Views/DesktopLayerWindowsQt.h"
#include "Quillfen/Wallpapers/Views/WeatherWallpaperView.h"

namespace quillfen {

// `screens` is copied rather than moved into m_screens because the tint's initialiser still needs
// it.
DesktopWallpaperLayers::DesktopWallpaperLayers(std::shared_ptr<ScreenProvider> screens,
    std::shared_ptr<SleepEvents> sleepEvents, std::unique_ptr<DesktopWallpapersControlling> animated)
    : m_screens(screens)
    , m_sleepEvents(std::move(sleepEvents))
    , m_animated(std::move(animated))
    , m_tint(std::make_shared<QtDesktopLayerWindows>(), screens)
{
}

DesktopWallpaperLayers::~DesktopWallpaperLayers()
{
    // Runs even when the owner has already called teardown(), so the layers can be told to close
    // twice.
    teardown();
}

void DesktopWallpaperLayers::install(AppModel& model)
{
    m_model = &model;
    m_weather = std::make_unique<DesktopWeatherWallpaperController>(
        std::make_shared<QtWeatherWallpaperPanels>(model), m_screens, m_sleepEvents);
    QPointer<AppModel> weakModel(&model);
    // The callback holds the model weakly, reads its current values when called and answers
    // nullopt once it is gone.
    m_weather->model = [weakModel]() -> std::optional<WeatherWallpaperModelState> {
        if (!weakModel) {
            return std::nullopt;
        }
        return WeatherWallpaperModelState{
            weakModel->desktopWeatherWallpaper.peek(), weakModel->showsDesktopTemperaturePanel.peek()};
    };
    if (m_animated) {
        // This copies the handler, so it must be set on this object before install(); a later
        // assignment would not reach the animated layer.
        m_animated->activityDidChange = activityDidChange;
        m_animated->install(model);
    }
}

void DesktopWallpaperLayers::refreshWeatherWallpaper()
{
    if (m_weather) {
        m_weather->rebuildPanels();
    }
}

void DesktopWallpaperLayers::updateTint(
    DesktopWallpaperTintStyle style, double opacity, DesktopWallpaperTintScope scope)
{
    m_tint.update(style, scope, opacity);
}

bool DesktopWallpaperLayers::setTintDashboardVisible(bool visible)
{
    if (m_tint.isDashboardVisible == visible) {
        return false;
    }
    m_tint.isDashboardVisible = visible;
    m_tint.rebuildPanels();
    return true;
}

void DesktopWallpaperLayers::updateAnimatedWallpaper(
    const DesktopAnimatedWallpaperConfiguration& configuration, bool mayShow)
{
    if (m_animated) {
        m_animated->updateAnimatedWallpaper(configuration, mayShow);
    }
}

void DesktopWallpaperLayers::setAIModuleActive(bool active)
{
    if (m_animated) {
        m_animated->setAIModuleActive(active);
    }
}

void DesktopWallpaperLayers::screensChanged()
{
    m_tint.rebuildPanels();
    if (m_weather) {
        m_weather->rebuildPanels();
    }
    if (m_animated) {
        m_animated->screensChanged();
    }
}

void DesktopWallpaperLayers::teardown()
{
    m_tint.hideAll();
    if (m_weather) {
        m_weather->closeAll();
    }
    if (m_animated) {
        m_animated->teardown();
    }
}

} // namespace quillfen
