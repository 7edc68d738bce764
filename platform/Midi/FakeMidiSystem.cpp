/*
 * Plays a MIDI system for tests: it records what its clients do and calls their handlers directly
 * on the test's thread. A client enters itself in `clients` when built and leaves on stop or
 * destruction, so a stopped one gets no further announcements or packets. Clients keep a reference
 * to the system, which must outlive them.
 */
#include "platform/Midi/FakeMidiSystem.h"

#include <algorithm>

namespace quillfen {

struct FakeMidiSystem::Client final : MidiClient {
    Client(FakeMidiSystem& owner, MidiClientHandlers h)
        : system(owner)
        , handlers(std::move(h))
    {
        system.clients.push_back(this);
    }
    ~Client() override
    {
        system.teardown.push_back(stopped ? "destroyed after stop" : "destroyed running");
        // Finds nothing when `stop` has already removed the client.
        std::erase(system.clients, this);
        system.connected.clear();
    }
    void stop() override
    {
        if (stopped)
            return;
        // The receive thread's last event, handled while the stop waits for it.
        if (system.announcesWhileStopping && handlers.setupChanged)
            handlers.setupChanged();
        stopped = true;
        std::erase(system.clients, this);
        system.teardown.push_back("stopped");
    }
    bool createInputPort(const std::string& name) override
    {
        system.portNames.push_back(name);
        return !system.failsPortCreation;
    }
    std::vector<MidiSource> sources() override { return system.sources; }
    bool connect(std::uint32_t source) override
    {
        // Counted before the failure test, so refused attempts are included.
        system.connectCalls += 1;
        if (system.failingConnections.count(source) != 0)
            return false;
        system.connected.insert(source);
        return true;
    }
    void disconnect(std::uint32_t source) override { system.connected.erase(source); }

    FakeMidiSystem& system;
    MidiClientHandlers handlers;
    bool stopped = false;
};

std::unique_ptr<MidiClient> FakeMidiSystem::createClient(const std::string& name, MidiClientHandlers handlers)
{
    // The name is recorded even when the creation is set to fail.
    clientNames.push_back(name);
    if (failsClientCreation)
        return nullptr;
    return std::make_unique<Client>(*this, std::move(handlers));
}

void FakeMidiSystem::announceSetupChange()
{
    // Goes through a copy, because a handler may create or stop a client and so change `clients`
    // during the loop.
    for (Client* client : std::vector<Client*>(clients)) {
        if (client->handlers.setupChanged)
            client->handlers.setupChanged();
    }
}

void FakeMidiSystem::send(const std::vector<std::vector<std::uint32_t>>& packets)
{
    for (Client* client : std::vector<Client*>(clients)) {
        // Each packet arrives in a `receive` call of its own, in the order given.
        for (const auto& packet : packets) {
            if (client->handlers.receive)
                client->handlers.receive(packet.data(), packet.size());
        }
    }
}

} // namespace quillfen
