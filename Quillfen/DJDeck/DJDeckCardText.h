#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class DJDeckPlayer;

// "m:ss" below an hour, "h:mm:ss" from then on; "0:00" for a negative or undefined time.
std::string djDeckTimeText(double seconds);
// The tempo readout of a row: "<n> BPM" of its played tempo, and in the TRACK 2 row, with both tempos
// known, "<n> BPM · MATCH <rate>×" of the track's own tempo and its rate; nothing without a tempo.
std::optional<std::string> djDeckBPMText(const DJDeckPlayer& player, bool isTrack2Row, bool bothHaveTempo);
// The crossfader's accessibility value: "Track 1 only", "Track 2 only", "Tracks 1 and 2 balanced" or
// "Track 1 75% · Track 2 25%".
std::string djCrossfaderAccessibilityValue(double position);

// The MIDI menu's line about the controller: the first controller listened to, "No VCI-300 connected",
// or "MIDI UNAVAILABLE" when the controller is on where MIDI input itself could not start.
std::string djMIDIControllerStatus(const std::vector<std::string>& sources, bool enabled, bool midiAvailable);
// The first dropped location that is a local audio file: an "mp3" extension in any case, or an
// extension whose type is audio. Locations are file:// URLs or paths.
std::optional<std::string> djFirstAudioFile(const std::vector<std::string>& locations);

// The payload of the Track 2 handle dragged onto the Track 1 row.
inline constexpr const char* djTrack2DragPayload = "com.halvane.dj.track2";

} // namespace quillfen
