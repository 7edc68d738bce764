#pragma once

#include "Quillfen/Astronomy/AstronomyRestartState.h"

#include <optional>

#include "core/Date.h"

namespace quillfen {

// The astronomy workspace: a reference date, moved through time by its playback.
class AstronomyWorkspaceModel {
public:
    explicit AstronomyWorkspaceModel(Date referenceDate)
        : m_referenceDate(referenceDate)
    {
    }
    Date referenceDate() const { return m_referenceDate; }
    // The workspace's restart snapshot: following the current date until a snapshot is restored.
    AstronomyRestartState restartState() const
    {
        if (m_restartState) {
            return *m_restartState;
        }
        AstronomyRestartState state;
        state.referenceDate = m_referenceDate;
        return state;
    }
    void restore(const AstronomyRestartState& state)
    {
        m_restartState = state;
        m_referenceDate = state.referenceDate;
    }

private:
    Date m_referenceDate;
    std::optional<AstronomyRestartState> m_restartState;
};

} // namespace quillfen
