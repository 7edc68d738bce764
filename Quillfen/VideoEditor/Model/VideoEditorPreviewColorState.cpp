// The live colour settings handed from the editor to the preview compositor's thread.

#include "Quillfen/VideoEditor/Model/VideoEditorPreviewColorState.h"

namespace quillfen {

namespace {

VideoEditorPreviewColorState::Settings settingsOf(const VideoEditorClip& clip)
{
    return {clip.color, clip.brightness, clip.exposure, clip.saturation};
}

} // namespace

void VideoEditorPreviewColorState::update(const VideoEditorClip& clip)
{
    // Copied before the lock is taken, so the drawing thread does not wait while the curves are
    // duplicated.
    Settings settings = settingsOf(clip);
    std::lock_guard lock(m_lock);
    m_colors.insert_or_assign(clip.id, std::move(settings));
}

void VideoEditorPreviewColorState::replace(const std::vector<VideoEditorClip>& clips)
{
    // The new map is built without the lock; a reader meanwhile still gets the old settings.
    std::unordered_map<Uuid, Settings> colors;
    for (const VideoEditorClip& clip : clips)
        if (clip.kind == VideoEditorMediaKind::video)
            colors.insert_or_assign(clip.id, settingsOf(clip));
    // The replaced entries are freed after the lock is released.
    std::lock_guard lock(m_lock);
    // The swap costs the same for one clip or thousands, and a reader sees the old set or the new
    // one, not a mixture.
    m_colors.swap(colors);
}

std::optional<VideoEditorPreviewColorState::Settings> VideoEditorPreviewColorState::settings(const Uuid& clipID) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_colors.find(clipID);
    if (found == m_colors.end())
        return std::nullopt;
    // The copy is made before the guard is destroyed.
    return found->second;
}

void VideoEditorPreviewColorState::removeAll()
{
    // Declared before the guard and so destroyed after it: the old entries are freed once the lock
    // is released.
    std::unordered_map<Uuid, Settings> previous;
    std::lock_guard lock(m_lock);
    previous.swap(m_colors);
}

} // namespace quillfen
