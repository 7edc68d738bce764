#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quillfen {

// The system's shutdown or reboot as the login manager announces it: PrepareForShutdown(true) of
// org.freedesktop.login1.Manager on the system bus. While the watch runs it holds a delay lock on the
// shutdown, so that the login manager waits (up to its InhibitDelayMaxSec) for the program to end and
// keep its work before it goes on; the lock is given back when the watch is destroyed. Connecting
// happens in `start()`, and its calls wait for their answers on the event loop. Main thread only.
class LogindShutdownWatch {
public:
    struct Options {
        // The bus's address; empty: the process's system bus (DBUS_SYSTEM_BUS_ADDRESS, else the
        // system's own).
        std::string systemBusAddress;
        // The application's name that the lock shows to the login manager and to the user.
        std::string applicationName = "Zentrova";
    };

    // `shutdownStarting` runs on the event loop once, at the first announcement of a shutdown.
    explicit LogindShutdownWatch(std::function<void()> shutdownStarting);
    LogindShutdownWatch(std::function<void()> shutdownStarting, Options options);
    ~LogindShutdownWatch();
    LogindShutdownWatch(const LogindShutdownWatch&) = delete;
    LogindShutdownWatch& operator=(const LogindShutdownWatch&) = delete;

    // Begins watching. Only the first call does anything.
    void start();

    // Whether the login manager gave the delay lock (known once its answer came).
    bool holdsDelayLock() const;
    // Whether a call made by `start()` still waits for its answer.
    bool isSettingUp() const;

private:
    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace quillfen
