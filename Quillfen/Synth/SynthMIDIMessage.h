#pragma once

#include <cstdint>

namespace quillfen {

// One MIDI channel message as the synthesizer and the DJ deck use it. Pitch bend is signed and
// centred on 0 (-8192...8191).
struct SynthMIDIMessage {
    enum class Kind : std::uint8_t { noteOn, noteOff, controlChange, pitchBend, channelPressure };
    Kind kind = Kind::noteOn;
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0; // note or controller
    std::uint8_t data2 = 0; // velocity or value
    int value = 0; // pitch bend and channel pressure

    static SynthMIDIMessage noteOn(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
    {
        return {Kind::noteOn, channel, note, velocity, 0};
    }
    static SynthMIDIMessage noteOff(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
    {
        return {Kind::noteOff, channel, note, velocity, 0};
    }
    static SynthMIDIMessage controlChange(std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
    {
        return {Kind::controlChange, channel, controller, value, 0};
    }
    static SynthMIDIMessage pitchBend(std::uint8_t channel, int value)
    {
        return {Kind::pitchBend, channel, 0, 0, value};
    }
    static SynthMIDIMessage channelPressure(std::uint8_t channel, std::uint8_t value)
    {
        return {Kind::channelPressure, channel, 0, 0, value};
    }

    bool operator==(const SynthMIDIMessage&) const = default;
};

} // namespace quillfen
