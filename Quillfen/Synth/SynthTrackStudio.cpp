/*
 * Sums the four track buses into the live output and keeps the transport, whose play position is
 * counted in 48 kHz frames. Seeking and the status snapshot convert between beats and that
 * position at the current tempo. The per-frame mix moves the position and glides the gains that
 * the path check later reads.
 */
#include "Quillfen/Synth/SynthTrackStudio.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

void SynthTrackStudio::stop()
{
    playing = false;
    position = 0;
    for (auto& track : tracks) {
        track.recording = false;
        track.queued = false;
    }
}

void SynthTrackStudio::seek(double beat)
{
    // A seek during playback, or to NaN or infinity, is ignored.
    if (playing || !std::isfinite(beat))
        return;
    beat = std::max(beat, 0.0);
    // Outside song mode the target stays 1/960 beat short of the loop end: four bars stop at just
    // under beat 16.
    beat = songMode ? std::min(beat, 1e9) : std::min(beat, bars * 4.0 - 1.0 / 960.0);
    // Beat 4 at 120 bpm gives 96,000 frames. The cap comes before the cast because converting an
    // out-of-range double to int is undefined.
    position = static_cast<int>(std::min(beat * 60.0 / bpm * 48000.0, 2147483647.0));
}

void SynthTrackStudio::recordLive(const SynthMIDIMessage&, std::uint32_t) { }

void SynthTrackStudio::mix(double& left, double& right, const std::array<double, trackCount>& trackLeft,
    const std::array<double, trackCount>& trackRight)
{
    const bool anySolo = std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.solo; });
    for (int i = 0; i < trackCount; ++i) {
        auto& track = tracks[static_cast<std::size_t>(i)];
        // Gliding comes before the mute test, so silent tracks also reach their gain.
        track.smoothedGain += 0.002 * (track.gain - track.smoothedGain);
        // Snapping to the target lets the exact comparison with 1 in pathActive succeed.
        if (std::abs(track.smoothedGain - track.gain) < 1e-9)
            track.smoothedGain = track.gain;
        // Mute wins over solo, yet a muted solo track still silences the others.
        if (track.muted || (anySolo && !track.solo))
            continue;
        left += trackLeft[static_cast<std::size_t>(i)] * track.smoothedGain;
        right += trackRight[static_cast<std::size_t>(i)] * track.smoothedGain;
    }
    if (playing)
        position += 1;
}

bool SynthTrackStudio::pathActive() const
{
    if (midiEnabled || playing)
        return true;
    return std::any_of(tracks.begin(), tracks.end(), [](const SynthStudioTrack& t) {
        return t.effectCount > 0 || t.muted || t.solo || t.gain != 1 || t.smoothedGain != 1;
    });
}

void SynthTrackStudio::captureServiceSound(const SynthParameters& sound)
{
    // Later sounds are ignored until MIDI mode is switched off again.
    if (midiEnabled)
        return;
    midiEnabled = true;
    auto& track = tracks[static_cast<std::size_t>(selected)];
    track.sound = sound;
    track.instrumentID = std::string(rawValue(sound.instrument));
}

SynthStudioStatus SynthTrackStudio::statusSnapshot() const
{
    SynthStudioStatus status;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const auto& track = tracks[i];
        auto& info = status.tracks[i];
        info.isRecording = track.recording;
        info.isQueued = track.queued;
        info.muted = track.muted;
        info.solo = track.solo;
        info.gain = track.gain;
        info.instrumentID = track.instrumentID;
        info.drumVariation = track.drumVariation;
        info.micFrames = track.micTexture ? static_cast<int>(track.micTexture->samples().size()) : 0;
    }
    status.playing = playing;
    status.position = position;
    status.bpm = bpm;
    status.bars = bars;
    status.songMode = songMode;
    status.beat = position / 48000.0 * bpm / 60.0;
    status.lengthBeats = bars * 4.0;
    status.message = message;
    return status;
}

} // namespace quillfen
