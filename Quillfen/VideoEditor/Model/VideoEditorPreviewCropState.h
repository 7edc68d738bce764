#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillfen {

// The crop of every video clip, handed from the editor (main thread) to the compositor that draws
// preview frames on its own thread. Readers get copies; every access holds the lock.
class VideoEditorPreviewCropState {
public:
    struct Crop {
        double scale = 1;
        VideoEditorCropOffset offset;
        VideoEditorClipAnimation animation;
        std::optional<VideoEditorTimeMap> timeMap;
        bool operator==(const Crop&) const = default;
    };

    // Replaces every entry by the crops of the video clips among `clips`.
    void update(const std::vector<VideoEditorClip>& clips);
    // Replaces or adds one entry (a live crop gesture or keyframe drag).
    void set(const Uuid& clipID, Crop crop);
    std::optional<Crop> crop(const Uuid& clipID) const;
    void removeAll();

private:
    mutable std::mutex m_lock;
    std::unordered_map<Uuid, Crop> m_crops;
};

} // namespace quillfen
