/*
 * Advances the transport, takes and mix of all tracks from one frame counter, `position`.
 * `armMIDIRecording` readies a track, `recordLive` writes live events into the selected one, and
 * `closeNote` gives a held note its length once it ends. `mixFrame` and `mixBlock` both lead to
 * `mixChunk`, which lets `advanceMixFrame` move the transport over the frames and then runs each
 * track through its effects and gain into the sum. As mixing moves the position, the events due at
 * a frame must be handed out before that frame is mixed.
 */
#include "Quillfen/SynthStudio/SynthTrackStudio.h"

#include "Quillfen/SynthStudio/SynthInstrument.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

// The click lasts 864 frames, 18 ms at 48,000 frames a second. By then its decay, exp(-864 / 160),
// is down to about 0.0045 of the start, so cutting it there leaves hardly a step.
constexpr int clickFrames = 864;

// One number for a channel and note, so that the same pitch held on two channels counts as two
// notes: channel 2, note 60 gives 316. It is unique as long as the note is below 128.
int keyOf(std::uint8_t channel, std::uint8_t note)
{
    return channel * 128 + note;
}

} // namespace

SynthStudioStatus SynthStudioStatus::initial()
{
    SynthStudioStatus status;
    const SynthStudioTrack track;
    for (int i = 0; i < SynthTrackStudio::trackCount; ++i)
        status.tracks.push_back(track.info(i));
    return status;
}

// Frames mixed at once: every array of a chunk stays in the first level of cache.
constexpr std::size_t mixChunkFrames = 256;

// Working memory of one chunk, indexed by track and then by frame. Little of it is cleared between
// chunks, so a lane may be read only for the frames and tracks that the present chunk has filled.
struct SynthTrackStudio::MixScratch {
    using Lane = std::array<double, mixChunkFrames>;
    // Per track: its signal on the way through its chain, the loop audio it hears (0 where it hears
    // none) and, for a sidechain source, its detector level.
    std::array<Lane, SynthTrackStudio::trackCount> left;
    std::array<Lane, SynthTrackStudio::trackCount> right;
    std::array<Lane, SynthTrackStudio::trackCount> loopLeft;
    std::array<Lane, SynthTrackStudio::trackCount> loopRight;
    std::array<Lane, SynthTrackStudio::trackCount> level;
    std::array<bool, SynthTrackStudio::trackCount> hearsLoop{};
    // The sum of the tracks, the click and the frames that have one.
    Lane sumLeft;
    Lane sumRight;
    // Holds a value of this chunk only where `clicks` is set; other entries are left from earlier
    // chunks.
    Lane click;
    std::array<bool, mixChunkFrames> clicks{};
    // The level of a sidechain that names no track.
    Lane silence{};
};

// Every slot gets a track of its own, because the methods dereference the pointers without testing
// them.
SynthTrackStudio::SynthTrackStudio()
    : m_mix(std::make_unique<MixScratch>())
{
    for (auto& t : tracks)
        t = std::make_shared<SynthStudioTrack>();
}

// Defined here and not in the header, since the unique pointer needs the complete `MixScratch` to
// destroy it.
SynthTrackStudio::~SynthTrackStudio() = default;

std::int64_t SynthTrackStudio::loopFrames() const
{
    // 120 bpm and 4 bars give 0.5 s * 16 beats * 48,000 = 384,000 frames. A fraction is cut off:
    // 97 bpm and 1 bar give 118,762.
    return static_cast<std::int64_t>(60.0 / bpm * (bars * 4.0) * framesPerSecond);
}

std::pair<double, double> SynthTrackStudio::beatLengths() const
{
    // The song is at least as long as the loop. With 4 bars and a track whose content ends at beat
    // 20 the result is {20, 16}; with shorter tracks it is {16, 16}.
    const double loopBeats = bars * 4.0;
    double song = loopBeats;
    for (const auto& t : tracks)
        song = std::max(song, t->contentEndBeat);
    return {song, loopBeats};
}

bool SynthTrackStudio::anyTrackTakingOrHolding() const
{
    return std::any_of(
        tracks.begin(), tracks.end(), [](const auto& t) { return t->recording || t->queued || !t->pending.empty(); });
}

