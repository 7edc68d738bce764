#pragma once

#include "Quillfen/Synth/SynthMIDIMessage.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace quillfen {

// What one message of the controller asks of the decks. Controller deck 0 drives Track 1, deck 1
// Track 2.
struct DJControllerAction {
    enum class Kind { play, cue, touch, jog, volume, tempo, crossfader, reset };
    Kind kind = Kind::reset;
    int deck = 0;
    bool touched = false; // touch
    int ticks = 0; // jog
    double value = 0; // volume 0...1, tempo (a rate), crossfader 0...1

    static DJControllerAction play(int deck) { return {Kind::play, deck, false, 0, 0}; }
    static DJControllerAction cue(int deck) { return {Kind::cue, deck, false, 0, 0}; }
    static DJControllerAction touch(int deck, bool touched) { return {Kind::touch, deck, touched, 0, 0}; }
    static DJControllerAction jog(int deck, int ticks) { return {Kind::jog, deck, false, ticks, 0}; }
    static DJControllerAction volume(int deck, double value) { return {Kind::volume, deck, false, 0, value}; }
    static DJControllerAction tempo(int deck, double rate) { return {Kind::tempo, deck, false, 0, rate}; }
    static DJControllerAction crossfader(double value) { return {Kind::crossfader, 0, false, 0, value}; }
    static DJControllerAction reset() { return {}; }

    // The one action that stands for this queued action followed by `next`: jog ticks of one wheel
    // add up, and a fader keeps only its newest value. Nothing when both must stay.
    std::optional<DJControllerAction> coalesced(const DJControllerAction& next) const;

    bool operator==(const DJControllerAction&) const = default;
};

// The VCI-300's MIDI 1.0 messages on channel 1 as actions, with the memory of values sent in two
// parts (the tempo faders' and jog wheels' most significant bits) and of the held buttons.
struct DJVCI300Mapping {
    std::array<std::optional<std::uint8_t>, 2> pitchHigh;
    std::array<std::optional<std::uint8_t>, 2> jogHigh;
    std::array<std::optional<int>, 2> jogPositions;
    std::uint8_t pressed = 0;

    std::optional<DJControllerAction> decode(const SynthMIDIMessage& message);
    std::optional<DJControllerAction> decodeNote(std::uint8_t note, bool isPress);
    void clear() { *this = DJVCI300Mapping{}; }
};

// The queue between the MIDI thread and the main thread: messages are decoded and queued under its
// lock (at most 128 actions; beyond that the queue becomes one `reset`), and the main thread takes
// them all at once.
class DJMIDIInbox {
public:
    static constexpr std::size_t capacity = 128;

    DJMIDIInbox();
    // Decodes and queues one message; true when the caller must schedule a drain (none is pending).
    bool enqueue(const SynthMIDIMessage& message);
    // Takes every queued action and clears the pending drain.
    std::vector<DJControllerAction> drain();
    // Forgets the decoder's memory and the queued actions.
    void reset();
    // Ignores all later input and drops what is queued.
    void deactivate();

private:
    std::mutex m_lock;
    DJVCI300Mapping m_mapping;
    std::vector<DJControllerAction> m_actions;
    bool m_scheduled = false;
    bool m_active = true;
};

} // namespace quillfen
