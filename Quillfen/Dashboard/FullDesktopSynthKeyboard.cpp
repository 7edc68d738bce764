/*
 * Turns computer-keyboard events into synthesizer notes. handle tries the octave arrows, then the
 * note keys, and last decides whether a printable key is swallowed. m_pressed keeps the note sent
 * for each held key code, so a release ends that same note even if the octave or drum kit has
 * changed since. releaseAll empties the same map.
 */
#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"

#include <algorithm>
#include <array>

namespace quillfen {

std::optional<int> synthComputerKeyboardOffset(std::string_view key)
{
    // The index is the semitone: "z" is 0, "m" 11, "," 12 and "'" 17.
    static constexpr std::array<std::string_view, 18> keys
        = {"z", "s", "x", "d", "c", "v", "g", "b", "h", "n", "j", "m", ",", "l", ".", ";", "/", "'"};
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - keys.begin());
}

namespace {

std::string lowerCased(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

bool FullDesktopKeyboardPlayer::handle(
    const FullDesktopKeyEvent& event, bool keyDown, bool editableTextFocused, FullDesktopSynthesizer& synth)
{
    if (!synth.isAvailable()) {
        return false;
    }
    // Only key-downs stop here; a release must pass so that a note held since before the focus
    // change still ends.
    if (keyDown && editableTextFocused) {
        return false;
    }
    if (m_octaveKeys && event.special != FullDesktopKeyEvent::Special::none && !event.modifierHeld) {
        if (keyDown && !event.isAutoRepeat) {
            synth.changeKeyboardOctave(event.special == FullDesktopKeyEvent::Special::upArrow ? 1 : -1);
        }
        return true;
    }
    const std::string characters = lowerCased(event.charactersIgnoringModifiers);
    if (keyDown && !event.modifierHeld) {
        if (const auto offset = synthComputerKeyboardOffset(characters)) {
            // A held key is taken again without a second pressNote.
            if (m_pressed.contains(event.keyCode)) {
                return true;
            }
            const int octave = std::clamp(synth.keyboardOctave(), 1, 7);
            // Octave 4 gives base 60, so "z" plays 60 and "'" plays 77.
            const int base = 12 * (octave + 1);
            int note = base + *offset;
            if (synth.isDrumKitSelected()) {
                // Offsets wrap after twelve pads: "," has offset 12 and plays pad 0, note 36, just
                // as "z" does.
                note = synthDrumPadNotes[((note - base) % 12 + 12) % 12];
            }
            m_pressed[event.keyCode] = note;
            synth.pressNote(note, velocity);
            return true;
        }
    }
    if (!keyDown) {
        if (const auto held = m_pressed.find(event.keyCode); held != m_pressed.end()) {
            // The X server repeats a held key as a release and a press: the note stays held until the
            // key is really let go.
            if (event.isAutoRepeat) {
                return true;
            }
            const int note = held->second;
            m_pressed.erase(held);
            synth.releaseNote(note);
            return true;
        }
    }
    // Visible ASCII only: the space, 32, is not taken.
    const auto& text = event.charactersIgnoringModifiers;
    return !event.modifierHeld && text.size() == 1 && text[0] >= 33 && text[0] <= 126;
}

void FullDesktopKeyboardPlayer::releaseAll(FullDesktopSynthesizer* synth)
{
    if (synth != nullptr) {
        for (const auto& [key, note] : m_pressed) {
            synth->releaseNote(note);
        }
    }
    m_pressed.clear();
}

} // namespace quillfen
