/*
 * Picks a track file from the first entry of the service's recordings by reading that folder's
 * manifest, and turns each way of finding none into a sentence.
 */
#include "Quillfen/Recorder/LatestRecordingTrack.h"

#include "Quillfen/Recorder/AudioRecorderService.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"

#include <QString>

namespace quillfen {

Result<std::string, std::string> latestRecordingTrackURL(
    const AudioRecorderService& recorder, AudioRecorderSource source)
{
    const std::vector<AudioRecordingSummary>& recordings = recorder.recordings.get();
    if (recordings.empty()) {
        return Failure(std::string("No saved audio recording is available."));
    }
    const std::string& folder = recordings.front().folderURL;
    // A manifest that cannot be read skips the loop and ends in the "has no track" refusal.
    if (const auto manifest = readAudioRecordingManifest(folder)) {
        for (const AudioRecordingTrack& track : manifest->tracks) {
            if (track.source != source) {
                continue;
            }
            // A name leading out of the folder or through a link counts as a missing file.
            if (auto url = AudioRecordingLibrary::validatedPartURL(track.fileName, folder)) {
                // The first track of the source decides: if its file fails validation, the refusal
                // follows at once and later parts are not tried.
                return std::move(*url);
            }
            return Failure(std::string("The latest recording track is missing."));
        }
    }
    return Failure("The latest recording has no " + lowerCaseDisplayName(source) + " track.");
}

std::string lowerCaseDisplayName(AudioRecorderSource source)
{
    return QString::fromStdString(displayName(source)).toLower().toStdString();
}

} // namespace quillfen
