#include "Quillfen/EarthData/Views/EarthDataRegistration.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/EarthData/Views/DesktopFlightTrackerModule.h"
#include "Quillfen/EarthData/Views/FlightTrackerAIControl.h"

namespace quillfen {

void registerEarthDataCards()
{
    registerDesktopModuleContent(
        DesktopModule::flightTracker, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopFlightTrackerModule(context.model, context.palette, context.fontScale, parent);
        });
}

void registerEarthDataAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    const FlightTrackerClient client(
        std::make_shared<NetworkHttpTransport>(), FlightTrackerClient::configuredBaseURL(&model.defaults()));
    registry.registerModuleCommands(DesktopModule::flightTracker, [&model, client](const AIModuleCommand& command) {
        return runFlightTrackerCommand(model, client, command.commandKey, command.arguments);
    });
}

} // namespace quillfen
