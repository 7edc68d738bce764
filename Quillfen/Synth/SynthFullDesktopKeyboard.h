#pragma once

#include "Quillfen/Dashboard/FullDesktopSynthKeyboard.h"

#include <functional>

namespace quillfen {

class SynthesizerService;

// The synthesizer as the Dera Dovodov keyboard plays it: its octave, preview notes and instruments.
// `service` gives the application's synthesizer, or nothing before it exists (then nothing is played).
class SynthFullDesktopKeyboard final : public FullDesktopSynthesizer {
public:
    explicit SynthFullDesktopKeyboard(std::function<SynthesizerService*()> service);

    bool isAvailable() const override;
    int keyboardOctave() const override;
    void changeKeyboardOctave(int step) override;
    bool isDrumKitSelected() const override;
    void pressNote(int note, int velocity) override;
    void releaseNote(int note) override;
    void allNotesOff() override;
    std::vector<std::pair<std::string, std::string>> instruments() const override;
    std::string instrument() const override;
    void setInstrument(const std::string& identifier) override;

private:
    std::function<SynthesizerService*()> m_service;
};

} // namespace quillfen
