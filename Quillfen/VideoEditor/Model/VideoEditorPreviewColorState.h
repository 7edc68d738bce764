#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillfen {

// The live colour settings of video clips, handed from the editor (main thread) to the compositor that
// draws preview frames on its own thread. An entry wins over the values built into the composition.
// Readers get copies; every access holds the lock for that one access.
class VideoEditorPreviewColorState {
public:
    struct Settings {
        VideoEditorColor color;
        double brightness = 0;
        double exposure = 0;
        double saturation = 1;
        bool operator==(const Settings&) const = default;
    };

    // Sets the entry of `clip` to its colour, brightness, exposure and saturation.
    void update(const VideoEditorClip& clip);
    // Replaces every entry by the settings of the video clips among `clips`.
    void replace(const std::vector<VideoEditorClip>& clips);
    std::optional<Settings> settings(const Uuid& clipID) const;
    void removeAll();

private:
    mutable std::mutex m_lock;
    std::unordered_map<Uuid, Settings> m_colors;
};

} // namespace quillfen
