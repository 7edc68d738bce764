#pragma once

namespace quillfen {

// The bridge from the DJ controller's MIDI input to the decks. MIDI input is not available on this
// build yet: enabling records the wish and opens no input.
class DJControllerMIDI {
public:
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        if (enabled == m_enabled) {
            return;
        }
        m_enabled = enabled;
    }

private:
    bool m_enabled = false;
};

} // namespace quillfen
