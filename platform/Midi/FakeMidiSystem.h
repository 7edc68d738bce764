#pragma once

#include "platform/Midi/MidiSystem.h"

#include <set>

namespace quillfen {

// A MIDI service for tests: scripted sources and failures, a log of connections, and packets of
// words sent to a client as its system would.
class FakeMidiSystem final : public MidiSystem {
public:
    std::unique_ptr<MidiClient> createClient(const std::string& name, MidiClientHandlers handlers) override;

    bool failsClientCreation = false;
    bool failsPortCreation = false;
    std::vector<MidiSource> sources;
    std::set<std::uint32_t> failingConnections;
    std::set<std::uint32_t> connected;
    int connectCalls = 0;
    std::vector<std::string> clientNames;
    std::vector<std::string> portNames;
    // A stopping client runs its setup handler once more, as a receive thread ending does.
    bool announcesWhileStopping = false;
    // Each client's "stopped", then "destroyed after stop" (or "destroyed running" when it was never
    // stopped), in order.
    std::vector<std::string> teardown;

    // Runs every live (not stopped) client's setup handler.
    void announceSetupChange();
    // Delivers packets to every live client.
    void send(const std::vector<std::vector<std::uint32_t>>& packets);

    struct Client;
    std::vector<Client*> clients;
};

} // namespace quillfen