void SynthTrackStudio::setTempo(int newBpm, int newBars)
{
    // Recorded audio has a fixed number of frames, so a new tempo or bar count would no longer fit
    // it; its presence on any track locks both.
    if (playing || std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->audio != nullptr; }))
        return;
    // Values outside the range are corrected, not refused: 200 bpm becomes 180, and 3 bars become
    // 4.
    bpm = std::clamp(newBpm, 60, 180);
    bars = (newBars == 1 || newBars == 2 || newBars == 4 || newBars == 8) ? newBars : 4;
}

void SynthTrackStudio::play()
{
    if (!std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->hasContent(); }))
        return;
    // A song that played to its end (the transport halted there, keeping its position) plays again from
    // its beginning.
    if (songMode && pastSongEnd())
        position = 0;
    playing = true;
    // Note lengths are measured on `elapsedFrames`, which restarts from the position here and then
    // runs on without wrapping at the loop end.
    elapsedFrames = position;
    resetCursors();
    preparePlayback();
}

bool SynthTrackStudio::pastSongEnd() const
{
    // Only a take that has note storage holds the transport open. With a song of 16 beats at 120
    // bpm the halt comes once the position passes frame 768,000, which is beat 32.
    const bool takeRuns = std::any_of(
        tracks.begin(), tracks.end(), [](const auto& t) { return t->notes && (t->recording || t->queued); });
    return !takeRuns && currentBeat() > beatLengths().first + 16;
}

void SynthTrackStudio::stop()
{
    // Held notes are closed before the counters are zeroed below, because `closeNote` takes their
    // length from `elapsedFrames`.
    for (auto& t : tracks) {
        while (!t->pending.empty()) {
            const SynthPendingNote note = t->pending.back().second;
            t->pending.pop_back();
            closeNote(*t, note);
        }
        t->pedalDown.reset();
    }
    playing = false;
    position = 0;
    elapsedFrames = 0;
    resetCursors();
    for (auto& t : tracks) {
        // A queued take has not begun, so its storage holds nothing to keep and is dropped. A
        // running take keeps what it has recorded.
        if (t->queued) {
            t->audio.reset();
            t->notes.reset();
        }
        t->recording = false;
        t->queued = false;
        // Gives back the unused pages; a take in which no note was struck leaves no storage
        // behind.
        if (t->notes) {
            t->notes->trimPages();
            if (t->notes->count == 0)
                t->notes.reset();
        }
    }
}

void SynthTrackStudio::seek(double beat)
{
    // A value that is not finite has to be turned away here, as it could not be converted to a
    // frame number.
    if (playing || !std::isfinite(beat))
        return;
    // In loop mode the limit is one tick before the loop end, so the position stays inside the
    // loop: with 4 bars, beat 16 becomes about 15.999.
    beat = songMode ? std::clamp(beat, 0.0, 1e9) : std::clamp(beat, 0.0, bars * 4.0 - tick);
    position = static_cast<std::int64_t>(beat * 60.0 / bpm * framesPerSecond);
    elapsedFrames = position;
    resetCursors();
}

void SynthTrackStudio::resetCursors()
{
    const double beat = currentBeat();
    for (auto& t : tracks) {
        // Controllers and automation start from the first event and not from the position. The
        // next dispatch then runs through all that lie before it, which brings controllers and
        // effect settings to their state at this beat.
        t->controllerCursor = 0;
        t->automationCursor = 0;
        // Notes begin at the position, less the lookahead, because quantization can move a note
        // stored just before this beat to a later one. Without it such a note would be passed
        // over.
        t->noteCursor = t->notes ? t->notes->firstIndexAtOrAfter(std::max(beat - t->quantization.lookahead(), 0.0)) : 0;
    }
}

