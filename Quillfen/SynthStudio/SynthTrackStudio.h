#pragma once

#include "Quillfen/Synth/SynthMIDIMessage.h"
#include "Quillfen/SynthStudio/SynthStudioTrack.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillfen {

// The studio as the views see it: a value copy taken under the renderer's lock.
struct SynthStudioStatus {
    std::vector<SynthTrackInfo> tracks;
    bool playing = false;
    double position = 0; // progress 0...1
    int bpm = 120;
    int bars = 4;
    std::int64_t memoryBytes = 0;
    bool songMode = true;
    double beat = 0;
    double lengthBeats = 16;
    std::optional<std::string> message;

    // Four new tracks, stopped at 120 bpm, 4 bars, song mode.
    static SynthStudioStatus initial();
    bool operator==(const SynthStudioStatus&) const = default;
};

// What the piano roll needs of one track for a beat range.
struct SynthEditorWindow {
    std::shared_ptr<SynthNoteStorage> storage;
    std::int64_t noteCount = 0;
    SynthQuantization quantization;
    std::vector<SynthTrackNote> notes; // at most 513
};

// The synthesizer's four-track looper and song recorder. The renderer owns the one studio and uses
// it only under its lock: once a frame it hands out the due notes and controller moves
// (`dispatchEvents`), renders its voices, then mixes the live and track signals (`mixFrame`). The
// studio has no lock of its own, and nothing on the per-frame paths allocates. Time runs on a fixed
// clock of 48,000 frames a second; beats are quarter notes at the integer tempo.
class SynthTrackStudio {
public:
    static constexpr int trackCount = 4;
    static constexpr double framesPerSecond = 48000;
    static constexpr double tick = 1.0 / 960;
    static constexpr std::int64_t maximumControllerEvents = 100000;
    static constexpr std::size_t maximumAutomationPoints = 16384;
    static constexpr const char* storageFullMessage
        = "MIDI storage is full. Recording stopped; recorded notes are preserved.";
    static constexpr const char* controllerLimitMessage = "Controller limit reached. Recording stopped.";
    static constexpr const char* automationLimitMessage
        = "Effect automation limit reached. Recording stopped; your take is preserved.";

    SynthTrackStudio();
    ~SynthTrackStudio();

    // Transport.
    void setTempo(int newBpm, int newBars);
    void play();
    void stop();
    void seek(double beat);

    // Recording.
    bool armMIDIRecording(int track);
    void recordLive(const SynthMIDIMessage& message, std::uint32_t seed);

    // Per frame, in the order dispatch, voices, mix.
    template <typename NoteHandler, typename ControllerHandler>
    void dispatchEvents(NoteHandler&& onNote, ControllerHandler&& onController);
    std::pair<double, double> mixFrame(double liveLeft, double liveRight,
        const std::array<double, trackCount>& trackLeft, const std::array<double, trackCount>& trackRight);
    // `frames` frames of the mix at once, exactly as that many `mixFrame` calls would give them, for a
    // stretch of frames in which nothing is handed out. The output may be written over the live input.
    void mixBlock(const double* liveLeft, const double* liveRight,
        const std::array<const double*, trackCount>& trackLeft, const std::array<const double*, trackCount>& trackRight,
        std::size_t frames, double* outLeft, double* outRight);
    // Whether the renderer sends its output through `mixFrame`.
    bool isEngaged() const;
    // How many of the frames after the present one, at most `limit`, hand out nothing: the renderer
    // renders them as one block.
    std::uint32_t idleFrames(std::uint32_t limit) const;

    void clearTrack(int index);
    void adopt(SynthTrackStudio& other);
    SynthStudioStatus snapshot() const;
    void resetCursors();
    void preparePlayback();
    // (song length, loop length) in beats.
    std::pair<double, double> beatLengths() const;
    // Song mode: whether the position lies where the transport halts (16 beats past the song, no take
    // running or queued).
    bool pastSongEnd() const;

