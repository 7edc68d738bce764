#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace quillfen {

class ExclusiveFileLock;
class InstanceBusService;

// One running program per user: every instance shares the machine's power settings, so a second one
// quitting would restore closed-lid sleep under the first one's session. The first instance owns the
// name "com.quillfen.Halvane" on the session bus (where there is one) and holds the lock
// "instance.lock" with the socket "instance.socket" beside it in the user's run-time folder. A later
// start asks it, over the socket (or the bus, when the socket does not answer or there is no lock), to
// bring its window forward, and ends. The profile (the settings folder) is the instance's too: the instance
// holds its "instance.lock" there, and a start that finds it held by a program it could not reach (of
// another session, another bus or none, or without a run-time folder) says so and ends.
class SingleInstance {
public:
    static constexpr const char* serviceName = "com.quillfen.Halvane";
    static constexpr const char* objectPath = "/com/quillfen/Halvane";
    static constexpr const char* interfaceName = "com.quillfen.Halvane.Instance";

    struct Claim {
        std::unique_ptr<SingleInstance> instance; // this process is the instance
        int exitStatus = 0; // otherwise: end with this (0 once the running instance was asked)
    };

    // Claims the instance for this process (the application object must exist), or asks the running
    // instance to show its window. When that instance does not answer, says so on standard error.
    static Claim claim();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The window that a later start brings forward (shown, restored and activated).
    void bringForwardOnRequest(QWidget& window);

private:
    SingleInstance();
    void activate();
    // Asks for the name on the session bus, on the bus service's own connection and thread.
    void publishOnBus();
    // Takes the profile's lock beside the settings; false (after saying so on standard error) when a
    // program of another session holds it.
    bool claimProfile();

    class LocalServer;
    std::unique_ptr<InstanceBusService> m_busService;
    std::unique_ptr<LocalServer> m_localServer;
    std::unique_ptr<QObject> m_busPublication; // ends a bound still to set with the instance
    std::unique_ptr<ExclusiveFileLock> m_profileLock;
    QPointer<QWidget> m_window;
};

} // namespace quillfen
