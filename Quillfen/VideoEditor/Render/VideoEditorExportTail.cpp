// Which audio lanes an export pads after the timeline's end, and the padding itself.

#include "Quillfen/VideoEditor/Render/VideoEditorExportTail.h"

#include <algorithm>

namespace quillfen {

// Choosing and padding are separate steps: the clip and lane checks reduce the composition's audio
// tracks to a set of IDs, and the padding then looks each ID up among the lanes and extends that
// lane.
bool videoEditorClipNeedsTailPadding(const VideoEditorClip& clip, const VideoEditorAudioLaneKey& lane)
{
    // Keyframes count by their presence alone: a clip at rate 1.0 with one speed keyframe
    // qualifies, whatever speed it holds.
    return clip.trackID == lane.trackID && clip.hasAudio && clip.includesAudio && !clip.animation.preservesPitch
        && (clip.animation.rate != 1.0 || !clip.animation.speed.empty());
}

bool videoEditorLaneNeedsTailPadding(const VideoEditorAudioLaneKey& lane, const std::vector<VideoEditorClip>& clips)
{
    // The clip check compares track IDs and the clip's own pitch setting, so without this a
    // pitch-keeping lane would match a varispeed clip on its track.
    if (lane.preservesPitch)
        return false;
    return std::any_of(clips.begin(), clips.end(),
        [&](const VideoEditorClip& clip) { return videoEditorClipNeedsTailPadding(clip, lane); });
}

std::set<std::int32_t> videoEditorTailPaddingTrackIDs(
    const std::unordered_map<VideoEditorAudioLaneKey, std::int32_t>& audioTrackIDs,
    const std::vector<VideoEditorClip>& clips)
{
    // Lanes sharing a track ID collapse into one entry, so that track is padded once; IDs come out
    // ascending, which fixes the lanes already padded if a later one fails.
    std::set<std::int32_t> ids;
    for (const auto& [lane, trackID] : audioTrackIDs) {
        if (videoEditorLaneNeedsTailPadding(lane, clips))
            ids.insert(trackID);
    }
    return ids;
}

Result<void, std::string> videoEditorPadAudioTails(std::unordered_map<std::int32_t, VideoEditorCompositionTrack>& lanes,
    const std::set<std::int32_t>& trackIDs, VideoEditorMediaTime compositionEnd,
    const VideoEditorSourceAudioTrack& sourceAudioTrack)
{
    for (const std::int32_t trackID : trackIDs) {
        const auto lane = lanes.find(trackID);
        if (lane == lanes.end())
            continue;
        const std::vector<VideoEditorCompositionRange>& ranges = lane->second.ranges();
        const auto last = std::find_if(ranges.rbegin(), ranges.rend(), [](const VideoEditorCompositionRange& range) {
            return !range.sourcePath.empty() && range.sourceDuration.value > 0;
        });
        if (last == ranges.rend())
            continue;
        auto source = sourceAudioTrack(last->sourcePath);
        if (!source)
            return Failure(source.error());
        if (!source.value())
            continue;
        const VideoEditorSourceTrack& track = *source.value();
        // A 0.1 s source gives 0.1 s, a 10 s one 0.25 s.
        const VideoEditorMediaTime length
            = std::min(track.duration, VideoEditorMediaTime::fromSeconds(videoEditorTailPadding));
        // `last` points into this lane's own ranges, so nothing reads it after the insertion.
        auto inserted = lane->second.insert(track, track.start, length, compositionEnd);
        if (!inserted)
            return Failure(description(inserted.error()));
    }
    return {};
}

} // namespace quillfen