void SynthTrackStudio::preparePlayback()
{
    const double loopBeats = bars * 4.0;
    for (int i = 0; i < trackCount; ++i) {
        auto& t = track(i);
        // The selected track is prepared even when empty if MIDI is on, because `mixChunk` sends
        // the live signal through its effects.
        if ((midiEnabled && i == selected) || t.hasContent())
            t.prepareEffects();
        // Playback reads this copy, so the recorded beats stay unfolded. In a loop of 16 beats an
        // event recorded at beat 18 plays at beat 2, which breaks the order and makes the sort
        // necessary.
        t.controllerPlayback = t.controllers;
        if (!songMode) {
            for (auto& event : t.controllerPlayback)
                event.beat = std::fmod(event.beat, loopBeats);
        }
        sortControllerEvents(t.controllerPlayback);
    }
}

bool SynthTrackStudio::armMIDIRecording(int index)
{
    if (index < 0 || index >= trackCount)
        return false;
    auto& t = track(index);
    // One take at a time: arming is refused while any track records, waits or still has a held
    // note, and a track with content has to be cleared first.
    if (t.hasContent() || anyTrackTakingOrHolding())
        return false;
    midiEnabled = true;
    t.notes = std::make_shared<SynthNoteStorage>();
    // Pages and list capacity are made ready now, since recording a note or controller happens
    // where allocation is to be avoided.
    t.notes->addPage();
    t.notes->addPage();
    t.pending.reserve(SynthStudioTrack::reservedPendingNotes);
    t.controllers.reserve(t.controllers.size() + SynthStudioTrack::reservedControllerEvents);
    t.controllerPlayback.reserve(t.controllers.capacity());
    t.recordStart = elapsedFrames;
    t.contentEndBeat = 0;
    selected = index;
    // A running song is joined at once. A running loop makes the take wait for frame 0, so that it
    // covers a whole pass; only at frame 0 itself does it start directly.
    if (playing) {
        if (songMode || position == 0)
            t.recording = true;
        else
            t.queued = true;
    } else {
        t.recording = true;
        // From a standstill a song take begins at the present position, a loop take at the loop
        // start.
        if (songMode) {
            elapsedFrames = position;
            t.recordStart = position;
        } else {
            position = 0;
            elapsedFrames = 0;
            t.recordStart = 0;
        }
    }
    // The settings of each effect at arming become a point at beat 0, so playback of the take
    // begins with them whatever is changed later.
    t.automation.reserve(t.automation.size() + SynthStudioTrack::maximumEffects);
    for (const auto& pedal : t.pedals)
        t.automation.push_back({0.0, pedal->settings});
    playing = true;
    preparePlayback();
    return true;
}

// Replaces the provisional length that `recordLive` stored. The caller has already taken the note
// off the pending list; an index outside the storage is ignored.
void SynthTrackStudio::closeNote(SynthStudioTrack& t, SynthPendingNote pending)
{
    if (!t.notes || pending.index >= t.notes->count)
        return;
    SynthTrackNote note = t.notes->at(pending.index);
    // `position` would fail across the loop end. A note struck at frame 380,000 of a 384,000-frame
    // loop and released at frame 4,000 of the next pass has 8,000 elapsed frames, a third of a
    // beat at 120 bpm. The shortest length is one tick.
    note.duration = std::max(beatOf(elapsedFrames - pending.absoluteStart), tick);
    t.notes->store(note, pending.index);
    t.contentEndBeat = std::max(t.contentEndBeat, note.beat + note.duration);
    t.revision += 1;
}

void SynthTrackStudio::recordController(SynthStudioTrack& t, std::uint8_t channel, std::uint8_t controller, int value)
{
    // At the limit the event is dropped and the whole transport stops, which also closes the held
    // notes.
    if (static_cast<std::int64_t>(t.controllers.size()) >= maximumControllerEvents) {
        message = controllerLimitMessage;
        stop();
        return;
    }
    // In loop mode the beat counts from the start of the take and can exceed the loop length, as
    // controller moves are still recorded while notes are held after the take.
    const double beat = beatOf(songMode ? position : elapsedFrames - t.recordStart);
    t.controllers.push_back({beat, channel, controller, value});
    const SynthMIDIControllerEvent folded{songMode ? beat : std::fmod(beat, bars * 4.0), channel, controller, value};
    // Inserting after the events of equal or earlier beat keeps the playback list as a stable sort
    // would leave it, without the sort's scratch memory.
    t.controllerPlayback.push_back(folded);
    // The search leaves out the event just appended. For beats 1, 2, 4 and a new 2 it finds the 4,
    // and the rotation turns 1, 2, 4, 2 into 1, 2, 2, 4.
    const auto place = std::upper_bound(t.controllerPlayback.begin(), t.controllerPlayback.end() - 1, folded,
        [](const auto& a, const auto& b) { return a.beat < b.beat; });
    std::rotate(place, t.controllerPlayback.end() - 1, t.controllerPlayback.end());
}

