// The segments of an audio lane and the export's copies of the lanes' parameters.

#include "Quillfen/VideoEditor/Render/VideoEditorAudioLanes.h"

#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"

#include <algorithm>

namespace quillfen {

// Start times are taken from the whole clip list before any clip is skipped, so a clip that is
// left out still holds back the ones after it on its track.
std::vector<VideoEditorEqualizerSegment> videoEditorEqualizerSegments(
    const std::vector<VideoEditorClip>& clips, const Uuid& trackID, bool preservesPitch)
{
    std::vector<VideoEditorEqualizerSegment> segments;
    const auto starts = videoeditor_lanes::effectiveStarts(clips);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const VideoEditorClip& clip = clips[i];
        if (clip.trackID != trackID)
            continue;
        // `starts` runs parallel to `clips`, which is why the loop goes by index; filtering the
        // list first would shift later clips to earlier times.
        const double start = *starts[i];
        const double end = start + clip.timelineDuration();
        // An audio clip sounds whatever its `includesAudio` says; the flag decides only for the
        // other kinds.
        const bool sounds = clip.kind == VideoEditorMediaKind::audio || clip.includesAudio;
        // Calls with true and with false split a track's sounding clips between two lanes, and no
        // clip lands in both.
        if (!sounds || clip.animation.preservesPitch != preservesPitch)
            continue;
        VideoEditorEqualizerSegment segment;
        segment.start = start;
        segment.end = end;
        segment.equalizer = clip.equalizer;
        segment.compression = clip.compression;
        segment.sound = clip.sound;
        segment.timeMap = clip.timeMap;
        segment.volume = clip.volume;
        segment.fadeIn = clip.fadeIn;
        segment.fadeOut = clip.fadeOut;
        segments.push_back(std::move(segment));
    }
    return segments;
}

std::optional<VideoEditorLaneTap> videoEditorLaneTap(
    std::vector<VideoEditorEqualizerSegment> segments, std::shared_ptr<VideoEditorOutputMeter> meter)
{
    // Asked before the moves below, which hand the segments and the meter over to the tap.
    if (!VideoEditorEqualizerTap::needed(segments, meter != nullptr))
        return std::nullopt;
    return VideoEditorLaneTap{std::move(segments), std::move(meter)};
}

VideoEditorAudioLaneParameters videoEditorExportLaneParameters(const VideoEditorAudioLaneParameters& parameters,
    const std::unordered_map<VideoEditorAudioLaneKey, std::int32_t>& audioTrackIDs,
    const std::vector<VideoEditorClip>& clips)
{
    VideoEditorAudioLaneParameters copy = parameters;
    // The map is keyed by lane, but only the composition track is known here, so the entries are
    // searched by value.
    const auto entry = std::find_if(audioTrackIDs.begin(), audioTrackIDs.end(),
        [&](const auto& candidate) { return candidate.second == parameters.trackID; });
    // The assignment also clears the copied tap when the fresh segments need none.
    if (entry != audioTrackIDs.end())
        copy.tap = videoEditorLaneTap(
            videoEditorEqualizerSegments(clips, entry->first.trackID, entry->first.preservesPitch), nullptr);
    return copy;
}

} // namespace quillfen
