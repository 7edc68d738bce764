/*
 * Turns the recorder service's current values and recording summaries into the card's strings,
 * heights, meter segments and device lists. The functions keep no state and change nothing in the
 * service, so the caller must ask again when a value changes. Row texts share one length
 * calculation and one clock format, which keeps a recording's time the same wherever it appears.
 */
#include "Quillfen/Recorder/RecorderCardText.h"

#include "Quillfen/Foundation/Formatting.h"
#include "Quillfen/Recorder/AudioRecorderService.h"
#include "core/CLocaleNumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace quillfen::RecorderCardText {

namespace {

// How long a recording lasted: as its writer measured it (or its audio lasts), else from its dates.
double takeLength(const AudioRecordingSummary& recording)
{
    // A measured duration wins over the dates. Without an end date the length comes to 0, and a
    // clock set back during the take cannot make it negative.
    if (recording.duration)
        return std::max(0.0, *recording.duration);
    const Date end = recording.endedAt.value_or(recording.startedAt);
    return std::max(0.0, end - recording.startedAt);
}

long wholeSeconds(double seconds)
{
    // Written as a negation so that NaN gives 0 too; converting NaN to an integer would be
    // undefined.
    if (!(seconds > 0))
        return 0;
    return static_cast<long>(std::trunc(seconds));
}

} // namespace

std::string elapsedText(double seconds)
{
    const long s = wholeSeconds(seconds);
    char text[32];
    // Minutes are not carried into hours: 3725 seconds gives "62:05".
    std::snprintf(text, sizeof text, "%02ld:%02ld", s / 60, s % 60);
    return text;
}

std::string startTimeText(Date startedAt)
{
    return formatDateFromSkeleton(startedAt, "MMddjm").toStdString();
}