void SynthTrackStudio::recordLive(const SynthMIDIMessage& midi, std::uint32_t seed)
{
    auto& t = selectedTrack();
    switch (midi.kind) {
    case SynthMIDIMessage::Kind::noteOn: {
        if (!t.recording || !t.notes)
            return;
        const int key = keyOf(midi.channel, midi.data1);
        // A key struck again without a release ends its earlier note first, so a key has at most
        // one pending note.
        if (const auto previous = t.takePending(key))
            closeNote(t, *previous);
        auto& store = *t.notes;
        // No page is added here; `maintainNotePages` has to keep ahead of the playing. When the
        // room runs out, the new note is dropped and the transport stops.
        if (store.freeSlots() <= 0 || store.count > SynthNoteStorage::maximumNotes - 1) {
            message = storageFullMessage;
            stop();
            return;
        }
        SynthTrackNote note;
        note.beat = currentBeat();
        // A provisional length up to the loop end, at least 0.01 beats, until the release is
        // known.
        note.duration = std::max(bars * 4.0 - note.beat, 0.01);
        note.id = static_cast<std::uint32_t>(store.count + 1);
        note.seed = seed;
        note.pitch = midi.data1;
        note.velocity = midi.data2;
        note.channel = midi.channel;
        // The note goes into the slot at `count`, and the pending entry names that same slot, so
        // the count is raised only after both.
        store.store(note, store.count);
        t.addPending(key, {store.count, elapsedFrames});
        store.count += 1;
        t.revision += 1;
        return;
    }
    case SynthMIDIMessage::Kind::noteOff: {
        const int key = keyOf(midi.channel, midi.data1);
        // All tracks are searched, because the selection may have changed while the key was down.
        for (auto& other : tracks) {
            if (const auto held = other->takePending(key))
                closeNote(*other, *held);
        }
        return;
    }
    case SynthMIDIMessage::Kind::controlChange:
        // Control changes are taken beyond the end of the take as long as notes are held; pitch
        // bend and channel pressure below are taken only during it.
        if (!t.recording && !t.holdsNotes())
            return;
        recordController(t, midi.channel, midi.data1, midi.data2);
        // Controller 64 is the sustain pedal, down from value 64 upwards.
        if (midi.data1 == 64)
            t.pedalDown.set(midi.channel, midi.data2 >= 64);
        return;
    case SynthMIDIMessage::Kind::pitchBend:
        if (t.recording)
            recordController(t, midi.channel, SynthMIDIControllerEvent::pitchBend, midi.value);
        return;
    case SynthMIDIMessage::Kind::channelPressure:
        if (t.recording)
            recordController(t, midi.channel, SynthMIDIControllerEvent::channelPressure, midi.value);
        return;
    }
}

double SynthTrackStudio::playingBeat(const SynthStudioTrack& t, const SynthTrackNote& note) const
{
    const double beat = t.quantization.quantizedBeat(note.beat);
    // Quantization could move a late note onto the loop end, a beat the loop never reaches.
    // `dispatchEvents` and `idleFrames` both go by this beat, so they agree on when a note is due.
    return songMode ? beat : std::min(beat, bars * 4.0 - tick);
}

// Needs loop audio and a position inside it. The gain rises over the first 96 frames and falls
// over the last 96, 2 ms each, to avoid a jump where the loop wraps: 0 at frame 0, 0.5 at frame
// 48.
double SynthTrackStudio::loopAudioFrame(const SynthStudioTrack& t, int channel) const
{
    const auto frames = static_cast<std::int64_t>(t.audio->frames());
    const double fade = std::min(static_cast<double>(std::min(frames - position - 1, position)) / 96.0, 1.0);
    return fade * t.audio->samples()[2 * position + channel];
}

