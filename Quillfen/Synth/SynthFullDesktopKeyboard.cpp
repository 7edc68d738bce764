/*
 * Forwards the keyboard's octave, note and instrument calls to the synthesizer that a stored
 * function supplies. The function is asked again on every call that needs the synthesizer, so no
 * pointer is kept and this object can exist before the synthesizer does. Without one, queries give
 * fallback values and commands do nothing.
 */
#include "Quillfen/Synth/SynthFullDesktopKeyboard.h"

#include "Quillfen/Synth/SynthesizerService.h"

#include <algorithm>

namespace quillfen {

SynthFullDesktopKeyboard::SynthFullDesktopKeyboard(std::function<SynthesizerService*()> service)
    : m_service(std::move(service))
{
}

bool SynthFullDesktopKeyboard::isAvailable() const
{
    // Calling an empty std::function would throw, so that is tested first.
    return m_service && m_service() != nullptr;
}

int SynthFullDesktopKeyboard::keyboardOctave() const
{
    const SynthesizerService* service = isAvailable() ? m_service() : nullptr;
    return service ? service->keyboardOctave.peek() : 4;
}

void SynthFullDesktopKeyboard::changeKeyboardOctave(int step)
{
    if (SynthesizerService* service = isAvailable() ? m_service() : nullptr) {
        service->changeKeyboardOctave(step);
    }
}

bool SynthFullDesktopKeyboard::isDrumKitSelected() const
{
    const SynthesizerService* service = isAvailable() ? m_service() : nullptr;
    return service && service->isDrumKitSelected();
}

void SynthFullDesktopKeyboard::pressNote(int note, int velocity)
{
    if (SynthesizerService* service = isAvailable() ? m_service() : nullptr) {
        // Clamping has to come before the narrowing cast, which would otherwise wrap 300 to 44 and
        // -1 to 255.
        service->pressNote(note, static_cast<std::uint8_t>(std::clamp(velocity, 0, 127)));
    }
}

void SynthFullDesktopKeyboard::releaseNote(int note)
{
    if (SynthesizerService* service = isAvailable() ? m_service() : nullptr) {
        service->releaseNote(note);
    }
}

void SynthFullDesktopKeyboard::allNotesOff()
{
    if (SynthesizerService* service = isAvailable() ? m_service() : nullptr) {
        service->stopAllNotes();
    }
}

std::vector<std::pair<std::string, std::string>> SynthFullDesktopKeyboard::instruments() const
{
    // Filled even without a synthesizer. The first string of each pair is the identifier that
    // setInstrument accepts, the second the name to show.
    std::vector<std::pair<std::string, std::string>> list;
    for (const SynthInstrument instrument : allSynthInstruments()) {
        list.emplace_back(std::string(rawValue(instrument)), std::string(displayName(instrument)));
    }
    return list;
}

std::string SynthFullDesktopKeyboard::instrument() const
{
    const SynthesizerService* service = isAvailable() ? m_service() : nullptr;
    return service ? std::string(rawValue(service->instrument.peek())) : std::string();
}

void SynthFullDesktopKeyboard::setInstrument(const std::string& identifier)
{
    SynthesizerService* service = isAvailable() ? m_service() : nullptr;
    if (!service) {
        return;
    }
    // An unknown identifier leaves the current instrument selected.
    if (const auto instrument = synthInstrumentFromRawValue(identifier)) {
        service->instrument.set(*instrument);
    }
}

} // namespace quillfen
