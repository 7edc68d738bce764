#pragma once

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

private:
    Date m_referenceDate;
};

} // namespace quillfen
