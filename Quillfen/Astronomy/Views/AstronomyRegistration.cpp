/*
 * Connects the Moon module to the dashboard, the full desktop and the AI control. Each function
 * stores callbacks with a registry; widgets, command results and scope text are produced when a
 * callback is invoked, from the model as it is then.
 */
#include "Quillfen/Astronomy/Views/AstronomyRegistration.h"

#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Astronomy/MoonCommands.h"
#include "Quillfen/Astronomy/Views/FullDesktopMoonView.h"
#include "Quillfen/Astronomy/Views/MoonDashboardCard.h"
#include "Quillfen/Astronomy/Views/MoonExpandedWorkspaceView.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Dashboard/Views/FullDesktopModuleContent.h"

namespace quillfen {

namespace {

// The command has already run when this is called; the coroutine just wraps its result in the task
// type the callback returns.
QCoro::Task<AIModuleCommandResult> finished(AIModuleCommandResult result)
{
    co_return result;
}

} // namespace

void registerAstronomyCards()
{
    registerDesktopModuleContent(
        DesktopModule::moon, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            // One registration serves both sizes, and the context decides for each widget.
            if (context.expanded) {
                return new MoonExpandedWorkspaceView(context.model, context.fontScale, parent);
            }
            return new MoonDashboardCard(context.model, context.fontScale, parent);
        });
    // Dera Dovodov shows the orbital atlas over the whole screen.
    FullDesktopModuleContent fullDesktop;
    // The page works on the model's own astronomy workspace, the same one the commands use.
    fullDesktop.makePage = [](AppModel& model, QWidget* parent) -> QWidget* {
        return new FullDesktopMoonView(model, model.astronomyWorkspace(), parent);
    };
    registerFullDesktopModuleContent(DesktopModule::moon, std::move(fullDesktop));
}

// Both callbacks hold the model by reference, so it must outlive their use by the registry.
void registerAstronomyAIControl(AIAppControlRegistry& registry, AppModel& model)
{
    registry.registerModuleCommands(DesktopModule::moon, [&model](const AIModuleCommand& command) {
        const MoonCommandContext context{
            model.astronomyWorkspace(), model.now.peek(), model.weatherTimeZoneIdentifier.peek()};
        return finished(runMoonCommand(command.commandKey, command.arguments, context));
    });
    registry.registerScopeText(AIAppDataScope::moon, [&model](const AIAppDataCaptureContext& context) {
        // The instant and time zone come from the capture context, the place from the model.
        const MoonScopeInput input{model.weatherLocationName.peek(), model.weatherLatitude.peek(),
            model.weatherLongitude.peek(), context.capturedAt};
        return moonScopeText(input, model.astronomyWorkspace(), context.weatherTimeZone);
    });
}

} // namespace quillfen
