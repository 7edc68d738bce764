#pragma once

// Small helpers the editing operations share: finding clips by id and the crop bounds.

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace quillfen::videoeditor {

// The first element of `items` with that id, or none.
template <typename T> const T* findByID(const std::vector<T>& items, const Uuid& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

// The video clip with that id, or none (also for an audio clip or no id).
inline const VideoEditorClip* findVideoClip(const std::vector<VideoEditorClip>& clips, const std::optional<Uuid>& id)
{
    if (!id)
        return nullptr;
    const auto found = std::find_if(clips.begin(), clips.end(),
        [&](const VideoEditorClip& clip) { return clip.id == *id && clip.kind == VideoEditorMediaKind::video; });
    return found == clips.end() ? nullptr : &*found;
}

// A crop zoom within 1...4 (NaN gives 1).
inline double cropScale(double scale)
{
    return std::isnan(scale) ? 1 : std::clamp(scale, 1.0, 4.0);
}

// How far the crop centre may move from the middle at `scale`: 0 up to scale 1, else half the zoom
// beyond 1 (the zoom counted up to 4).
inline double cropBound(double scale)
{
    if (!(scale > 1))
        return 0;
    return std::max(0.0, (std::min(scale, 4.0) - 1) / 2);
}

// The first `count` user-perceived characters of a UTF-8 text (all of it when it is shorter).
std::string textPrefix(const std::string& text, int count);

// The latest time, in seconds, that a stored project may place anything on its timeline or give as a
// length: far beyond any real project, and small enough that sums of such times stay finite.
inline constexpr double maximumStoredSeconds = 7 * 24 * 3600;

// A stored time brought to 0...maximumStoredSeconds (`fallback` when it is not a number).
inline double storedSeconds(double value, double fallback = 0)
{
    return std::isnan(value) ? fallback : std::clamp(value, 0.0, maximumStoredSeconds);
}

// A text clip read from a stored project, with the ranges the editor's own setters keep: its text at
// most `VideoEditorTextClip::maximumTextLength` characters, size 18...180, spacing -5...30, its
// position inside the frame, its times finite and its fades within its length.
VideoEditorTextClip textClipInRange(VideoEditorTextClip text);

inline VideoEditorCropOffset boundedCropOffset(VideoEditorCropOffset offset, double bound)
{
    return {std::clamp(offset.x, -bound, bound), std::clamp(offset.y, -bound, bound)};
}

} // namespace quillfen::videoeditor
