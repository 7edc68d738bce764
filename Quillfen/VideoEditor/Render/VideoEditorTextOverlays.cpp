// Text clip images handed from Qt's drawing to the compositor's linear-light overlays.

#include "Quillfen/VideoEditor/Render/VideoEditorTextOverlays.h"

#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"

namespace quillfen {

std::vector<VideoEditorTextOverlay> videoEditorTextOverlays(const std::vector<VideoEditorRenderedTextSegment>& segments)
{
    std::vector<VideoEditorTextOverlay> overlays;
    overlays.reserve(segments.size());
    for (const VideoEditorRenderedTextSegment& segment : segments) {
        overlays.push_back({segment.start, segment.end, segment.fadeIn, segment.fadeOut, segment.position,
            videoEditorOverlayImage(toVideoImage(segment.image))});
    }
    return overlays;
}

std::vector<VideoEditorTextOverlay> videoEditorTextOverlays(const std::vector<VideoEditorTextClip>& clips)
{
    return videoEditorTextOverlays(renderTextSegments(clips));
}

} // namespace quillfen
