#pragma once

#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace quillfen {

// The instance's name on the session bus and its one object, on a bus connection and a thread of their
// own. Any local program may call the object, with calls of any size and as often as it likes: they are
// read, answered or refused, and let go on that thread, as they come, before any of their arguments is
// copied, so none of them waits for the main thread, whatever it is doing. An argument-less Activate is
// answered and asks the main thread to bring the window forward (one request waits there at most,
// however many calls come); everything else is refused.
class InstanceBusService {
public:
    enum class Claim { owned, ownedByAnother, noBus };

    // Connects to the session bus on its thread and asks for `name`, exporting `path` with `interface`;
    // `activate` runs on the main thread for each Activate that comes while none waits there.
    InstanceBusService(const char* name, const char* path, const char* interface, std::function<void()> activate);
    // Ends the connection (the bus gives the name back) and the thread, without waiting on the bus.
    ~InstanceBusService();
    InstanceBusService(const InstanceBusService&) = delete;
    InstanceBusService& operator=(const InstanceBusService&) = delete;

    // Waits for the bus's answer to the request for the name.
    Claim claim();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::shared_future<Claim> m_claim;
    std::thread m_thread;
};

} // namespace quillfen
