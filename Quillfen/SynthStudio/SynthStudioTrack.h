#pragma once

#include "Quillfen/Synth/SynthMicTexture.h"
#include "Quillfen/SynthStudio/SynthNoteStorage.h"
#include "Quillfen/SynthStudio/SynthParameters.h"
#include "Quillfen/SynthStudio/SynthPedalDSP.h"
#include "Quillfen/SynthStudio/SynthQuantization.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {

// A track's stereo audio loop: `frames` frames of interleaved 32-bit floats, zero-filled when made;
// never resized.
class SynthLoopAudio {
public:
    static constexpr int maximumFrames = 1536000;

    // The frame count is clamped to 1...1,536,000.
    explicit SynthLoopAudio(std::int64_t frames);

    int frames() const { return m_frames; }
    float* samples() { return m_samples.get(); }
    const float* samples() const { return m_samples.get(); }

private:
    int m_frames;
    std::unique_ptr<float[]> m_samples;
};

// The published row of one track.
struct SynthTrackInfo {
    int id = 0;
    bool hasAudio = false;
    bool isRecording = false;
    bool isQueued = false;
    bool muted = false;
    bool solo = false;
    double gain = 1;
    std::vector<SynthPedalSettings> pedals;
    std::string instrumentID = "aetherGlass";
    double drumVariation = 0.35;
    int micFrames = 0;
    std::int64_t noteCount = 0;
    SynthQuantization quantization;
    int automationCount = 0;

    bool operator==(const SynthTrackInfo&) const = default;
};

// One lane of the studio: the sound its notes play with, its recorded notes, controller moves,
// effect automation and loop audio, its effect chain and space echo, its mix settings and the
// bookkeeping of recording and playback. Used only under the renderer's lock.
class SynthStudioTrack {
public:
    static constexpr std::size_t maximumEffects = 4;
    static constexpr std::size_t reservedPendingNotes = 128;
    static constexpr std::size_t reservedControllerEvents = 1024;

    SynthStudioTrack();

    SynthTrackInfo info(int id) const;
    std::int64_t memoryBytes() const;
    // Gives the chain's delay effects their buffers and makes the space echo when the sound has space.
    void prepareEffects();
    // Brings the space echo in line with the sound's space after a sound change: made when there is
    // space and none exists, otherwise its mix, amount and character follow the space.
    void updateSpaceEcho();
    bool hasNotes() const { return notes && notes->count > 0; }
    // Loop audio or at least one note.
    bool hasContent() const { return audio || hasNotes(); }
    bool holdsNotes() const { return !pending.empty() || pedalDown.any(); }

    // The held note of a key (channel x 128 + note), if any; removing it hands it back.
    std::optional<SynthPendingNote> takePending(int key);
    void addPending(int key, SynthPendingNote note) { pending.emplace_back(key, note); }

    std::shared_ptr<SynthLoopAudio> audio;
    int recordedFrames = 0;
    bool recording = false;
    bool queued = false;
    bool muted = false;
    bool solo = false;
    double gain = 1.0;
    double smoothedGain = 1.0;
    std::vector<std::unique_ptr<SynthPedalDSP>> pedals;
    SynthParameters sound{SynthInstrument::aetherGlass, 0, 0.62, 0.48, 0.38, 0.58, 0.72};
    std::string instrumentID = "aetherGlass";
    double drumVariation = 0.35;
    std::shared_ptr<const SynthMicTexture> micTexture;
    std::shared_ptr<SynthNoteStorage> notes;
    // Held notes by key, in the order they started; room for 128 is reserved when a take starts.
    std::vector<std::pair<int, SynthPendingNote>> pending;
    std::vector<SynthMIDIControllerEvent> controllers;
    std::vector<SynthMIDIControllerEvent> controllerPlayback;
    std::bitset<256> pedalDown;
    std::vector<SynthEffectAutomation> automation;
    SynthQuantization quantization;
    std::int64_t noteCursor = 0;
    std::size_t controllerCursor = 0;
    std::size_t automationCursor = 0;
    std::unique_ptr<SynthPedalDSP> spaceEffect;
    std::int64_t recordStart = 0;
    double contentEndBeat = 0;
    std::uint64_t revision = 0;
};

// The space echo's settings for a space value: the same delay and feedback as the renderer's echo.
SynthPedalSettings synthSpaceEchoSettings(const Uuid& id, double space);

} // namespace quillfen
