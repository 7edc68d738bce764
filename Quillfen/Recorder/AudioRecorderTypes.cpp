/*
 * Maps recording sources to their stored and displayed names and turns recorder errors into the
 * text shown to the user. The lookup from raw text goes through rawValue, so both directions share
 * one table.
 */
#include "Quillfen/Recorder/AudioRecorderTypes.h"

namespace quillfen {

// These strings begin part file names and are matched again on loading, so a changed one no longer
// finds older recordings. Each view points at a literal and stays valid.
std::string_view rawValue(AudioRecorderSource source)
{
    switch (source) {
    case AudioRecorderSource::systemAudio:
        return "system-audio";
    case AudioRecorderSource::audioInput:
        return "audio-input";
    case AudioRecorderSource::secondAudioInput:
        return "audio-input-2";
    }
    return "audio-input";
}

// The match is exact and case-sensitive: "audio-input-2" gives the second input, "Audio-Input"
// gives nothing.
std::optional<AudioRecorderSource> audioRecorderSourceFromRaw(std::string_view raw)
{
    for (AudioRecorderSource source : allAudioRecorderSources) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

std::string displayName(AudioRecorderSource source)
{
    switch (source) {
    case AudioRecorderSource::systemAudio:
        return "System audio";
    case AudioRecorderSource::audioInput:
        return "Input 1";
    case AudioRecorderSource::secondAudioInput:
        return "Input 2";
    }
    return {};
}

// Only the first three kinds use the text, and only a failed selection adds the status.
std::string AudioRecorderError::message() const
{
    switch (kind) {
    case Kind::systemAudioUnavailable:
    case Kind::audioSystem:
        return text;
    case Kind::audioInputSelectionFailed:
        return "Zentrova could not use " + text + " as the audio input (sound server error " + std::to_string(status)
            + ").";
    case Kind::noSourceSelected:
        return "Select System Audio, Audio Input, or both.";
    case Kind::audioInputUnavailable:
        return "The selected audio input is unavailable.";
    case Kind::duplicateAudioInputs:
        return "Choose a different device for each input track.";
    case Kind::noiseSuppressionUnavailable:
        return "Natural Voice noise suppression is unavailable for this audio input.";
    case Kind::recordingDeletionNotAllowed:
        return "Zentrova could not safely delete this recording.";
    }
    return {};
}

} // namespace quillfen
