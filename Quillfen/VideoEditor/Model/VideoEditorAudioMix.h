#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include <vector>

namespace quillfen {

// What the preview's live audio mix does on each audio lane of the built composition: the volume of
// every clip of the lane from its start, its fade ramps, the time-pitch algorithm and whether the
// lane's processing feeds the output meter. The rendering engine turns it into its mixer settings.
struct VideoEditorAudioMix {
    struct VolumeChange {
        double time = 0; // timeline seconds
        float volume = 1;
        bool operator==(const VolumeChange&) const = default;
    };
    struct Ramp {
        double start = 0; // timeline seconds
        double end = 0;
        float from = 0;
        float to = 0;
        bool operator==(const Ramp&) const = default;
    };
    struct Lane {
        VideoEditorAudioLaneKey key;
        // Spectral time-pitch keeps the pitch of sped-up sound; varispeed lets it follow the speed.
        bool spectralPitch = true;
        std::vector<VolumeChange> volumes;
        std::vector<Ramp> ramps;
        bool operator==(const Lane&) const = default;
    };

    std::vector<Lane> lanes;
    // The lanes' processing feeds the output meter (at least one meter is on screen).
    bool metered = false;

    bool operator==(const VideoEditorAudioMix&) const = default;
};

// The mix of `lanes` (the audio lanes of a built composition): a lane whose track is not among
// `tracks` is left out. Each lane walks its track's clips in list order (each at the later of the
// previous clip's end and its own start); a clip sounds on it when the track is an audio track or the
// clip includes its audio, and its pitch setting is the lane's.
VideoEditorAudioMix describeAudioMix(const std::vector<VideoEditorTrack>& tracks,
    const std::vector<VideoEditorClip>& clips, const std::vector<VideoEditorAudioLaneKey>& lanes, bool metered);

} // namespace quillfen
