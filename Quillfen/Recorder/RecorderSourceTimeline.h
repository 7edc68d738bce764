#pragma once

#include "Quillfen/Recorder/AudioRecorderTypes.h"
#include "Quillfen/Recorder/RecorderPCMChunk.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quillfen {

// Keeps the sources of one recording on one timeline, from the recording's start to its end, so that
// the tracks of one take line up and last equally long. The timeline begins with the first audio any
// source captured: the time the sources take to open is no part of the take (a virtual or monitor
// source of the sound server may deliver nothing for a second or two after it is opened, though it
// was playing). A source that starts later than that, or pauses (an
// output that went idle delivers nothing to its monitor), gets silence for the time it missed before
// its next chunk; at the end every source that delivered audio is filled with silence up to the
// recording's length. A source whose first audio runs ahead of the timeline (a burst of audio held
// from before its place on it, or, for the first source to deliver, from before the recording began)
// loses its oldest audio, so that every track ends where the take ends, whichever source delivered
// first; the first chunk of the first source goes on at once, so only the rest of its burst can go.
// Shorter gaps, and leads of a later source, than `gapTolerance` are left alone (the sound server
// delivers in bursts). A chunk that waited for its
// processing is placed where it was captured, so that a delay in the processing is not taken for a pause of its source.
// Chunks arrive on the capture threads.
class RecorderSourceTimeline {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    using Sink = std::function<void(const RecorderPCMChunk&, AudioRecorderSource)>;

    static constexpr double gapTolerance = 0.25; // seconds
    // The largest chunk of silence handed on at once.
    static constexpr std::size_t largestSilenceBytes = 64 * 1024 * 1024;

    // The recording starts now; its timeline, with the first audio delivered.
    RecorderSourceTimeline(Now now, Sink sink);

    // Hands `chunk` on, after the silence its source missed since its last chunk. Nothing once finished,
    // nor once ended for a chunk captured after the end.
    void deliver(const RecorderPCMChunk& chunk, AudioRecorderSource source);
    // The recording ends now (the first call counts): audio captured before, which may still wait for
    // its processing, is still taken.
    void end();
    // Fills every source that delivered audio up to the recording's length (to its end, or now when it
    // has none); later chunks are dropped.
    void finish();

private:
    struct Track {
        std::int64_t frames = 0; // handed on so far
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
    // more than `beyond` frames: at most `upTo` frames.
    struct Trim {
        std::int64_t upTo = 0;
        std::int64_t beyond = 0;
    };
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
    // The last `frames` frames of `chunk` (fewer than it holds).
    static RecorderPCMChunk tail(const RecorderPCMChunk& chunk, std::int64_t frames);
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
};

} // namespace quillfen
