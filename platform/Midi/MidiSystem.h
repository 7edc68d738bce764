#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

// A MIDI source of the system: its reference and its name for people.
struct MidiSource {
    std::uint32_t id = 0;
    std::string name; // empty when the system gives none
    bool operator==(const MidiSource&) const = default;
};

// What a client hands its owner. Both may run on the system's MIDI thread.
struct MidiClientHandlers {
    // The system's MIDI setup changed (a source came, went or was renamed; a connection changed).
    std::function<void()> setupChanged;
    // One packet of MIDI 1.0 channel messages as Universal MIDI Packet words (type 2, one word per
    // message), in arrival order.
    std::function<void(const std::uint32_t* words, std::size_t count)> receive;
};

// One client of the system's MIDI service with at most one input port.
class MidiClient {
public:
    virtual ~MidiClient() = default;
    // Ends the client's receive thread and waits for it: once it returns no handler runs again, and a
    // handler that was running has returned. The client still answers the calls below. Idempotent.
    virtual void stop() = 0;
    virtual bool createInputPort(const std::string& name) = 0;
    // The readable sources, in the system's order (this client's own ports excluded).
    virtual std::vector<MidiSource> sources() = 0;
    virtual bool connect(std::uint32_t source) = 0;
    virtual void disconnect(std::uint32_t source) = 0;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    // A new client, or nothing when the MIDI service cannot be opened.
    virtual std::unique_ptr<MidiClient> createClient(const std::string& name, MidiClientHandlers handlers) = 0;
};

// The Universal MIDI Packet word of a MIDI 1.0 channel voice message (group 0).
constexpr std::uint32_t midiChannelVoiceWord(
    std::uint8_t status, std::uint8_t channel, std::uint8_t data1, std::uint8_t data2)
{
    return (2U << 28) | (static_cast<std::uint32_t>(status & 0xF) << 20)
        | (static_cast<std::uint32_t>(channel & 0xF) << 16) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8)
        | static_cast<std::uint32_t>(data2 & 0x7F);
}

} // namespace quillfen
