#include "Quillfen/Planner/Views/PlannerRegistration.h"

#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/Dashboard/Views/DesktopModuleContent.h"
#include "Quillfen/Foundation/SettingsFolders.h"
#include "Quillfen/Planner/ReminderNotificationService.h"
#include "Quillfen/Planner/Views/DesktopCalendarModule.h"
#include "Quillfen/Planner/Views/DesktopNoteContent.h"
#include "Quillfen/Planner/Views/DesktopTodoListModule.h"
#include "Quillfen/Planner/Views/PlannerAIControl.h"
#include "platform/Calendar/EvolutionCalendarStore.h"
#include "platform/Notifications/FreedesktopNotifications.h"

namespace quillfen {

void registerPlannerCards()
{
    registerDesktopModuleContent(
        DesktopModule::calendar,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopCalendarModule(context.model, context.palette, context.fontScale, parent);
        },
        // The month's header heads the card; it has no title row.
        DesktopModuleCardHeading{std::nullopt, true});
    registerDesktopModuleContent(
        DesktopModule::notepad,
        [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopNoteContent(context.model, context.palette, context.fontScale, 15, parent);
        },
        // Its "NOTE" row with the edit button heads the card, as the card's height counts it.
        DesktopModuleCardHeading{std::nullopt, true});
    registerDesktopModuleContent(
        DesktopModule::todoList, [](const DesktopModuleContentContext& context, QWidget* parent) -> QWidget* {
            return new DesktopTodoListModule(context.model, context.palette, context.fontScale, parent);
        });
    // The note and the to-do list hold what the user types: a new palette or text size restyles them.
    registerDesktopModuleContentRestylerOf<DesktopNoteContent>(DesktopModule::notepad);
    registerDesktopModuleContentRestylerOf<DesktopTodoListModule>(DesktopModule::todoList);
}

void registerPlannerAIControlWith(AIAppControlRegistry& registry, AppModel& model)
{
    registerPlannerAIControl(registry, model);
}

std::shared_ptr<CalendarStore> makeSystemCalendarStore()
{
    return std::make_shared<EvolutionCalendarStore>();
}

std::shared_ptr<ReminderNotificationScheduling> makeSystemReminderNotifications()
{
    auto service = std::make_shared<ReminderNotificationService>(std::make_shared<SystemClock>(),
        std::make_shared<FreedesktopNotifications>(),
        ReminderNotificationService::defaultStorePath(applicationDataFolder()));
    service->start();
    return service;
}

} // namespace quillfen
