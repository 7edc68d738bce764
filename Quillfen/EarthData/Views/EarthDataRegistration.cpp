/*
 * Connects the flight, earthquake and tide features to the dashboard and to the assistant. Cards
 * are registered as factories that build a widget when called, each with a client of its own,
 * while the assistant's commands keep clients made at registration.
 */
#include "Quillfen/EarthData/Views/EarthDataRegistration.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/EarthData/Views/DesktopEarthquakeModule.h"
#include "Quillfen/EarthData/Views/DesktopFlightTrackerModule.h"
#include "Quillfen/EarthData/Views/EarthquakesAIControl.h"
#include "Quillfen/EarthData/Views/FlightTrackerAIControl.h"

namespace quillfen {

namespace {

// Shared by the card and the commands, so both use the same configured addresses and Japan check.
// Each call makes a new transport.
RegionalEarthquakeClient earthquakeClient(AppModel& model, const EarthDataCardServices& services)
{
    return RegionalEarthquakeClient(std::make_shared<NetworkHttpTransport>(),
        RegionalEarthquakeClient::configuredAddresses(&model.defaults()), services.inJapanForecastDomain);
}

} // namespace

void registerEarthDataCards(EarthDataCardServices services)
{
    registerDesktopModuleContent(
        DesktopModule::flightTracker, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopFlightTrackerModule(context.model, context.palette, context.fontScale, parent);
        });
    registerDesktopModuleContent(DesktopModule::earthquakes,
        [services](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // The click handler keeps its own copy of the function, so it does not depend on the
            // factory's captured services.
            const auto open = services.openWindow;
            return new DesktopEarthquakeModule(
                context.model, earthquakeClient(context.model, services), context.palette, context.fontScale,
                [open] {
                    // Calling an empty std::function throws, so without a window opener the click
                    // does nothing.
                    if (open) {
                        open("earthquake-map");
                    }
                },
                parent);
        });
}

void registerEarthDataAIControl(AIAppControlRegistry& registry, AppModel& model, EarthDataCardServices services)
{
    const FlightTrackerClient flights(
        std::make_shared<NetworkHttpTransport>(), FlightTrackerClient::configuredBaseURL(&model.defaults()));
    // The client is captured by value and outlives this function; the model is captured by
    // reference and has to outlive the registered handlers.
    registry.registerModuleCommands(DesktopModule::flightTracker, [&model, flights](const AIModuleCommand& command) {
        return runFlightTrackerCommand(model, flights, command.commandKey, command.arguments);
    });
    const RegionalEarthquakeClient earthquakes = earthquakeClient(model, services);
    registry.registerModuleCommands(DesktopModule::earthquakes, [&model, earthquakes](const AIModuleCommand& command) {
        return runEarthquakesCommand(model, earthquakes, command.commandKey, command.arguments);
    });
    registry.registerScopeText(AIAppDataScope::flightTracker, [&model](const AIAppDataCaptureContext& context) {
        // Flight times use the local zone, whereas the earthquake and tide texts below use the
        // weather place's zone.
        return flightTrackerScopeText(model, context.localTimeZone);
    });
    registry.registerScopeText(AIAppDataScope::earthquakes, [&model](const AIAppDataCaptureContext& context) {
        return earthquakesScopeText(model, context.weatherTimeZone);
    });
    registry.registerScopeText(AIAppDataScope::tides,
        [&model](const AIAppDataCaptureContext& context) { return tidesScopeText(model, context.weatherTimeZone); });
}

} // namespace quillfen
