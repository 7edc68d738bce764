#pragma once

#include "Quillfen/Dashboard/Views/AccessibleParts.h"

#include <utility>

namespace quillfen {

// The editor's views give the things they paint themselves to assistive technology as the dashboard's
// views do.
using VideoEditorAccessiblePart = AccessiblePart;
using VideoEditorAccessiblePartsSource = AccessiblePartsSource;

inline void setVideoEditorAccessibleParts(QWidget* host, VideoEditorAccessiblePartsSource parts)
{
    setAccessibleParts(host, std::move(parts));
}

} // namespace quillfen
