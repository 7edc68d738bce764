#pragma once

#include "Quillfen/Recorder/AudioRecorderInputCapture.h"
#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/Recorder/AudioRecordingManifest.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {

class AudioRecorderService;

// The texts and sizes of the recorder card, computed from the service (no widgets).
namespace RecorderCardText {

// "%02d:%02d" of whole minutes and seconds; 00:00 below a second or for negative values.
std::string elapsedText(double seconds);
// "%d:%02d" of whole minutes and seconds.
std::string playbackClockText(double seconds);
// A recent recording's start: two-digit month and day, hour and minute in the locale's arrangement and
// hour cycle ("12/28, 2:05 PM" in en_US, "28.12., 14:05" in de_DE), in the system's time zone.
std::string startTimeText(Date startedAt);
// The status line under the tracks.
std::string statusText(const AudioRecorderService& recorder);
// "−∞ dBFS" at -60 or below, else the rounded value ("-60 dBFS" for -59.6).
std::string peakText(double peakDB);
// The compact card's height before the font scale: 232, 51 more for each source beyond the first (up
// to three), and the recent list's 41 + 23 per shown recording beyond the first (up to three). The
// expanded card's tiles are 44 taller each; a status message that wraps takes `statusLineHeight` more
// for each line beyond its first.
inline constexpr double statusLineHeight = 11;
double cardHeight(int recordingCount, int sourceCount, bool expanded = false, int statusExtraLines = 0);
// The recent list's scroll height before the font scale.
double recentListHeight(int recordingCount);
// Which segment (0 to 29) lights at `peakDB`, and its colour: 0 green, 1 orange, 2 red.
bool meterSegmentLit(int index, double peakDB);
int meterSegmentColour(int index);
// The source a recording's row plays: the remembered choice when the recording has it, else Input 1,
// else its first source.
std::optional<AudioRecorderSource> playbackSource(
    const AudioRecordingSummary& recording, std::optional<AudioRecorderSource> remembered);
// The time of a row: "elapsed/duration" while loaded, else the recording's length.
std::string recordingTimeText(const AudioRecorderService& recorder, const AudioRecordingSummary& recording,
    std::optional<AudioRecorderSource> effectiveSource);
// What the row of a take that stopped itself says: "stopped after 18:01: the disk could not keep up";
// nothing for any other recording.
std::optional<std::string> cutShortText(const AudioRecordingSummary& recording);
// The Input 2 picker: (title, tag) pairs.
std::vector<std::pair<std::string, std::string>> secondInputPickerItems(const AudioRecorderService& recorder);
// The Input 1 menu's devices (the one chosen as Input 2 left out).
std::vector<AudioInputDevice> firstInputMenuDevices(const AudioRecorderService& recorder);
// The name of a chosen device, or `missing`.
std::string deviceName(const AudioRecorderService& recorder, const std::string& uid, const std::string& missing);

} // namespace RecorderCardText

} // namespace quillfen
