#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfen {

// What Dera Dovodov needs of the synthesizer to play it from the computer keyboard and its menus.
class FullDesktopSynthesizer {
public:
    virtual ~FullDesktopSynthesizer() = default;

    // False when this build has no synthesizer to play; nothing else is then asked.
    virtual bool isAvailable() const = 0;
    // The computer-keyboard octave as stored (readers clamp it to 1…7).
    virtual int keyboardOctave() const = 0;
    // Moves the octave by the step, kept within 1…7.
    virtual void changeKeyboardOctave(int step) = 0;
    virtual bool isDrumKitSelected() const = 0;
    virtual void pressNote(int note, int velocity) = 0;
    virtual void releaseNote(int note) = 0;
    // Empties the held preview notes and stops every sounding note.
    virtual void allNotesOff() = 0;
    // The instruments in declaration order as (identifier, display name), and the current one.
    virtual std::vector<std::pair<std::string, std::string>> instruments() const = 0;
    virtual std::string instrument() const = 0;
    virtual void setInstrument(const std::string& identifier) = 0;
};

// The synthesizer of a build without one: never available, plays nothing.
class UnavailableFullDesktopSynthesizer final : public FullDesktopSynthesizer {
public:
    bool isAvailable() const override { return false; }
    int keyboardOctave() const override { return 4; }
    void changeKeyboardOctave(int) override { }
    bool isDrumKitSelected() const override { return false; }
    void pressNote(int, int) override { }
    void releaseNote(int) override { }
    void allNotesOff() override { }
    std::vector<std::pair<std::string, std::string>> instruments() const override { return {}; }
    std::string instrument() const override { return {}; }
    void setInstrument(const std::string&) override { }
};

// The semitone offset (0…17) of a lower-case key of the computer-keyboard note map.
std::optional<int> synthComputerKeyboardOffset(std::string_view key);
// The drum-pad notes in pad order.
inline constexpr int synthDrumPadNotes[12] = {36, 38, 42, 46, 45, 50, 39, 37, 49, 51, 54, 56};

// One key event as the Dera Dovodov keyboard sees it.
struct FullDesktopKeyEvent {
    enum class Special { none, upArrow, downArrow };
    std::uint16_t keyCode = 0;
    Special special = Special::none;
    // The characters the key gives without modifiers (any case).
    std::string charactersIgnoringModifiers;
    // Control, Alt or Meta held (Shift does not count).
    bool modifierHeld = false;
    bool isAutoRepeat = false;
};

// Plays the synthesizer from the computer keyboard: note keys press and release notes (each key holds
// at most one), the arrows move the octave (unless made without octave keys: the synthesizer's own
// panel changes the octave only with its buttons), other printable keys are swallowed.
class FullDesktopKeyboardPlayer {
public:
    static constexpr int velocity = 104;

    explicit FullDesktopKeyboardPlayer(bool octaveKeys = true)
        : m_octaveKeys(octaveKeys)
    {
    }

    // Whether the event was taken. `editableTextFocused`: a key-down goes to the text, never played.
    bool handle(
        const FullDesktopKeyEvent& event, bool keyDown, bool editableTextFocused, FullDesktopSynthesizer& synth);
    // Releases every held note in the synthesizer and forgets them.
    void releaseAll(FullDesktopSynthesizer* synth);

    const std::map<std::uint16_t, int>& pressedNotes() const { return m_pressed; }

private:
    bool m_octaveKeys = true;
    std::map<std::uint16_t, int> m_pressed;
};

} // namespace quillfen
