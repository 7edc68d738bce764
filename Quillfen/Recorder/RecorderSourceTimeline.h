#pragma once

#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quillfen {

// Keeps the sources of one recording on one timeline, from the recording's start to its end, so that
// the tracks of one take line up and last equally long: the take's length. The timeline begins with the
// first audio any source captured: the time the sources take to open is no part of the take (a virtual
// or monitor source of the sound server may deliver nothing for a second or two after it is opened,
// though it was playing). A source that starts later than that, or pauses (an output that went idle
// delivers nothing to its monitor), gets silence for the time it missed before its next chunk; at the
// end every source that delivered audio is filled with silence up to the take's length.
// A source never runs ahead of the take's clock: audio that would (a burst, a sink rendering ahead of
// the clock) waits here and goes on as the clock reaches it, and what still waits when the take ends
// lies beyond it and is cut (but for the first source's burst that nothing at its pace followed, which
// keeps all it brought). Only a source's first audio loses its lead, the oldest first, once the
// source shows its pace and keeps that lead: it held audio from before the recording began, or before
// its place on the timeline. The first chunk of the first source goes on at once (as far as the clock
// has come), so only the rest of its burst can go. Shorter gaps, and leads of a later source, than
// `gapTolerance` are left alone (the sound server delivers in bursts). A chunk that waited for its
// processing is placed where it was captured, so that a delay in the processing is not taken for a
// pause of its source. Chunks arrive on the capture threads.
class RecorderSourceTimeline {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    using Sink = std::function<void(const RecorderPCMChunk&, AudioRecorderSource)>;

    static constexpr double gapTolerance = 0.25; // seconds
    // The largest chunk of silence handed on at once.
    static constexpr std::size_t largestSilenceBytes = 64 * 1024 * 1024;
    // The most audio of one source that waits for the clock; beyond it the oldest waiting audio goes.
    static constexpr double longestLead = 30; // seconds

    // The recording starts now; its timeline, with the first audio delivered.
    RecorderSourceTimeline(Now now, Sink sink);

    // Hands `chunk` on, after the silence its source missed since its last chunk. Nothing once finished,
    // nor once ended for a chunk captured after the end.
    void deliver(const RecorderPCMChunk& chunk, AudioRecorderSource source);
    // The recording ends now (the first call counts): audio captured before, which may still wait for
    // its processing, is still taken.
    void end();
    // Fills every source that delivered audio up to the take's length (to its end, or now when it has
    // none), cuts what waits beyond it; later chunks are dropped. The take's length in seconds (that of
    // the first call).
    double finish();

private:
    struct Track {
        std::int64_t frames = 0; // handed on so far
        std::deque<RecorderPCMChunk> ahead; // placed after those, waiting for the clock to reach it
        std::int64_t aheadFrames = 0;
        std::uint32_t sampleRate = 0; // of the last chunk; 0 before the first
        std::uint16_t channelCount = 0;
        bool opened = false; // its first audio placed
        // Its first chunk went on at once, the only source's audio then: the rest of its burst can
        // only reach back before the recording's start.
        bool leads = false;
        std::vector<RecorderPCMChunk> opening; // its first audio, handed on at once, not yet placed
        double openingAt = 0; // when the last of it was captured
    };
    // What of the audio placed may be trimmed, the oldest first, when it runs ahead of the timeline by
    // more than `beyond` frames: at most `upTo` frames, from what waits for the clock first when `ahead`.
    // With `whole` the audio goes on at once, whether or not the clock has reached it.
    struct Trim {
        std::int64_t upTo = 0;
        std::int64_t beyond = 0;
        bool ahead = false;
        bool whole = false;
    };
    // Where the track's audio placed so far ends, in its frames: handed on and waiting.
    static std::int64_t placed(const Track& track) { return track.frames + track.aheadFrames; }
    // The frame the take's clock has reached in the track's format, now (at most the take's end); under the lock.
    std::int64_t clockFrame(const Track& track) const;
    // Hands `chunk` on as far as `clock` (a frame), keeping the rest waiting; under the lock.
    void handOn(Track& track, const RecorderPCMChunk& chunk, std::int64_t clock, AudioRecorderSource source);
    // Hands on what waits for the clock up to `clock`; under the lock.
    void release(Track& track, std::int64_t clock, AudioRecorderSource source);
    // Lets go of up to `frames` frames of what waits, the oldest first; under the lock.
    void dropAhead(Track& track, std::int64_t frames);
    // Hands on `frames` frames of silence in the track's format; under the lock.
    void silence(Track& track, std::int64_t frames, AudioRecorderSource source);
    // Places the first audio a source handed on at once, if it waits; under the lock.
    void placeOpening(Track& track, AudioRecorderSource source);
    // Hands on `chunks`, the last of them captured at `capturedAt`, after the silence their source
    // missed, without what `trim` lets go of what ran ahead of the timeline; under the lock.
    void place(Track& track, const std::vector<RecorderPCMChunk>& chunks, double capturedAt, AudioRecorderSource source,
        Trim trim);
    // Whether no other source has handed on audio yet; under the lock.
    bool onlySourceWithAudio(AudioRecorderSource source) const;
    // The last, or the first, `frames` frames of `chunk` (fewer than it holds).
    static RecorderPCMChunk tail(const RecorderPCMChunk& chunk, std::int64_t frames);
    static RecorderPCMChunk head(const RecorderPCMChunk& chunk, std::int64_t frames);
    double elapsed() const;

    Now m_now;
    Sink m_sink;
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
    std::array<Track, 3> m_tracks;
    // Where the take begins, in seconds from the start: where the first audio delivered begins, moved back
    // (never before the start) for a burst in the first second of a source alone on the timeline.
    std::optional<double> m_origin;
    std::optional<double> m_end; // seconds from the start
    bool m_finished = false;
    double m_length = 0; // seconds, once finished
};

} // namespace quillfen