    // The engine's upkeep and edits (main thread, under the lock).
    // Keeps a page ahead of each recording track and trims idle tracks' stores.
    void maintainNotePages();
    // While MIDI mode is off: switches it on and gives the selected track the sound.
    void captureServiceSound(const SynthParameters& sound);
    SynthEditorWindow editorWindow(int track, double from, double to) const;
    void replaceNotes(std::shared_ptr<SynthNoteStorage> storage, int track);
    void setMicTexture(std::shared_ptr<const SynthMicTexture> texture, int track);
    // Sets what a track plays: only without loop audio, and the microphone sampler only with a texture.
    void setInstrument(const std::string& identifier, int track);

    double beatOf(std::int64_t frames) const { return static_cast<double>(frames) / framesPerSecond * bpm / 60.0; }
    double currentBeat() const { return beatOf(position); }
    std::int64_t loopFrames() const;
    SynthStudioTrack& track(int index) { return *tracks[static_cast<std::size_t>(index)]; }
    const SynthStudioTrack& track(int index) const { return *tracks[static_cast<std::size_t>(index)]; }
    SynthStudioTrack& selectedTrack() { return track(selected); }
    bool anyTrackTakingOrHolding() const;

    std::array<std::shared_ptr<SynthStudioTrack>, trackCount> tracks;
    int selected = 0;
    bool playing = false;
    std::int64_t position = 0;
    int bpm = 120;
    int bars = 4;
    bool metronome = false;
    bool midiEnabled = false;
    bool songMode = true;
    std::int64_t elapsedFrames = 0;
    std::optional<std::string> message;
    double eventEndBeat = std::numeric_limits<double>::infinity();

private:
    struct MixScratch;
    // Up to `mixChunkFrames` frames of `mixBlock`.
    void mixChunk(const double* liveLeft, const double* liveRight,
        const std::array<const double*, trackCount>& trackLeft, const std::array<const double*, trackCount>& trackRight,
        std::size_t frames, double* outLeft, double* outRight);
    // One frame of the transport for the mix: queued takes starting, loop audio heard or recorded, the
    // click, the position moving on. Fills frame `i` of the scratch.
    void advanceMixFrame(std::size_t i, double liveLeft, double liveRight);
    void closeNote(SynthStudioTrack& track, SynthPendingNote note);
    void recordController(SynthStudioTrack& track, std::uint8_t channel, std::uint8_t controller, int value);
    // The beat at which a track's note plays: quantized, and in loop mode before the loop end.
    double playingBeat(const SynthStudioTrack& track, const SynthTrackNote& note) const;
    double loopAudioFrame(const SynthStudioTrack& track, int channel) const;

    // The mix's working arrays, made with the studio so that mixing never allocates.
    std::unique_ptr<MixScratch> m_mix;
};

template <typename NoteHandler, typename ControllerHandler>
void SynthTrackStudio::dispatchEvents(NoteHandler&& onNote, ControllerHandler&& onController)
{
    const double e = currentBeat();
    if (!playing || !(e < eventEndBeat))
        return;
    if (position == 0)
        resetCursors();
    const double loopBeats = bars * 4.0;
    const double halfFrame = bpm / 5760000.0;
    for (int j = 0; j < trackCount; ++j) {
        auto& t = track(j);
        if (position == 0 && t.queued) {
            t.recording = true;
            t.queued = false;
            t.recordStart = elapsedFrames;
        }
        if (t.recording || t.queued)
            continue;
        if (t.notes) {
            while (t.noteCursor < t.notes->count) {
                const SynthTrackNote& note = t.notes->at(t.noteCursor);
                if (!songMode && note.beat >= loopBeats)
                    break;
                if (playingBeat(t, note) > e + halfFrame)
                    break;
                ++t.noteCursor;
                if (e - playingBeat(t, note) < 0.01)
                    onNote(j, note);
            }
        }
        while (t.controllerCursor < t.controllerPlayback.size() && t.controllerPlayback[t.controllerCursor].beat <= e) {
            const auto& event = t.controllerPlayback[t.controllerCursor];
            onController(j, event.channel, event.controller, event.value);
            ++t.controllerCursor;
        }
        while (t.automationCursor < t.automation.size() && t.automation[t.automationCursor].beat <= e) {
            const auto& point = t.automation[t.automationCursor];
            for (auto& pedal : t.pedals) {
                if (pedal->settings.id == point.settings.id) {
                    pedal->settings = point.settings;
                    break;
                }
            }
            ++t.automationCursor;
        }
    }
}

} // namespace quillfen
