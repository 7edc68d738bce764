// The crops handed from the editor to the preview compositor's thread, every access under one lock.

#include "Quillfen/VideoEditor/Model/VideoEditorPreviewCropState.h"

namespace quillfen {

void VideoEditorPreviewCropState::update(const std::vector<VideoEditorClip>& clips)
{
    std::unordered_map<Uuid, Crop> crops;
    for (const VideoEditorClip& clip : clips) {
        if (clip.kind != VideoEditorMediaKind::video)
            continue;
        crops.insert_or_assign(clip.id, Crop{clip.cropScale, clip.cropOffset, clip.animation, clip.timeMap});
    }
    // The replaced entries are freed after the lock is released.
    std::lock_guard lock(m_lock);
    m_crops.swap(crops);
}

void VideoEditorPreviewCropState::set(const Uuid& clipID, Crop crop)
{
    std::lock_guard lock(m_lock);
    m_crops.insert_or_assign(clipID, std::move(crop));
}

std::optional<VideoEditorPreviewCropState::Crop> VideoEditorPreviewCropState::crop(const Uuid& clipID) const
{
    std::lock_guard lock(m_lock);
    if (m_crops.empty())
        return std::nullopt;
    const auto found = m_crops.find(clipID);
    if (found == m_crops.end())
        return std::nullopt;
    return found->second;
}

void VideoEditorPreviewCropState::removeAll()
{
    std::unordered_map<Uuid, Crop> previous;
    std::lock_guard lock(m_lock);
    previous.swap(m_crops);
}

} // namespace quillfen
