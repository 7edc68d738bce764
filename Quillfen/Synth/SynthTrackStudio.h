#pragma once

#include "Quillfen/Synth/SynthMIDIMessage.h"
#include "Quillfen/Synth/SynthMicTexture.h"
#include "Quillfen/SynthStudio/SynthParameters.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// One recorded studio note (beats at the studio's tempo).
struct SynthTrackNote {
    double beat = 0;
    double duration = 0;
    std::uint32_t id = 0;
    std::uint32_t seed = 0;
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
    std::uint8_t channel = 0;
    std::uint8_t reserved = 0;
};

// One of the studio's four tracks, as the renderer reads it.
struct SynthStudioTrack {
    SynthParameters sound{SynthInstrument::aetherGlass, 0, 0.48, 0.28, 0.2, 0.28, 0.82};
    std::string instrumentID = "aetherGlass";
    double drumVariation = 0.35;
    std::shared_ptr<const SynthMicTexture> micTexture;
    bool recording = false;
    bool queued = false;
    bool muted = false;
    bool solo = false;
    double gain = 1;
    double smoothedGain = 1;
    int effectCount = 0;
};

// The published row of one track.
struct SynthTrackInfo {
    bool hasAudio = false;
    bool isRecording = false;
    bool isQueued = false;
    bool muted = false;
    bool solo = false;
    double gain = 1;
    std::string instrumentID = "aetherGlass";
    double drumVariation = 0.35;
    int micFrames = 0;
    int noteCount = 0;

    bool operator==(const SynthTrackInfo&) const = default;
};

// A snapshot of the studio for the views.
struct SynthStudioStatus {
    std::vector<SynthTrackInfo> tracks = std::vector<SynthTrackInfo>(4);
    bool playing = false;
    int position = 0;
    int bpm = 120;
    int bars = 4;
    bool songMode = true;
    double beat = 0;
    double lengthBeats = 16;
    std::optional<std::string> message;

    bool operator==(const SynthStudioStatus&) const = default;
};

// The multitrack studio's core as the renderer drives it: four track buses with their sound,
// instrument, gain, mute and solo. Recording, note playback and track effects are the studio's own
// work and are added there; this core records nothing and schedules no notes, so `advance` has
// nothing to play. Every member is used under the renderer's lock.
class SynthTrackStudio {
public:
    static constexpr int trackCount = 4;

    std::array<SynthStudioTrack, trackCount> tracks;
    int selected = 0;
    bool playing = false;
    int position = 0;
    int bpm = 120;
    int bars = 4;
    bool metronome = false;
    bool midiEnabled = false;
    bool songMode = true;
    std::optional<std::string> message;

    // Ends playback: stopped, position 0, no track recording or queued.
    void stop();
    void seek(double beat);
    // Records one live message into the selected track while MIDI mode is on.
    void recordLive(const SynthMIDIMessage& message, std::uint32_t seed);
    // Calls the note and controller handlers for the events due at the play position.
    template <typename NoteHandler, typename ControllerHandler> void advance(NoteHandler&&, ControllerHandler&&) { }
    // How many of the frames after the present one, at most `limit`, have nothing due for `advance`:
    // the renderer renders them in one block.
    std::uint32_t idleFrames(std::uint32_t limit) const { return limit; }
    // Mixes the four saturated track buses (gain, mute, solo) onto the live output and advances the
    // play position while playing.
    void mix(double& left, double& right, const std::array<double, trackCount>& trackLeft,
        const std::array<double, trackCount>& trackRight);
    bool pathActive() const;
    // While MIDI mode is off: switches it on and stores the sound into the selected track.
    void captureServiceSound(const SynthParameters& sound);
    SynthStudioStatus statusSnapshot() const;
};

} // namespace quillfen
