#pragma once

#include "core/Result.h"
#include "core/Uuid.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The trimmed part of a clip's source, in source seconds.
struct AudioClipSelection {
    double start = 0;
    double end = 0;

    bool operator==(const AudioClipSelection&) const = default;
};

// One clip of the audio clip editor's timeline (the plain record; the editor owns its operations).
struct AudioTimelineClip {
    Uuid id;
    std::string sourceURL; // the audio file's URL, as its absolute string
    std::string title;
    double duration = 0;
    std::vector<float> waveformPeaks;
    double timelineStart = 0;
    AudioClipSelection selection;
    float gain = 1;
    bool usesFadeIn = false;
    bool usesFadeOut = false;
    bool isAnalyzing = false;
    std::optional<std::int64_t> trackIndex;

    bool operator==(const AudioTimelineClip&) const = default;
};

// The audio clip editor's share of the update restart record.
struct AudioEditorRestartState {
    std::vector<AudioTimelineClip> clips;
    std::optional<Uuid> selectedClipID;
    double playhead = 0;
    bool wasPlaying = false;
    std::optional<std::int64_t> trackCount;
    std::optional<std::int64_t> selectedTrack;

    bool operator==(const AudioEditorRestartState&) const = default;
};

// Keys are the field names; optional fields are left out when absent; every clip key but
// "trackIndex" is required, as are "clips", "playhead" and "wasPlaying".
nlohmann::ordered_json encodeAudioTimelineClip(const AudioTimelineClip& clip);
Result<AudioTimelineClip, std::string> decodeAudioTimelineClip(const nlohmann::json& json);
nlohmann::ordered_json encodeAudioEditorRestartState(const AudioEditorRestartState& state);
Result<AudioEditorRestartState, std::string> decodeAudioEditorRestartState(const nlohmann::json& json);

} // namespace quillfen
