#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillfen {

// The burned-in captions of one video composition: finds the caption shown at a time among the
// captions captured when the composition was built and draws its image in the caption style (white
// semibold 38-pixel type with a drop shadow, wrapped at 44 characters), with the text clips' image
// routine. It keeps the last two images it drew, keyed by caption id alone, so a caption edited under
// the same id needs a new renderer (every composition build makes one). Safe to call from several
// rendering threads at once: one lock guards the cache and serialises drawing.
class VideoEditorCaptionRenderer final : public VideoEditorCaptionSource {
public:
    // `captions` in any order (they are kept sorted by start).
    explicit VideoEditorCaptionRenderer(std::vector<VideoEditorCaption> captions = {});

    // The image of `caption` with its halvings: from the cache when its id is there (a hit does not
    // refresh the entry), else drawn and stored, the oldest of two stored images giving way. None when
    // it cannot be drawn; nothing is stored then.
    std::shared_ptr<const VideoEditorOverlayLevels> image(const VideoEditorCaption& caption) const;
    // The image of the caption shown at timeline second `t`, none when none shows.
    std::shared_ptr<const VideoEditorOverlayLevels> captionImage(double t) const override;

    // The text overlay a caption is drawn as: its wrapped text in the caption style.
    static VideoEditorTextClip textClip(const VideoEditorCaption& caption);
    // Every line of `text` (split at line feeds) wrapped on its own, joined with line feeds.
    static std::string wrappedText(std::string_view text);
    // One line (no line feeds) in lines of at most 44 user-perceived characters: each break goes at
    // the last white space among characters 22 to 43 (that white space and any after it dropped), or
    // cuts hard after 44 characters when there is none; the rest comes last, even when empty.
    static std::vector<std::string> wrapLine(std::string_view line);

private:
    std::vector<VideoEditorCaption> m_captions;
    mutable std::mutex m_lock;
    mutable std::unordered_map<Uuid, std::shared_ptr<const VideoEditorOverlayLevels>> m_images;
    mutable std::vector<Uuid> m_order; // the keys of `m_images`, oldest first
};

} // namespace quillfen
