#pragma once

#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "core/Result.h"

#include <string>

namespace quillfen {

class AudioRecorderService;

// The WAV file of `source` in the newest saved recording: the first track of that source its
// "recording.json" lists (later parts of a long take are not considered). Only the newest recording
// is looked at. The refusal is the sentence for the assistant: "No saved audio recording is
// available.", "The latest recording has no <source in lower case> track." (also for a manifest that
// cannot be read) or "The latest recording track is missing." (a file that is gone, or a listed name
// that is not a plain WAV file of the recording's folder). Reads the manifest; changes nothing.
Result<std::string, std::string> latestRecordingTrackURL(
    const AudioRecorderService& recorder, AudioRecorderSource source);

// The source's name as a reply says it within a sentence: "system audio", "input 1", "input 2".
std::string lowerCaseDisplayName(AudioRecorderSource source);

} // namespace quillfen
