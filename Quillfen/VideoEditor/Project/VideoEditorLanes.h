#pragma once

// The lane model of the video editor's timeline: a track's lane is the clips with its id in clip-list
// order, each starting at the later of the previous clip's end and its own explicit start.

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace quillfen::videoeditor_lanes {

// The effective start of every clip, index for index; none for a clip without a track.
inline std::vector<std::optional<double>> effectiveStarts(const std::vector<VideoEditorClip>& clips)
{
    std::vector<std::optional<double>> starts(clips.size());
    std::map<Uuid, double> laneEnds;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const VideoEditorClip& clip = clips[i];
        if (!clip.trackID)
            continue;
        double& end = laneEnds[*clip.trackID];
        const double start = std::max(end, clip.timelineStart.value_or(0));
        starts[i] = start;
        end = start + clip.timelineDuration();
    }
    return starts;
}

inline std::ptrdiff_t indexOf(const std::vector<VideoEditorClip>& clips, const Uuid& id)
{
    const auto found
        = std::find_if(clips.begin(), clips.end(), [&](const VideoEditorClip& clip) { return clip.id == id; });
    return found == clips.end() ? -1 : found - clips.begin();
}

inline const VideoEditorClip* find(const std::vector<VideoEditorClip>& clips, const Uuid& id)
{
    const std::ptrdiff_t index = indexOf(clips, id);
    return index < 0 ? nullptr : &clips[static_cast<std::size_t>(index)];
}

inline const VideoEditorTrack* findTrack(const std::vector<VideoEditorTrack>& tracks, const Uuid& id)
{
    const auto found
        = std::find_if(tracks.begin(), tracks.end(), [&](const VideoEditorTrack& track) { return track.id == id; });
    return found == tracks.end() ? nullptr : &*found;
}

inline bool laneHoldsClips(const std::vector<VideoEditorClip>& clips, const Uuid& trackID)
{
    return std::any_of(
        clips.begin(), clips.end(), [&](const VideoEditorClip& clip) { return clip.trackID == trackID; });
}

} // namespace quillfen::videoeditor_lanes
