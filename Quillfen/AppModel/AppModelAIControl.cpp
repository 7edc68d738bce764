/*
 * Lets the assistant's router read and change the application model through one narrow interface.
 * Queries and changes are forwarded to the model, which holds the state; the only state kept here
 * is a count of running calls.
 */
#include "Quillfen/AppModel/AppModelAIControl.h"

#include "Quillfen/AppModel/AppModel.h"

namespace quillfen {

// Members are initialized in declaration order, so m_registry must stay declared above m_router,
// which is handed it here.
AppModelAIControl::AppModelAIControl(AppModel& model)
    : m_model(model)
    , m_router(*this, m_registry)
{
}

void AppModelAIControl::reportModuleActivity(bool active)
{
    // Counted before the handler runs, so a handler reading callsInProgress() already sees this
    // change. Two overlapping calls go 0, 1, 2, 1, 0 and the handler hears true, true, false,
    // false; each true needs exactly one false to bring the count back.
    m_callsInProgress += active ? 1 : -1;
    if (m_model.aiModuleActivityHandler) {
        m_model.aiModuleActivityHandler(active);
    }
}

Date AppModelAIControl::now() const
{
    return m_model.clock().now();
}

bool AppModelAIControl::isModuleVisible(DesktopModule module) const
{
    // Only the primary display's layout is consulted, whatever other display contexts show.
    return m_model.desktopLayout(DesktopDisplayContext::primary).visibleModules.count(module) != 0;
}

DesktopSide AppModelAIControl::side(DesktopModule module) const
{
    return m_model.side(module);
}

bool AppModelAIControl::isModuleExpanded(DesktopModule module) const
{
    return m_model.isModuleExpanded(module);
}

std::optional<DesktopModule> AppModelAIControl::fullDesktopModule() const
{
    return m_model.fullDesktopModule.get();
}

void AppModelAIControl::setModule(DesktopModule module, bool visible)
{
    m_model.setModule(module, visible);
}

void AppModelAIControl::expandModule(DesktopModule module)
{
    m_model.expandModule(module);
}

void AppModelAIControl::collapseModule(DesktopModule module)
{
    m_model.collapseModule(module);
}

void AppModelAIControl::showFullDesktopModule(DesktopModule module)
{
    m_model.showFullDesktopModule(module);
}

void AppModelAIControl::exitFullDesktopModule()
{
    m_model.exitFullDesktopModule();
}

void AppModelAIControl::moveModule(DesktopModule module, std::optional<DesktopModule> before, DesktopSide side)
{
    m_model.moveModule(module, before, side);
}

DesktopAnimatedWallpaperConfiguration AppModelAIControl::desktopAnimatedWallpaper() const
{
    return m_model.desktopAnimatedWallpaper.get();
}

void AppModelAIControl::setDesktopAnimatedWallpaper(const DesktopAnimatedWallpaperConfiguration& configuration)
{
    // Replaces the whole configuration; to change one field, start from
    // desktopAnimatedWallpaper().
    m_model.desktopAnimatedWallpaper.set(configuration);
}

std::string AppModelAIControl::weatherTimeZoneIdentifier() const
{
    return m_model.weatherTimeZoneIdentifier.get();
}

AIAppOverviewState AppModelAIControl::overviewState() const
{
    AIAppOverviewState state;
    state.weatherLocationName = m_model.weatherLocationName.get();
    state.weatherLatitude = m_model.weatherLatitude.get();
    state.weatherLongitude = m_model.weatherLongitude.get();
    // Only presence is reported from here on, not the data itself.
    state.hasWeatherForecast = m_model.cachedWeatherForecast() != nullptr;
    state.hasRadarFrame = m_model.cachedRadarFrame.has_value();
    state.hasTideForecast = m_model.cachedTideForecast.has_value();
    state.hasEarthquakeFeed = m_model.cachedEarthquakeFeed.has_value();
    const auto& sample = m_model.latestSample.get();
    // False both without a sample and for a sample lacking a battery reading; the first test
    // guards the dereference.
    state.hasBatteryTemperature = sample && sample->batteryCelsius.has_value();
    state.hasSystemMetrics = m_model.systemMetrics.get().has_value();
    state.hasSession = m_model.session.get().has_value();
    return state;
}

} // namespace quillfen
