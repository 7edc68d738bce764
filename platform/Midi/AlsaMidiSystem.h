#pragma once

#include "platform/Midi/MidiSystem.h"

namespace quillfen {

// MIDI through the ALSA sequencer (/dev/snd/seq): one sequencer client per MidiClient with one
// writable port; sources are the readable, subscribable ports of other clients; the system's
// announce port drives the setup notifications; a thread of the client's own receives the events.
class AlsaMidiSystem final : public MidiSystem {
public:
    std::unique_ptr<MidiClient> createClient(const std::string& name, MidiClientHandlers handlers) override;
};

} // namespace quillfen
