#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorAudioMix.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillfen {

// The tap segments of one audio lane: the clips of track `trackID` (in the order of `clips`) whose
// pitch setting is `preservesPitch` and that are audio clips or include their audio, each placed where
// the composition places it (at the later of its own start and the end of the clip before it on the
// track, every clip of the track counting, taken or not). Sorted by start, never overlapping.
std::vector<VideoEditorEqualizerSegment> videoEditorEqualizerSegments(
    const std::vector<VideoEditorClip>& clips, const Uuid& trackID, bool preservesPitch);

// What a lane's tap is made of: its segments and, while meters are shown, the meter it feeds.
struct VideoEditorLaneTap {
    std::vector<VideoEditorEqualizerSegment> segments;
    std::shared_ptr<VideoEditorOutputMeter> meter;
};

// The tap of a lane with these segments; none where the lane needs none (VideoEditorEqualizerTap::needed).
std::optional<VideoEditorLaneTap> videoEditorLaneTap(
    std::vector<VideoEditorEqualizerSegment> segments, std::shared_ptr<VideoEditorOutputMeter> meter);

// The mix settings of one audio lane of a built composition: its composition track, its pitch
// algorithm, its clips' volumes and fades and its tap.
struct VideoEditorAudioLaneParameters {
    std::int32_t trackID = 0;
    bool spectralPitch = true;
    std::vector<VideoEditorAudioMix::VolumeChange> volumes;
    std::vector<VideoEditorAudioMix::Ramp> ramps;
    std::optional<VideoEditorLaneTap> tap;
};

// The export's copy of one lane's parameters: the lane found by its composition track among
// `audioTrackIDs` gets a tap made afresh from the current `clips`, without a meter (none where it needs
// none); a lane that is not found keeps the tap it had. Pitch algorithm, volumes and ramps are kept.
VideoEditorAudioLaneParameters videoEditorExportLaneParameters(const VideoEditorAudioLaneParameters& parameters,
    const std::unordered_map<VideoEditorAudioLaneKey, std::int32_t>& audioTrackIDs,
    const std::vector<VideoEditorClip>& clips);

} // namespace quillfen
