#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorComposition.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillfen {

// The most audio an export appends after the timeline's end on a padded lane, in seconds. A varispeed
// lane whose clips play at another speed ends short of the timeline by its resampler's delay; the export
// renders the padded lanes and then trims the file back to the timeline's length.
inline constexpr double videoEditorTailPadding = 0.25;

// Whether `clip` makes the lane `lane` need tail padding: the clip is on the lane's track, has and
// includes its audio, lets its pitch follow the speed, and plays at a base rate other than 1 or has
// speed keyframes.
bool videoEditorClipNeedsTailPadding(const VideoEditorClip& clip, const VideoEditorAudioLaneKey& lane);

// Whether the lane needs tail padding: never when it keeps pitch, else when any of `clips` needs it.
bool videoEditorLaneNeedsTailPadding(const VideoEditorAudioLaneKey& lane, const std::vector<VideoEditorClip>& clips);

// The composition tracks of the lanes among `audioTrackIDs` that need tail padding.
std::set<std::int32_t> videoEditorTailPaddingTrackIDs(
    const std::unordered_map<VideoEditorAudioLaneKey, std::int32_t>& audioTrackIDs,
    const std::vector<VideoEditorClip>& clips);

// The audio track of a source file (none when it has none), or why it could not be read.
using VideoEditorSourceAudioTrack
    = std::function<Result<std::optional<VideoEditorSourceTrack>, std::string>(const std::string& path)>;

// Appends to each lane of `trackIDs` found in `lanes` the first min(0.25 s, the source's length) of
// the source of its last range, at `compositionEnd` (the composition's length before any padding, the
// same for every lane). A lane without ranges, or whose source has no audio track, stays as it is. An
// error reading a source or inserting ends the padding with that error (lanes padded so far stay so).
Result<void, std::string> videoEditorPadAudioTails(std::unordered_map<std::int32_t, VideoEditorCompositionTrack>& lanes,
    const std::set<std::int32_t>& trackIDs, VideoEditorMediaTime compositionEnd,
    const VideoEditorSourceAudioTrack& sourceAudioTrack);

} // namespace quillfen
