#pragma once

#include "Quillfen/Recorder/AudioRecordingManifest.h"
#include "core/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The recordings on disk: one folder per recording directly inside the recordings root, each with
// its "recording.json" and the WAV parts of its sources.
namespace AudioRecordingLibrary {

// `applicationSupport`/Recordings.
std::string defaultRootURL(const std::string& applicationSupport);

// The start-up scan: creates the root when missing, repairs the header of every WAV file of every
// recording with a readable manifest, recovers the recordings that were cut off (below) and lists the
// recordings newest first. A folder whose manifest is there but cannot be read is set aside, as it is,
// in root/Unreadable (UnreadableStoredData.h) and its new path added to `setAside` when given (when it
// cannot be, it stays, unlisted, and why is added to `leftInPlace`); other folders without a manifest
// are left alone and not listed.
std::vector<AudioRecordingSummary> loadRecordings(const std::string& rootURL, Date now,
    std::vector<std::string>* setAside = nullptr, std::vector<std::string>* leftInPlace = nullptr);

// A recording cut off while it ran, as found at start-up: "recovered", with the parts on disk (their
// repaired headers) as its tracks and its end where its longest source's audio ends; ended `now`
// when no part holds audio. A manifest that lists tracks keeps them.
void recover(AudioRecordingManifest& manifest, const std::string& folderURL, Date now);

// Rewrites the sizes of a WAV file's header from its length (an incomplete last frame is not
// counted; the length never changes). Files that are not RIFF/WAVE or shorter than 44 bytes are left
// as they are. The system's message on failure.
Result<void, std::string> repairWAVHeader(const std::string& path);

// The ordered, checked part files of one source: the manifest's names when it lists any for the
// source, else the folder's "<raw value>-part-*.wav" files.
std::vector<std::string> partURLs(const std::string& folderURL, AudioRecorderSource source);

// `folderURL`/`fileName` when the name is a plain WAV file name of a regular file that is not a
// symbolic link; nothing otherwise.
std::optional<std::string> validatedPartURL(const std::string& fileName, const std::string& folderURL);

// Whether `folderURL`, with links resolved, lies directly inside the root (also resolved).
bool isDirectlyInside(const std::string& folderURL, const std::string& rootURL);

// The summary of a manifest for its folder, with the sources that have parts on disk.
AudioRecordingSummary summaryOf(const AudioRecordingManifest& manifest, const std::string& folderURL, int wavFiles);

} // namespace AudioRecordingLibrary

} // namespace quillfen