std::pair<double, double> SynthTrackStudio::mixFrame(double liveLeft, double liveRight,
    const std::array<double, trackCount>& trackLeft, const std::array<double, trackCount>& trackRight)
{
    // A single frame is mixed as a chunk of one, so both ways of mixing share the same arithmetic.
    std::array<const double*, trackCount> lefts{};
    std::array<const double*, trackCount> rights{};
    for (std::size_t t = 0; t < lefts.size(); ++t) {
        lefts[t] = &trackLeft[t];
        rights[t] = &trackRight[t];
    }
    double outLeft = 0;
    double outRight = 0;
    mixChunk(&liveLeft, &liveRight, lefts, rights, 1, &outLeft, &outRight);
    return {outLeft, outRight};
}

void SynthTrackStudio::mixBlock(const double* liveLeft, const double* liveRight,
    const std::array<const double*, trackCount>& trackLeft, const std::array<const double*, trackCount>& trackRight,
    std::size_t frames, double* outLeft, double* outRight)
{
    // 600 frames are mixed as 256, 256 and 88, as the scratch holds no more at once.
    for (std::size_t done = 0; done < frames; done += mixChunkFrames) {
        const std::size_t count = std::min(frames - done, mixChunkFrames);
        std::array<const double*, trackCount> lefts{};
        std::array<const double*, trackCount> rights{};
        for (std::size_t t = 0; t < lefts.size(); ++t) {
            lefts[t] = trackLeft[t] + done;
            rights[t] = trackRight[t] + done;
        }
        mixChunk(liveLeft + done, liveRight + done, lefts, rights, count, outLeft + done, outRight + done);
    }
}

void SynthTrackStudio::advanceMixFrame(std::size_t i, double liveLeft, double liveRight)
{
    auto& mix = *m_mix;
    // `dispatchEvents` also starts queued takes and sets their `recordStart`; here they start for
    // a frame at which it did not get that far.
    if (playing && position == 0) {
        for (auto& t : tracks) {
            if (t->queued) {
                t->recording = true;
                t->queued = false;
            }
        }
    }
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        auto& t = *tracks[j];
        double left = 0;
        double right = 0;
        // The loop audio of this frame, not while the track waits for its take.
        if (playing && t.audio && !t.queued && position < t.audio->frames()) {
            // A take overwrites the audio with the live signal, before any effects, and the track
            // hears no loop meanwhile. At the last frame the take ends by itself, so the next pass
            // plays it.
            if (t.recording) {
                float* frame = t.audio->samples() + 2 * position;
                frame[0] = static_cast<float>(liveLeft);
                frame[1] = static_cast<float>(liveRight);
                t.recordedFrames = static_cast<int>(position + 1);
                if (position + 1 == t.audio->frames())
                    t.recording = false;
            } else {
                left = loopAudioFrame(t, 0);
                right = loopAudioFrame(t, 1);
                mix.hearsLoop[j] = true;
            }
        }
        mix.loopLeft[j][i] = left;
        mix.loopRight[j][i] = right;
    }
    mix.clicks[i] = false;
    if (!playing)
        return;

    if (metronome) {
        // At 120 bpm a beat has 24,000 frames. Position 96,500 lies in beat 4, 500 frames in, so
        // it sounds; beats divisible by 4 get the higher pitch.
        const double framesPerBeat = 2880000.0 / bpm;
        const auto k = static_cast<std::int64_t>(static_cast<double>(position) / framesPerBeat);
        const double m = static_cast<double>(position) - framesPerBeat * static_cast<double>(k);
        if (m < clickFrames) {
            const double frequency = k % 4 == 0 ? 1320.0 : 880.0;
            mix.click[i] = std::sin(frequency * m * 2 * M_PI / framesPerSecond) * std::exp(-m / 160) * 0.09;
            mix.clicks[i] = true;
        }
    }
    elapsedFrames += 1;
    if (!songMode) {
        const std::int64_t length = loopFrames();
        // Note takes end with the last frame of the loop. Their content then reaches at least the
        // loop end, however early the last note stopped.
        if (position == length - 1) {
            for (auto& t : tracks) {
                if (t->notes && t->recording) {
                    t->recording = false;
                    t->contentEndBeat = std::max(t->contentEndBeat, bars * 4.0);
                }
            }
        }
        position = (position + 1) % std::max<std::int64_t>(length, 1);
    } else {
        position += 1;
        const double beat = currentBeat();
        for (auto& t : tracks) {
            if (t->recording)
                t->contentEndBeat = std::max(t->contentEndBeat, beat);
        }
        // The remaining frames of the chunk still pass through the mix, but without loop audio or
        // click, and effects can ring on.
        if (pastSongEnd())
            playing = false;
    }
}

