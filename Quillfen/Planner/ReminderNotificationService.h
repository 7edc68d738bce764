#pragma once

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Planner/ReminderNotificationScheduling.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class DesktopNotifications;

// One reminder waiting for its moment.
struct PendingReminder {
    std::string identifier;
    std::string title;
    std::string body;
    Date date;
    friend bool operator==(const PendingReminder&, const PendingReminder&) = default;
};

// Reminders on Linux: the program keeps its own list of pending reminders (a JSON file, written at
// each change) and shows each one through the desktop's notification server when its second comes,
// while the program runs. Reminders that fell due while it was not running are shown after `start()`.
// A reminder leaves the list only once the server has shown it: one that could not be shown (no server,
// or one that does not answer) stays due, and is shown when a server appears on the bus or at the next
// try, a little later. Nothing waits for the server. Scheduling an identifier again replaces its
// reminder (and, once shown, its notification); cancelling removes both. Titles and bodies are shown
// as plain text whose directional controls cannot make them read as another text. Main thread only.
class ReminderNotificationService final : public ReminderNotificationScheduling {
public:
    // `storePath`: the list's file (its folder is made when needed); empty keeps the list in memory.
    ReminderNotificationService(
        std::shared_ptr<Clock> clock, std::shared_ptr<DesktopNotifications> notifications, std::string storePath);
    ~ReminderNotificationService() override;
    ReminderNotificationService(const ReminderNotificationService&) = delete;
    ReminderNotificationService& operator=(const ReminderNotificationService&) = delete;

    // Reads the stored list, starts showing what is due (without waiting for the server) and waits for
    // the rest.
    void start();

    QCoro::Task<Result<void, ReminderFailure>> scheduleReminder(
        std::string identifier, std::string title, std::string body, Date date) override;
    void cancelReminder(const std::string& identifier) override;

    // The waiting reminders, earliest first.
    std::vector<PendingReminder> pending() const;
    // The file of the list.
    static std::string defaultStorePath(const std::string& applicationSupportDirectory);

    // How long reminders that could not be shown wait before they are tried again (unless a server
    // appears first).
    static constexpr std::chrono::seconds retryWait{30};

private:
    // Starts a round of showing what is due, or, while one runs, asks it for another.
    void requestDelivery();
    // Shows the due reminders, earliest first; false when the server did not show one (the rest wait).
    QCoro::Task<bool> deliverDue(CancellationToken token);
    void rearm();
    void save() const;
    void load();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<DesktopNotifications> m_notifications;
    std::string m_storePath;
    std::map<std::string, PendingReminder> m_pending;
    std::map<std::string, std::uint32_t> m_shown; // identifier → the server's id of its notification
    TaskHandle m_timer;
    TaskHandle m_delivery;
    bool m_delivering = false;
    bool m_deliverAgain = false;
    bool m_failing = false; // the last round could not show a reminder
    std::optional<MonotonicTime> m_retryAt;
};

} // namespace quillfen
