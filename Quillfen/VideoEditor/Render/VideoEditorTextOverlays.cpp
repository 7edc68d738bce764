// Text clip images handed from Qt's drawing to the compositor's linear-light overlays.

#include "Quillfen/VideoEditor/Render/VideoEditorTextOverlays.h"

#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"
#include "Quillfen/VideoEditor/VideoImageConversion.h"

namespace quillfen {

// Converts each segment's image for the compositor and passes its times, fades and position on
// unchanged.
std::vector<VideoEditorCompositedText> videoEditorTextOverlays(
    const std::vector<VideoEditorRenderedTextSegment>& segments)
{
    std::vector<VideoEditorCompositedText> overlays;
    overlays.reserve(segments.size());
    for (const VideoEditorRenderedTextSegment& segment : segments) {
        // The values fill the overlay's members by position, so their order must follow the
        // declaration of VideoEditorCompositedText.
        overlays.push_back({segment.start, segment.end, segment.fadeIn, segment.fadeOut, segment.position,
            videoEditorOverlayImage(toVideoImage(segment.image))});
    }
    return overlays;
}

std::vector<VideoEditorCompositedText> videoEditorTextOverlays(const std::vector<VideoEditorTextClip>& clips)
{
    // Clips that could not be drawn are already gone here, so an overlay's index need not match
    // its clip's.
    return videoEditorTextOverlays(renderTextSegments(clips));
}

} // namespace quillfen
