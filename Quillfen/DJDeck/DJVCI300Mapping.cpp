/*
 * Translates a controller's MIDI messages into deck actions and queues them for a consumer that
 * drains them in batches. The mapping remembers which buttons are down, the first halves of
 * two-part values and the last wheel positions, so messages must reach it in the order they
 * arrive. The inbox runs it under its own lock, folds each action into the last queued one where
 * possible, and answers true when the caller has to arrange a drain.
 */
#include "Quillfen/DJDeck/DJVCI300Mapping.h"

#include <utility>

namespace quillfen {

namespace {

// The bit of each button in `pressed`, with its deck; nothing for another note.
struct Button {
    std::uint8_t note;
    std::uint8_t bit;
    int deck;
    DJControllerAction::Kind kind;
};

// The bits must differ, because all buttons share the one `pressed` value.
constexpr Button buttons[] = {
    {36, 0x01, 0, DJControllerAction::Kind::cue},
    {37, 0x02, 0, DJControllerAction::Kind::play},
    {55, 0x04, 1, DJControllerAction::Kind::cue},
    {56, 0x08, 1, DJControllerAction::Kind::play},
    {83, 0x10, 0, DJControllerAction::Kind::touch},
    {84, 0x20, 1, DJControllerAction::Kind::touch},
};

} // namespace

// Merges only where nothing is lost: wheel ticks add up (3 and -1 make 2) and a fader's newer
// position replaces the older. Button and touch actions stay separate, as each one counts.
std::optional<DJControllerAction> DJControllerAction::coalesced(const DJControllerAction& next) const
{
    if (kind != next.kind)
        return std::nullopt;
    switch (kind) {
    case Kind::jog:
        if (deck == next.deck)
            return jog(deck, ticks + next.ticks);
        return std::nullopt;
    case Kind::volume:
    case Kind::tempo:
        if (deck == next.deck)
            return next;
        return std::nullopt;
    case Kind::crossfader:
        return next;
    default:
        return std::nullopt;
    }
}

std::optional<DJControllerAction> DJVCI300Mapping::decodeNote(std::uint8_t note, bool isPress)
{
    for (const Button& button : buttons) {
        if (button.note != note)
            continue;
        const bool wasPressed = (pressed & button.bit) != 0;
        // A repeated press or a release without a press changes nothing and yields no action.
        if (wasPressed == isPress)
            return std::nullopt;
        pressed = isPress ? static_cast<std::uint8_t>(pressed | button.bit)
                          : static_cast<std::uint8_t>(pressed & ~button.bit);
        if (button.kind == DJControllerAction::Kind::touch)
            return DJControllerAction::touch(button.deck, isPress);
        // Cue and play act on the press alone, but the release still had to clear the bit above,
        // or the next press would be ignored.
        if (!isPress)
            return std::nullopt;
        return button.kind == DJControllerAction::Kind::cue ? DJControllerAction::cue(button.deck)
                                                            : DJControllerAction::play(button.deck);
    }
    return std::nullopt;
}

std::optional<DJControllerAction> DJVCI300Mapping::decode(const SynthMIDIMessage& message)
{
    if (message.channel != 0)
        return std::nullopt;
    switch (message.kind) {
    case SynthMIDIMessage::Kind::noteOn:
        // In MIDI a note-on with velocity 0 means release.
        return decodeNote(message.data1, message.data2 > 0);
    case SynthMIDIMessage::Kind::noteOff:
        return decodeNote(message.data1, false);
    case SynthMIDIMessage::Kind::controlChange:
        break;
    default:
        return std::nullopt;
    }
    const std::uint8_t value = message.data2;
    const auto fader = static_cast<double>(value) / 127;
    switch (message.data1) {
    case 12:
        return DJControllerAction::volume(0, fader);
    case 18:
        return DJControllerAction::volume(1, fader);
    case 24:
        return DJControllerAction::crossfader(fader);
    case 13:
    case 19:
        pitchHigh[message.data1 == 13 ? 0 : 1] = value;
        return std::nullopt;
    case 28:
    case 29:
        jogHigh[message.data1 == 28 ? 0 : 1] = value;
        return std::nullopt;
    case 45:
    case 51: {
        const int deck = message.data1 == 45 ? 0 : 1;
        // Taking the high half out means each one is used once; a low half arriving alone is
        // dropped rather than paired with an old value.
        const std::optional<std::uint8_t> high = std::exchange(pitchHigh[deck], std::nullopt);
        if (!high)
            return std::nullopt;
        // Nine bits, 0 to 511, with 256 as the centre. The two divisors make both ends exact: 0
        // gives rate 0.92, 256 gives 1 and 511 gives 1.08.
        const int p = *high * 4 + (value >> 5);
        const double n = p > 256 ? (p - 256) / 255.0 : (p - 256) / 256.0;
        return DJControllerAction::tempo(deck, 1 + 0.08 * n);
    }
    case 60:
    case 61: {
        const int deck = message.data1 == 60 ? 0 : 1;
        const std::optional<std::uint8_t> high = std::exchange(jogHigh[deck], std::nullopt);
        if (!high)
            return std::nullopt;
        const int position = *high * 128 + value;
        const std::optional<int> previous = std::exchange(jogPositions[deck], position);
        // The first position only sets the reference for later movement.
        if (!previous)
            return std::nullopt;
        int delta = position - *previous;
        // The position wraps at 16,384, so the shorter way round is taken: from 16,380 to 4 is
        // -16,376, which becomes 8.
        if (delta >= 8192)
            delta -= 16384;
        if (delta < -8192)
            delta += 16384;
        if (delta == 0)
            return std::nullopt;
        return DJControllerAction::jog(deck, delta);
    }
    default:
        return std::nullopt;
    }
}

DJMIDIInbox::DJMIDIInbox()
{
    // The queue never grows past `capacity`, so adding to it needs no further allocation; `drain`
    // copies the actions out, which leaves this storage in place.
    m_actions.reserve(capacity + 1);
}

bool DJMIDIInbox::enqueue(const SynthMIDIMessage& message)
{
    std::lock_guard guard(m_lock);
    if (!m_active)
        return false;
    const std::optional<DJControllerAction> action = m_mapping.decode(message);
    if (!action)
        return false;
    std::optional<DJControllerAction> merged;
    // Only the newest entry may absorb an action, which keeps the order of different actions.
    if (!m_actions.empty())
        merged = m_actions.back().coalesced(*action);
    if (merged) {
        m_actions.back() = *merged;
    } else if (m_actions.size() >= capacity) {
        // A full queue is dropped whole, the new action included, and one reset stands in its
        // place. The mapping forgets its half-received values and pressed buttons as well.
        m_actions.clear();
        m_actions.push_back(DJControllerAction::reset());
        m_mapping.clear();
    } else {
        m_actions.push_back(*action);
    }
    if (m_scheduled)
        return false;
    // Further calls answer false until `drain` clears this, so one drain serves a whole burst.
    m_scheduled = true;
    return true;
}

std::vector<DJControllerAction> DJMIDIInbox::drain()
{
    std::lock_guard guard(m_lock);
    std::vector<DJControllerAction> taken(m_actions.begin(), m_actions.end());
    m_actions.clear();
    m_scheduled = false;
    return taken;
}

void DJMIDIInbox::reset()
{
    std::lock_guard guard(m_lock);
    m_mapping.clear();
    // `m_scheduled` stays as it is: a drain already asked for also takes what is queued after the
    // reset.
    m_actions.clear();
}

void DJMIDIInbox::deactivate()
{
    std::lock_guard guard(m_lock);
    // From here on `enqueue` refuses messages before they reach the mapping.
    m_active = false;
    m_actions.clear();
}

} // namespace quillfen