std::string playbackClockText(double seconds)
{
    const long s = wholeSeconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The order of the checks is the priority: a playback error hides everything else, and active
// playback hides the recorder's state. Playback without a known source falls through to the state.
std::string statusText(const AudioRecorderService& recorder)
{
    if (const auto& error = recorder.playbackError.get())
        return *error;
    if (recorder.isPlaybackPlaying.get()) {
        if (const auto source = recorder.playbackSource.get()) {
            std::string name = displayName(*source);
            // The lambda takes an unsigned char because `std::tolower` is undefined for negative
            // values, which the bytes of non-ASCII text can be where char is signed.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            return "Playing " + name + " locally";
        }
    }
    const std::string count = std::to_string(recorder.requestedSources().size());
    const AudioRecorderState& state = recorder.state.get();
    switch (state.kind) {
    case AudioRecorderState::Kind::idle:
        // When idle, a library message comes before the recovery notice, which looks only at the
        // first recording.
        if (const auto& message = recorder.libraryMessage.get())
            return *message;
        if (!recorder.recordings.get().empty()
            && recorder.recordings.get().front().status == AudioRecordingStatus::recovered)
            return "Previous recording recovered";
        return count + " separate WAV track(s)";
    case AudioRecorderState::Kind::preparing:
        return "Preparing audio capture…";
    case AudioRecorderState::Kind::recording:
        return "Saving " + count + " separate tracks";
    case AudioRecorderState::Kind::stopping:
        return "Finalizing recording…";
    case AudioRecorderState::Kind::permissionDenied:
        return "Audio permission is required";
    case AudioRecorderState::Kind::failed:
        return state.message;
    }
    return {};
}

std::string peakText(double peakDB)
{
    // Everything at or below the meter's floor, negative infinity included, shows as silence;
    // -12.4 gives "-12 dBFS".
    if (peakDB <= -60)
        return "\u2212\u221E dBFS";
    char text[32];
    formatCNumbers(text, sizeof text, "%.0f dBFS", peakDB);
    return text;
}

double cardHeight(int recordingCount, int sourceCount, bool expanded, int statusExtraLines)
{
    // Two recordings, three expanded sources and one extra status line give 232 + 102 + 11 = 345,
    // then 132 for the tiles and 64 for the list: 541. The clamps keep a count of zero from
    // shrinking the base and stop growth at three sources, three recordings and six lines.
    double base = 232 + 51.0 * std::max(std::min(sourceCount, 3) - 1, 0)
        + statusLineHeight * std::clamp(statusExtraLines, 0, 6);
    if (expanded)
        base += 44.0 * std::clamp(sourceCount, 0, 3);
    if (recordingCount > 0)
        base += 41 + 23.0 * (std::min(recordingCount, 3) - 1);
    return base;
}

double recentListHeight(int recordingCount)
{
    if (recordingCount <= 0)
        return 0;
    // One row gives 20 and two give 43. The fixed 66 is the same formula at three rows, so longer
    // lists have to scroll within that height.
    if (recordingCount <= 2)
        return recordingCount * 23.0 - 3;
    return 66;
}

bool meterSegmentLit(int index, double peakDB)
{
    // Each segment covers 2 dB, from -58 for index 0 to 0 for index 29. A peak of -12 lights
    // indexes 0 to 23.
    return peakDB >= (index + 1) * 2 - 60;
}

int meterSegmentColour(int index)
{
    // The same threshold as in `meterSegmentLit`; the two must change together. Indexes 0 to 20
    // are green, 21 to 26 orange and 27 to 29 red.
    const int threshold = (index + 1) * 2 - 60;
    return threshold > -6 ? 2 : threshold > -18 ? 1 : 0;
}

std::optional<AudioRecorderSource> playbackSource(
    const AudioRecordingSummary& recording, std::optional<AudioRecorderSource> remembered)
{
    const auto has = [&](AudioRecorderSource source) {
        return std::find(recording.sources.begin(), recording.sources.end(), source) != recording.sources.end();
    };
    // A remembered source that this recording lacks is passed over, so the result is always one of
    // its own sources, or nothing when it has none.
    if (remembered && has(*remembered))
        return remembered;
    if (has(AudioRecorderSource::audioInput))
        return AudioRecorderSource::audioInput;
    if (!recording.sources.empty())
        return recording.sources.front();
    return std::nullopt;
}

std::string recordingTimeText(const AudioRecorderService& recorder, const AudioRecordingSummary& recording,
    std::optional<AudioRecorderSource> effectiveSource)
{
    // Both the recording and the source must match what the player holds. Testing
    // `effectiveSource` first keeps two empty sources from counting as a match.
    const bool loaded = effectiveSource && recorder.playbackRecordingID.get() == recording.id
        && recorder.playbackSource.get() == effectiveSource;
    if (loaded)
        return playbackClockText(recorder.playbackElapsedSeconds.get()) + "/"
            + playbackClockText(recorder.playbackDuration.get());
    return playbackClockText(takeLength(recording));
}

std::optional<std::string> cutShortText(const AudioRecordingSummary& recording)
{
    if (!recording.stopReason)
        return std::nullopt;
    // A length of 1081 seconds reads "18:01".
    return "stopped after " + playbackClockText(takeLength(recording)) + ": " + *recording.stopReason;
}

std::vector<std::pair<std::string, std::string>> secondInputPickerItems(const AudioRecorderService& recorder)
{
    std::vector<std::pair<std::string, std::string>> items{{"Off", ""}};
    const std::string& second = recorder.selectedSecondAudioInputUID.get();
    const auto& devices = recorder.availableAudioInputs.get();
    // A chosen device that is no longer listed keeps an entry under its own id, so the picker
    // still has an item for the current selection.
    if (!second.empty()
        && std::none_of(devices.begin(), devices.end(), [&](const AudioInputDevice& d) { return d.id == second; }))
        items.emplace_back("Unavailable", second);
    for (const AudioInputDevice& device : devices) {
        // Input 1's device is left out only while Input 1 is being captured; with it off, the
        // device can be picked here.
        if (recorder.capturesAudioInput.get() && device.id == recorder.selectedAudioInputUID.get())
            continue;
        items.emplace_back(device.name, device.id);
    }
    return items;
}

std::vector<AudioInputDevice> firstInputMenuDevices(const AudioRecorderService& recorder)
{
    std::vector<AudioInputDevice> devices;
    for (const AudioInputDevice& device : recorder.availableAudioInputs.get()) {
        if (device.id != recorder.selectedSecondAudioInputUID.get())
            devices.push_back(device);
    }
    return devices;
}

std::string deviceName(const AudioRecorderService& recorder, const std::string& uid, const std::string& missing)
{
    // The first device with the id gives the name; `missing` covers a device that has since been
    // unplugged.
    for (const AudioInputDevice& device : recorder.availableAudioInputs.get()) {
        if (device.id == uid)
            return device.name;
    }
    return missing;
}

} // namespace quillfen::RecorderCardText
