#pragma once

#include "platform/Appearance/SystemAppearance.h"

namespace quillfen {

// An appearance a test sets: `answer` reports a preference as the desktop would (the first one is
// the known value, later ones are changes).
class FakeSystemAppearance final : public SystemAppearance {
public:
    DesktopColorScheme colorScheme() const override { return m_scheme; }
    void follow(Observer observer) override
    {
        m_observer = std::move(observer);
        if (m_answered && m_observer) {
            m_observer(m_scheme);
        }
    }

    void answer(DesktopColorScheme scheme)
    {
        m_answered = true;
        m_scheme = scheme;
        if (m_observer) {
            m_observer(scheme);
        }
    }
    bool isFollowed() const { return static_cast<bool>(m_observer); }

private:
    DesktopColorScheme m_scheme = DesktopColorScheme::noPreference;
    bool m_answered = false;
    Observer m_observer;
};

} // namespace quillfen
