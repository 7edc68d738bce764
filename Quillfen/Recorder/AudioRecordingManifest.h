#pragma once

#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "core/AtomicFile.h"
#include "core/Date.h"
#include "core/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The statuses a recording passes through; the raw values are what "recording.json" stores.
enum class AudioRecordingStatus { recording, complete, recovered, interrupted };

std::string_view rawValue(AudioRecordingStatus status);

// One closed WAV part of a recording.
struct AudioRecordingTrack {
    AudioRecorderSource source = AudioRecorderSource::audioInput;
    std::string fileName;
    std::uint32_t sampleRate = 0;
    std::uint16_t channelCount = 0;
    std::uint64_t dataBytes = 0;
    bool operator==(const AudioRecordingTrack&) const = default;
};

// The content of a recording's "recording.json".
struct AudioRecordingManifest {
    Uuid id;
    Date startedAt;
    std::optional<Date> endedAt;
    AudioRecordingStatus status = AudioRecordingStatus::recording;
    std::vector<AudioRecorderSource> requestedSources;
    std::vector<AudioRecordingTrack> tracks; // sorted by file name
    // Why a take that stopped itself ended ("the disk could not keep up"); stored as "stopReason".
    std::optional<std::string> stopReason;
    bool operator==(const AudioRecordingManifest&) const = default;
};

// One listed recording.
struct AudioRecordingSummary {
    Uuid id;
    std::string folderURL;
    Date startedAt;
    std::optional<Date> endedAt;
    AudioRecordingStatus status = AudioRecordingStatus::recording;
    int trackCount = 0;
    std::vector<AudioRecorderSource> sources; // system audio, input 1, input 2, in this order
    std::optional<std::string> stopReason; // a take cut short: why
    bool operator==(const AudioRecordingSummary&) const = default;
};

inline constexpr const char* audioRecordingManifestName = "recording.json";

// Pretty-printed JSON with sorted keys, dates as ISO 8601 in UTC with whole seconds.
std::string encodeAudioRecordingManifest(const AudioRecordingManifest& manifest);
// Every key but "endedAt" and "stopReason" is required; an unknown status or source, a date with a fraction of a second
// or any other damage gives nothing. Unknown keys are ignored.
std::optional<AudioRecordingManifest> decodeAudioRecordingManifest(const std::string& text);
// Reads and decodes `folder`/recording.json (at most 4 MiB); nothing when it cannot.
std::optional<AudioRecordingManifest> readAudioRecordingManifest(const std::string& folder);
// Writes the manifest to `folder`/recording.json atomically (owner-only); the failure says why.
Result<void, FileSaveError> writeAudioRecordingManifest(
    const std::string& folder, const AudioRecordingManifest& manifest);

} // namespace quillfen
