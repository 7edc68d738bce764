#pragma once

#include "Quillfen/Synth/SynthMIDIMessage.h"
#include "platform/Midi/MidiSystem.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quillfen {

// Whether a MIDI source's name is a VCI-300 controller's: lower-cased and reduced to letters and
// digits, it contains "vci300".
bool isVCI300SourceName(const std::string& name);

// One MIDI input of a module: one client and one input port of the system's MIDI service, connected
// to every source the owner's filter accepts and kept in step with the system's setup. Incoming
// words become `SynthMIDIMessage`s handed to `receive` on the MIDI thread; the connected sources'
// names go to `sourcesChanged` (sorted), from either thread. Input ends when the instance is dropped.
class ModuleMIDIInput {
public:
    using Receive = std::function<void(const SynthMIDIMessage&)>;
    using SourcesChanged = std::function<void(const std::vector<std::string>&)>;
    using AcceptsSource = std::function<bool(const std::string&)>;

    ModuleMIDIInput(std::shared_ptr<MidiSystem> system, std::string clientName, AcceptsSource acceptsSource,
        bool firstSourceOnly, Receive receive, SourcesChanged sourcesChanged);
    ~ModuleMIDIInput();
    ModuleMIDIInput(const ModuleMIDIInput&) = delete;
    ModuleMIDIInput& operator=(const ModuleMIDIInput&) = delete;

    void start();
    void refreshSources();
    // One packet of words; every MIDI 1.0 channel voice word becomes at most one message.
    void deliver(const std::uint32_t* words, std::size_t count) const;
    // The parser alone: calls `handler` for each message of the packet, in order, without copying.
    template <typename Handler> static void parse(const std::uint32_t* words, std::size_t count, Handler&& handler);

    bool isWorking() const { return m_client != nullptr && m_portReady; }

private:
    std::shared_ptr<MidiSystem> m_system;
    std::set<std::uint32_t> m_connectedSources;
    std::mutex m_lock;
    Receive m_receive;
    SourcesChanged m_sourcesChanged;
    AcceptsSource m_acceptsSource;
    bool m_firstSourceOnly;
    std::string m_clientName;
    bool m_portReady = false;
    // Declared last: destroyed first, so its thread has ended before anything it calls is gone.
    std::unique_ptr<MidiClient> m_client;
};

template <typename Handler>
void ModuleMIDIInput::parse(const std::uint32_t* words, std::size_t count, Handler&& handler)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = words[i];
        if ((word >> 28) != 2)
            continue;
        const auto status = static_cast<std::uint8_t>((word >> 20) & 0xF);
        const auto channel = static_cast<std::uint8_t>((word >> 16) & 0xF);
        const auto data1 = static_cast<std::uint8_t>((word >> 8) & 0x7F);
        const auto data2 = static_cast<std::uint8_t>(word & 0x7F);
        switch (status) {
        case 0x8:
            handler(SynthMIDIMessage::noteOff(channel, data1, data2));
            break;
        case 0x9:
            handler(data2 > 0 ? SynthMIDIMessage::noteOn(channel, data1, data2)
                              : SynthMIDIMessage::noteOff(channel, data1, 0));
            break;
        case 0xB:
            handler(SynthMIDIMessage::controlChange(channel, data1, data2));
            break;
        case 0xD:
            handler(SynthMIDIMessage::channelPressure(channel, data1));
            break;
        case 0xE:
            handler(SynthMIDIMessage::pitchBend(channel, data2 * 128 + data1 - 8192));
            break;
        default:
            break;
        }
    }
}

} // namespace quillfen
