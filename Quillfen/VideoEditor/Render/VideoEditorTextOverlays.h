#pragma once

#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"

#include <vector>

namespace quillfen {

struct VideoEditorRenderedTextSegment;

// The text clips' segments as overlays for the compositor, in the same order; drawn once when a
// composition is built.
std::vector<VideoEditorCompositedText> videoEditorTextOverlays(
    const std::vector<VideoEditorRenderedTextSegment>& segments);
// The same for text clips, each drawn with the GUI's fonts; a clip whose image cannot be made is left out.
std::vector<VideoEditorCompositedText> videoEditorTextOverlays(const std::vector<VideoEditorTextClip>& clips);

} // namespace quillfen
