#pragma once

#include "Quillfen/Foundation/SettingsStore.h"

#include <cstdlib>

namespace quillfen {

// The synthesizer's audio engine. Sound output is not available on this build yet; the service
// keeps whether the engine is meant to run.
class SynthesizerService {
public:
    explicit SynthesizerService(SettingsStore* defaults)
        : m_defaults(defaults)
    {
    }

    SettingsStore* defaults() const { return m_defaults; }
    bool isActive() const { return m_active; }
    bool studioBusy() const { return false; }

    // Switches the engine on or off; switching on is refused during the audio self-test run.
    void setActive(bool active)
    {
        if (active && std::getenv("HALVANE_AUDIO_SELF_TEST_OUTPUT") != nullptr) {
            return;
        }
        m_active = active;
    }

private:
    SettingsStore* m_defaults = nullptr;
    bool m_active = false;
};

} // namespace quillfen
