#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// The sources a recording can capture, in their order of declaration. The raw value names the
// source's WAV parts and is what the manifest stores.
enum class AudioRecorderSource { systemAudio, audioInput, secondAudioInput };

inline constexpr std::array<AudioRecorderSource, 3> allAudioRecorderSources{
    AudioRecorderSource::systemAudio, AudioRecorderSource::audioInput, AudioRecorderSource::secondAudioInput};

// "system-audio", "audio-input", "audio-input-2".
std::string_view rawValue(AudioRecorderSource source);
// The source of a raw value; any other text gives nothing.
std::optional<AudioRecorderSource> audioRecorderSourceFromRaw(std::string_view raw);
// "System audio", "Input 1", "Input 2".
std::string displayName(AudioRecorderSource source);

// The permission a refused start waits for.
enum class AudioRecorderPermission { systemAudio, audioInput };

// The recorder's state; `failed` carries the message shown to the user. Active while preparing,
// recording or stopping.
struct AudioRecorderState {
    enum class Kind { idle, preparing, recording, stopping, permissionDenied, failed };
    Kind kind = Kind::idle;
    std::string message; // only for `failed`

    static AudioRecorderState failed(std::string text) { return {Kind::failed, std::move(text)}; }
    bool isActive() const { return kind == Kind::preparing || kind == Kind::recording || kind == Kind::stopping; }
    bool operator==(const AudioRecorderState&) const = default;
};

// The recorder's errors with their fixed messages.
struct AudioRecorderError {
    enum class Kind {
        systemAudioUnavailable, // the payload is the message
        audioInputSelectionFailed, // device name and the sound server's status
        noSourceSelected,
        audioInputUnavailable,
        duplicateAudioInputs,
        noiseSuppressionUnavailable,
        recordingDeletionNotAllowed,
        audioSystem, // an error of the sound system or the file system, passed through: the payload
    };
    Kind kind = Kind::audioInputUnavailable;
    std::string text; // message or device name
    std::int32_t status = 0;

    static AudioRecorderError of(Kind kind) { return {kind, {}, 0}; }
    static AudioRecorderError withText(Kind kind, std::string text) { return {kind, std::move(text), 0}; }
    static AudioRecorderError selectionFailed(std::string deviceName, std::int32_t status)
    {
        return {Kind::audioInputSelectionFailed, std::move(deviceName), status};
    }
    std::string message() const;
};

} // namespace quillfen