// Takes at most `mixChunkFrames` frames. The steps run over all tracks in turn, not track by
// track, because an effect may listen to a track that comes later in the array.
void SynthTrackStudio::mixChunk(const double* liveLeft, const double* liveRight,
    const std::array<const double*, trackCount>& trackLeft, const std::array<const double*, trackCount>& trackRight,
    std::size_t frames, double* outLeft, double* outRight)
{
    auto& mix = *m_mix;
    const auto sel = static_cast<std::size_t>(selected);
    const bool anySolo = std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->solo; });

    // 1. The transport, frame by frame: what each track's loop gives, the takes, the click.
    mix.hearsLoop.fill(false);
    for (std::size_t i = 0; i < frames; ++i)
        advanceMixFrame(i, liveLeft[i], liveRight[i]);

    // 2. The detector level of each track that an effect listens to: its voices, the live signal
    // when it is the selected track, and its loop audio, before its effects.
    std::array<bool, trackCount> listened{};
    for (const auto& t : tracks) {
        for (const auto& pedal : t->pedals) {
            const auto& source = pedal->settings.sidechainTrack;
            if (source && *source >= 0 && *source < trackCount)
                listened[static_cast<std::size_t>(*source)] = true;
        }
    }
    for (std::size_t k = 0; k < listened.size(); ++k) {
        if (!listened[k])
            continue;
        for (std::size_t i = 0; i < frames; ++i) {
            double sl = trackLeft[k][i];
            double sr = trackRight[k][i];
            if (k == sel) {
                sl += liveLeft[i];
                sr += liveRight[i];
            }
            sl += mix.loopLeft[k][i];
            sr += mix.loopRight[k][i];
            // The louder side counts: -0.5 and 0.3 give 0.5. Gain, mute and solo come later, so a
            // muted track still drives the effects that listen to it.
            mix.level[k][i] = std::max(std::abs(sl), std::abs(sr));
        }
    }

    // 3. Each track: its signal through the space echo, with its loop, through the chain and its gain.
    std::fill_n(mix.sumLeft.begin(), frames, 0.0);
    std::fill_n(mix.sumRight.begin(), frames, 0.0);
    for (std::size_t j = 0; j < tracks.size(); ++j) {
        auto& t = *tracks[j];
        double* l = mix.left[j].data();
        double* r = mix.right[j].data();
        std::copy_n(trackLeft[j], frames, l);
        std::copy_n(trackRight[j], frames, r);
        if (j == sel) {
            for (std::size_t i = 0; i < frames; ++i) {
                l[i] += liveLeft[i];
                r[i] += liveRight[i];
            }
        }
        // The loop audio is added only after this effect, so just the voices and the live signal
        // go through it.
        if (t.spaceEffect)
            t.spaceEffect->processBlock(l, r, nullptr, frames, 120);
        if (mix.hearsLoop[j]) {
            for (std::size_t i = 0; i < frames; ++i) {
                l[i] += mix.loopLeft[j][i];
                r[i] += mix.loopRight[j][i];
            }
        }
        for (auto& pedal : t.pedals) {
            const auto& source = pedal->settings.sidechainTrack;
            // Null means that no sidechain is set, which differs from one that names no existing
            // track and gets silence.
            const double* level = nullptr;
            if (source)
                level = *source >= 0 && *source < trackCount ? mix.level[static_cast<std::size_t>(*source)].data()
                                                             : mix.silence.data();
            pedal->processBlock(l, r, level, frames, bpm);
        }
        // Mute wins over solo: a track with both is silent.
        const double target = (t.muted || (anySolo && !t.solo)) ? 0.0 : t.gain;
        double gain = t.smoothedGain;
        for (std::size_t i = 0; i < frames; ++i) {
            // Each frame covers 0.2 percent of the remaining distance, about 63 percent after 500
            // frames, so gain and mute changes do not click. The value reached is stored for the
            // next chunk.
            gain += 0.002 * (target - gain);
            mix.sumLeft[i] += l[i] * gain;
            mix.sumRight[i] += r[i] * gain;
        }
        t.smoothedGain = gain;
    }

    // 4. The sum, with the click where there is one.
    for (std::size_t i = 0; i < frames; ++i) {
        // The output is written last because it may lie over the live input, which the steps above
        // still read.
        outLeft[i] = mix.clicks[i] ? mix.sumLeft[i] + mix.click[i] : mix.sumLeft[i];
        outRight[i] = mix.clicks[i] ? mix.sumRight[i] + mix.click[i] : mix.sumRight[i];
    }
}

