#pragma once

#include <memory>

namespace quillfen {

class AIAppControlRegistry;
class AppModel;
class CalendarStore;
class ReminderNotificationScheduling;

// The calendar, notepad and to-do cards, registered with the dashboard (before it is built).
void registerPlannerCards();
// The assistant's planner commands and texts.
void registerPlannerAIControlWith(AIAppControlRegistry& registry, AppModel& model);

// The machine's planner services: the system calendar (Evolution Data Server) and reminders shown through
// the desktop's notification server, kept in the application's data folder and started (so that those
// that fell due while the program was not running are shown now).
std::shared_ptr<CalendarStore> makeSystemCalendarStore();
std::shared_ptr<ReminderNotificationScheduling> makeSystemReminderNotifications();

} // namespace quillfen
