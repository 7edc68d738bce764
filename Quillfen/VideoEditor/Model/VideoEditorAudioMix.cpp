// The description of the preview's live audio mix.

#include "Quillfen/VideoEditor/Model/VideoEditorAudioMix.h"

#include <algorithm>

namespace quillfen {

// Lanes come out in the order of `lanes`, and each one repeats the walk over all clips. Two lanes
// of one track therefore place a clip at the same time and differ only in which pitch setting
// sounds.
VideoEditorAudioMix describeAudioMix(const std::vector<VideoEditorTrack>& tracks,
    const std::vector<VideoEditorClip>& clips, const std::vector<VideoEditorAudioLaneKey>& lanes, bool metered)
{
    VideoEditorAudioMix mix;
    mix.metered = metered;
    for (const VideoEditorAudioLaneKey& key : lanes) {
        const auto track = std::find_if(tracks.begin(), tracks.end(),
            [&](const VideoEditorTrack& candidate) { return candidate.id == key.trackID; });
        if (track == tracks.end())
            continue;
        VideoEditorAudioMix::Lane lane;
        lane.key = key;
        lane.spectralPitch = key.preservesPitch;
        double cursor = 0;
        for (const VideoEditorClip& clip : clips) {
            if (clip.trackID != key.trackID)
                continue;
            // A clip never starts before the previous one ends: after an end at 5, a start of 3
            // becomes 5, while a start of 8 leaves a gap.
            const double start = std::max(cursor, clip.timelineStart.value_or(cursor));
            const double length = clip.timelineDuration();
            const bool sounds = track->kind == VideoEditorMediaKind::audio || clip.includesAudio;
            if (sounds && clip.animation.preservesPitch == key.preservesPitch) {
                const auto volume = static_cast<float>(clip.volume);
                lane.volumes.push_back({start, volume});
                // Fades are laid inside the clip: from 10, lasting 4 with a fade-out of 1, the
                // ramp runs 13 to 14.
                if (clip.fadeIn > 0)
                    lane.ramps.push_back({start, start + clip.fadeIn, 0, volume});
                if (clip.fadeOut > 0)
                    lane.ramps.push_back({start + length - clip.fadeOut, start + length, volume, 0});
            }
            // Clips that stay silent on this lane advance the cursor too, or later clips would
            // slide forward.
            cursor = start + length;
        }
        mix.lanes.push_back(std::move(lane));
    }
    return mix;
}

} // namespace quillfen
