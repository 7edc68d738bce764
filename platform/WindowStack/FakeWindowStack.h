#pragma once

#include "platform/WindowStack/WindowStack.h"

#include <memory>

namespace quillfen {

// A stack the test sets; `announce` tells the listener as the window manager's change would.
class FakeWindowStackSource final : public WindowStackSource {
public:
    struct State {
        std::optional<WindowStack> stack;
        int reads = 0;
    };

    explicit FakeWindowStackSource(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }

    std::optional<WindowStack> stack() override
    {
        ++m_state->reads;
        return m_state->stack;
    }

    void announce()
    {
        if (changed) {
            changed();
        }
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace quillfen