bool SynthTrackStudio::isEngaged() const
{
    if (midiEnabled || playing)
        return true;
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& t) {
        // A track set back to gain 1 still counts until its smoothed gain has arrived there too.
        return !t->pedals.empty() || t->muted || t->solo || t->gain != 1 || t->smoothedGain != 1;
    });
}

std::uint32_t SynthTrackStudio::idleFrames(std::uint32_t limit) const
{
    if (!playing || limit == 0)
        return limit;
    // The frames up to the next one that may hand something out: the loop start, a queued track's
    // start, the next note, controller move or automation point of each track. One frame is kept in
    // hand against rounding.
    std::int64_t idle = limit;
    // At frame 383,990 of a 384,000-frame loop 9 frames remain after the present one; the next is
    // the loop start.
    if (!songMode)
        idle = std::min(idle, loopFrames() - position - 1);
    const double framesPerBeat = 2880000.0 / bpm;
    const auto framesUntil = [&](double beat) {
        const double frames = beat * framesPerBeat - static_cast<double>(position);
        // An event 100 frames ahead gives 98: the event's own frame and the spare one are taken
        // off. Distant events return the limit before the conversion, so a huge distance cannot
        // overflow it.
        return frames >= static_cast<double>(limit) + 2 ? static_cast<std::int64_t>(limit)
                                                        : static_cast<std::int64_t>(std::floor(frames)) - 2;
    };
    // Half a frame in beats, the same margin by which `dispatchEvents` lets a note start early.
    const double halfFrame = bpm / 5760000.0;
    for (const auto& t : tracks) {
        if (t->recording || t->queued)
            continue;
        if (t->notes && t->noteCursor < t->notes->count) {
            const auto& note = t->notes->at(t->noteCursor);
            if (songMode || note.beat < bars * 4.0)
                idle = std::min(idle, framesUntil(playingBeat(*t, note) - halfFrame));
        }
        if (t->controllerCursor < t->controllerPlayback.size())
            idle = std::min(idle, framesUntil(t->controllerPlayback[t->controllerCursor].beat));
        if (t->automationCursor < t->automation.size())
            idle = std::min(idle, framesUntil(t->automation[t->automationCursor].beat));
    }
    // An event already due gives a negative count, which becomes 0.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(idle, 0, limit));
}

void SynthTrackStudio::clearTrack(int index)
{
    if (index < 0 || index >= trackCount)
        return;
    // The track is replaced and not emptied, so whoever still holds the old one keeps it
    // unchanged.
    tracks[static_cast<std::size_t>(index)] = std::make_shared<SynthStudioTrack>();
    if (!std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->hasContent(); }))
        stop();
}

