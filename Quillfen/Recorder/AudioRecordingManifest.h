#pragma once

#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/Recorder/CrashResilientWAVFile.h"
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
    // How long the take lasted in seconds, to the frame (the dates hold whole seconds); stored as
    // "duration" once the take is finished.
    std::optional<double> duration;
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
    // How long the take lasted in seconds: as the writer measured it, else as long as its longest
    // source's audio; nothing for a take without either.
    std::optional<double> duration;
    bool operator==(const AudioRecordingSummary&) const = default;
};

inline constexpr const char* audioRecordingManifestName = "recording.json";

// Pretty-printed JSON with sorted keys, dates as ISO 8601 in UTC with whole seconds.
std::string encodeAudioRecordingManifest(const AudioRecordingManifest& manifest);
// Every key but "endedAt", "stopReason" and "duration" is required; an unknown status or source, a date with a fraction
// of a second or any other damage gives nothing. Unknown keys are ignored.
std::optional<AudioRecordingManifest> decodeAudioRecordingManifest(const std::string& text);
// Reads and decodes `folder`/recording.json (at most 4 MiB); nothing when it cannot.
std::optional<AudioRecordingManifest> readAudioRecordingManifest(const std::string& folder);
// Writes the manifest to `folder`/recording.json atomically (owner-only); the failure says why.
Result<void, FileSaveError> writeAudioRecordingManifest(
    const std::string& folder, const AudioRecordingManifest& manifest);

// The seconds of audio of the longest source among `tracks`.
double longestSourceSeconds(const std::vector<AudioRecordingTrack>& tracks);
// How long a take lasted: as its writer measured it, else as long as its longest source's audio; nothing
// for a take with neither.
std::optional<double> takeDuration(const AudioRecordingManifest& manifest);

// A recording keeps room on its disk for its last manifest: a hidden file of `audioRecordingRoomBytes`,
// made with the folder and given back when the manifest is final, so that a take a full disk stopped
// still records how and why it ended.
inline constexpr const char* audioRecordingRoomName = ".recording.json.room";
inline constexpr std::uint64_t audioRecordingRoomBytes = 65536;
// Makes that room in `folder` (a new file, never through a link); false when the disk has none.
bool keepAudioRecordingManifestRoom(const std::string& folder);
// Writes `manifest` to `folder`/recording.json atomically through `operations`; when that fails, gives
// back the room kept for it and tries once more. The room is given back in any case: the manifest is the
// last one. 0 or the errno.
int writeFinalAudioRecordingManifest(
    const std::string& folder, const AudioRecordingManifest& manifest, RecorderFileOperations& operations);

} // namespace quillfen
