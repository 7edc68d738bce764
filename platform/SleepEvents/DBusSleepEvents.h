#pragma once

#include "platform/SleepEvents/SleepEvents.h"

#include <memory>
#include <string>

namespace quillfen {

// Sleep and wake from the desktop's services over D-Bus:
// - the system: the login manager's PrepareForSleep(bool) on the system bus;
// - the screens: the session's screen saver, ActiveChanged(bool) of org.freedesktop.ScreenSaver (or of
//   GNOME's org.gnome.ScreenSaver) on the session bus;
// - the session: the Active property of the login manager's session object for this process (found by
//   the process id, else by the session id), whose PropertiesChanged tells when it is switched away.
// Signals count only from the current owner of the service's name. Connecting happens in `start()`,
// and every call it makes waits for its answer on the event loop, never blocking it.
class DBusSleepEvents final : public SleepEvents {
public:
    struct Options {
        // The buses' addresses; empty: the process's own system and session buses.
        std::string systemBusAddress;
        std::string sessionBusAddress;
        // The session to watch when the login manager knows none for this process's id; empty:
        // XDG_SESSION_ID, or "auto" (the user's display session) without it.
        std::string sessionID;
    };

    // What is watched, known once the calls made by `start()` are answered.
    struct Watched {
        bool systemSleep = false; // the login manager answered on the system bus
        bool screenSaver = false; // the screen savers' signals are subscribed on the session bus
        bool session = false; // the session's object was found and its Active property read
    };

    explicit DBusSleepEvents(Options options = {});
    ~DBusSleepEvents() override;

    void start() override;

    Watched watched() const;
    // Whether calls made by `start()` still wait for their answers.
    bool isSettingUp() const;

private:
    struct Watcher;
    Options m_options;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace quillfen