void SynthTrackStudio::adopt(SynthTrackStudio& other)
{
    // Stopping first closes the notes held in the old tracks. Afterwards both studios point to the
    // same track objects; the selection, metronome and message are not taken over.
    stop();
    tracks = other.tracks;
    bpm = other.bpm;
    bars = other.bars;
    songMode = other.songMode;
    midiEnabled = other.midiEnabled;
}

SynthStudioStatus SynthTrackStudio::snapshot() const
{
    SynthStudioStatus status;
    status.tracks.reserve(trackCount);
    for (int i = 0; i < trackCount; ++i) {
        status.tracks.push_back(track(i).info(i));
        status.memoryBytes += track(i).memoryBytes();
    }
    const double song = beatLengths().first;
    status.playing = playing;
    status.bpm = bpm;
    status.bars = bars;
    status.songMode = songMode;
    status.beat = currentBeat();
    status.lengthBeats = song;
    // Song mode measures against the song length, loop mode against the loop's frames: frame
    // 96,000 of 384,000 gives 0.25.
    status.position = songMode
        ? status.beat / std::max(song, 1.0)
        : static_cast<double>(position) / static_cast<double>(std::max<std::int64_t>(loopFrames(), 1));
    status.message = message;
    return status;
}

void SynthTrackStudio::maintainNotePages()
{
    for (auto& t : tracks) {
        if (!t->notes)
            continue;
        if (t->recording) {
            // Adds a page as soon as less than a full one is free, up to the page limit.
            if (t->notes->freeSlots() <= SynthNoteStorage::pageCapacity - 1
                && t->notes->pageCount() <= SynthNoteStorage::maximumPagesBeforeAdding)
                t->notes->addPage();
        } else if (!t->queued && !t->holdsNotes()) {
            // A queued track keeps its spare pages for the coming take, and held notes still have
            // to be closed in the storage.
            t->notes->trimPages();
        }
    }
}

void SynthTrackStudio::captureServiceSound(const SynthParameters& sound)
{
    if (midiEnabled)
        return;
    midiEnabled = true;
    auto& t = selectedTrack();
    t.sound = sound;
    t.instrumentID = std::string(rawValue(sound.instrument));
    t.prepareEffects();
}

SynthEditorWindow SynthTrackStudio::editorWindow(int index, double from, double to) const
{
    SynthEditorWindow window;
    if (index < 0 || index >= trackCount)
        return window;
    const auto& t = track(index);
    // The storage is shared, so it outlives a later replacement in the track, while the count and
    // the notes are those of this moment.
    window.storage = t.notes;
    window.noteCount = t.notes ? t.notes->count : 0;
    window.quantization = t.quantization;
    if (t.notes)
        window.notes = t.notes->notes(from, to, 513);
    return window;
}

void SynthTrackStudio::replaceNotes(std::shared_ptr<SynthNoteStorage> storage, int index)
{
    if (index < 0 || index >= trackCount)
        return;
    auto& t = track(index);
    // The end is read before the storage is moved away on the next line. Null storage removes the
    // notes and sets the end to 0.
    t.contentEndBeat = storage ? storage->maximumEnd() : 0;
    t.notes = std::move(storage);
    t.revision += 1;
}

void SynthTrackStudio::setMicTexture(std::shared_ptr<const SynthMicTexture> texture, int index)
{
    if (index < 0 || index >= trackCount)
        return;
    auto& t = track(index);
    t.micTexture = std::move(texture);
    t.instrumentID = std::string(micSampleIdentifier);
    t.sound.instrument = SynthInstrument::aetherGlass;
}

void SynthTrackStudio::setInstrument(const std::string& identifier, int index)
{
    if (index < 0 || index >= trackCount)
        return;
    auto& t = track(index);
    if (t.audio || (identifier == micSampleIdentifier && !t.micTexture))
        return;
    t.instrumentID = identifier;
    // An identifier that names no built-in instrument is still stored, but leaves the sound's
    // instrument as it was.
    if (const auto instrument = synthInstrumentFromRawValue(identifier))
        t.sound.instrument = *instrument;
    t.prepareEffects();
}

} // namespace quillfen
