#include "Quillfen/Recorder/RecorderSourceTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace quillfen {

RecorderSourceTimeline::RecorderSourceTimeline(Now now, Sink sink)
    : m_now(std::move(now))
    , m_sink(std::move(sink))
    , m_start(m_now())
{
}

double RecorderSourceTimeline::elapsed() const
{
    return std::max(0.0, std::chrono::duration<double>(m_now() - m_start).count());
}

std::int64_t RecorderSourceTimeline::clockFrame(const Track& track) const
{
    const double now = m_end ? std::min(elapsed(), *m_end) : elapsed();
    return std::llround(std::max(0.0, now - m_origin.value_or(0.0)) * track.sampleRate);
}

// Within this much of the clock a chunk goes on whole (the clock is read in whole frames).
static std::int64_t slackFrames(std::uint32_t rate)
{
    return rate / 500;
}

void RecorderSourceTimeline::handOn(
    Track& track, const RecorderPCMChunk& chunk, std::int64_t clock, AudioRecorderSource source)
{
    const std::int64_t count = chunk.frameCount();
    const std::int64_t room = track.ahead.empty() ? clock - track.frames : 0;
    if (room >= count - slackFrames(track.sampleRate)) {
        m_sink(chunk, source);
        track.frames += count;
        return;
    }
    if (room > 0) {
        m_sink(head(chunk, room), source);
        track.frames += room;
        track.ahead.push_back(tail(chunk, count - room));
    } else {
        track.ahead.push_back(chunk);
    }
    track.aheadFrames += count - std::max<std::int64_t>(room, 0);
    const auto longest = static_cast<std::int64_t>(longestLead * track.sampleRate);
    if (track.aheadFrames > longest)
        dropAhead(track, track.aheadFrames - longest);
}

void RecorderSourceTimeline::release(Track& track, std::int64_t clock, AudioRecorderSource source)
{
    while (!track.ahead.empty() && track.frames < clock) {
        const RecorderPCMChunk chunk = track.ahead.front();
        const std::int64_t count = chunk.frameCount();
        const std::int64_t room = clock - track.frames;
        track.ahead.pop_front();
        if (room >= count - slackFrames(track.sampleRate)) {
            m_sink(chunk, source);
            track.frames += count;
            track.aheadFrames -= count;
        } else {
            m_sink(head(chunk, room), source);
            track.frames += room;
            track.aheadFrames -= room;
            track.ahead.push_front(tail(chunk, count - room));
        }
    }
}

void RecorderSourceTimeline::dropAhead(Track& track, std::int64_t frames)
{
    while (frames > 0 && !track.ahead.empty()) {
        const std::int64_t count = track.ahead.front().frameCount();
        if (count <= frames) {
            track.ahead.pop_front();
            track.aheadFrames -= count;
            frames -= count;
        } else {
            track.ahead.front() = tail(track.ahead.front(), count - frames);
            track.aheadFrames -= frames;
            frames = 0;
        }
    }
}

void RecorderSourceTimeline::silence(Track& track, std::int64_t frames, AudioRecorderSource source)
{
    const std::size_t frameBytes = std::size_t(track.channelCount) * 2;
    if (frames <= 0 || frameBytes == 0)
        return;
    const auto largest = static_cast<std::int64_t>(largestSilenceBytes / frameBytes);
    while (frames > 0) {
        const std::int64_t now = std::min(frames, largest);
        RecorderPCMChunk chunk;
        chunk.pcm16Interleaved = std::make_shared<std::vector<std::uint8_t>>(std::size_t(now) * frameBytes, 0);
        chunk.sampleRate = track.sampleRate;
        chunk.channelCount = track.channelCount;
        m_sink(chunk, source);
        track.frames += now;
        frames -= now;
    }
}

void RecorderSourceTimeline::deliver(const RecorderPCMChunk& chunk, AudioRecorderSource source)
{
    const std::int64_t frames = chunk.frameCount();
    if (frames < 1 || chunk.sampleRate == 0)
        return;
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    // When this chunk's last sample was captured (not when it came after waiting for its processing).
    const double capturedAt = std::max(0.0, elapsed() - std::max(chunk.heldSeconds, 0.0));
    if (m_end && capturedAt - double(frames) / chunk.sampleRate >= *m_end)
        return;
    if (!m_origin)
        m_origin = std::max(0.0, capturedAt - double(frames) / chunk.sampleRate);
    // What waited for the clock goes on as far as it has come, for every other source (this one's when
    // its chunk is placed: a first burst may lose it first).
    for (std::size_t i = 0; i < m_tracks.size(); ++i)
        if (i != static_cast<std::size_t>(source) && !m_tracks[i].ahead.empty())
            release(m_tracks[i], clockFrame(m_tracks[i]), static_cast<AudioRecorderSource>(i));
    Track& track = m_tracks[static_cast<std::size_t>(source)];
    if (track.sampleRate != chunk.sampleRate || track.channelCount != chunk.channelCount) {
        placeOpening(track, source);
        // A part in the old format ends with the audio it has: what waits goes on with it.
        release(track, placed(track), source);
        // A new format starts a new part: its timeline is counted in its own frames.
        const double seconds = track.sampleRate == 0 ? 0.0 : double(track.frames) / track.sampleRate;
        track.sampleRate = chunk.sampleRate;
        track.channelCount = chunk.channelCount;
        track.frames = std::llround(seconds * chunk.sampleRate);
    }
    // A source's first audio may come in a burst (what the server held before the first read, handed on
    // at once): it is kept together until the source delivers at its pace, so that it is placed as one.
    // The first chunk of the only source with audio goes on at once (a source at its pace is never held
    // back); the rest of its burst, if one follows, waits.
    if (!track.opened) {
        const bool first = placed(track) == 0 && track.opening.empty();
        if (first || capturedAt - track.openingAt < 0.5 * double(frames) / chunk.sampleRate) {
            if (first && onlySourceWithAudio(source)) {
                // A block of the usual size goes on whole; of a longer one, what the clock has reached.
                track.leads = true;
                place(track, {chunk}, capturedAt, source,
                    Trim{0, 0, false, double(frames) <= gapTolerance * chunk.sampleRate});
            } else {
                track.opening.push_back(chunk);
            }
            track.openingAt = capturedAt;
            return;
        }
        track.opened = true;
        if (track.leads && (!track.opening.empty() || !track.ahead.empty())) {
            // The burst of the first source (the rest of its first chunk, or the chunks that came with
            // it) is judged by the chunk that shows its pace: a source that keeps the lead its burst
            // gave it had held that audio from before the recording began, and loses it (of the burst,
            // the oldest first); a source that went quiet for as long (a sink rendering ahead of the
            // clock) keeps it.
            std::vector<RecorderPCMChunk> chunks = std::exchange(track.opening, {});
            std::int64_t held = track.aheadFrames;
            for (const RecorderPCMChunk& waiting : chunks)
                held += waiting.frameCount();
            chunks.push_back(chunk);
            place(track, chunks, capturedAt, source, Trim{held, 0, true});
            return;
        }
        placeOpening(track, source);
    }
    place(track, {chunk}, capturedAt, source, {});
}

void RecorderSourceTimeline::placeOpening(Track& track, AudioRecorderSource source)
{
    if (track.opening.empty())
        return;
    track.opened = true;
    std::vector<RecorderPCMChunk> chunks = std::exchange(track.opening, {});
    // The first source's burst that nothing at its pace followed keeps all it brought: nothing shows
    // whether it was held from before the recording or delivered ahead. Another source's first audio
    // loses what runs ahead of its place on the timeline.
    Trim trim;
    if (!track.leads) {
        for (const RecorderPCMChunk& chunk : chunks)
            trim.upTo += chunk.frameCount();
        trim.beyond = static_cast<std::int64_t>(gapTolerance * track.sampleRate);
    }
    place(track, chunks, track.openingAt, source, trim);
}

void RecorderSourceTimeline::place(
    Track& track, const std::vector<RecorderPCMChunk>& chunks, double capturedAt, AudioRecorderSource source, Trim trim)
{
    std::int64_t frames = 0;
    for (const RecorderPCMChunk& chunk : chunks)
        frames += chunk.frameCount();
    const double rate = track.sampleRate;
    if (!trim.ahead)
        release(track, clockFrame(track), source);
    // In the first second of the take's only source, the take's beginning moves back (not before the
    // recording's start) so that its audio does not run ahead of the timeline. Once another source has
    // audio on the timeline the beginning stays where it is (moving it would open a gap in that
    // source), and what its first audio brings ahead of it is trimmed.
    if (onlySourceWithAudio(source) && placed(track) < std::int64_t(rate))
        m_origin = std::max(0.0, std::min(*m_origin, capturedAt - double(placed(track) + frames) / rate));
    // Where this audio ends on the timeline, against where the source's audio would end without it.
    const auto due = static_cast<std::int64_t>(std::llround((capturedAt - *m_origin) * rate));
    const std::int64_t missed = due - (placed(track) + frames);
    const auto tolerance = static_cast<std::int64_t>(gapTolerance * rate);
    if (missed > tolerance && track.ahead.empty())
        silence(track, missed, source);
    // A source whose first audio runs ahead of the timeline (a burst of what was captured before the
    // take began, or before the source's place on it) loses its oldest audio, so that it ends where it
    // is due; audio waiting for the clock, when the trim may reach it, is older than `chunks` and goes
    // first. Later audio is not dropped here: a source that runs ahead once it delivers (a sink
    // rendering ahead of the clock) delivers nothing for as long after; its audio waits for the clock,
    // and only what lies beyond the take's end is cut.
    std::int64_t drop = -missed > trim.beyond ? std::min(-missed, trim.upTo) : 0;
    const std::int64_t clock = trim.whole ? std::numeric_limits<std::int64_t>::max() : clockFrame(track);
    if (trim.ahead) {
        const std::int64_t waiting = std::min(drop, track.aheadFrames);
        dropAhead(track, waiting);
        drop -= waiting;
        release(track, clock, source);
    }
    for (const RecorderPCMChunk& chunk : chunks) {
        const std::int64_t count = chunk.frameCount();
        if (drop >= count) {
            drop -= count;
            continue;
        }
        handOn(track, drop > 0 ? tail(chunk, count - drop) : chunk, clock, source);
        drop = 0;
    }
}

bool RecorderSourceTimeline::onlySourceWithAudio(AudioRecorderSource source) const
{
    for (std::size_t i = 0; i < m_tracks.size(); ++i)
        if (i != static_cast<std::size_t>(source) && placed(m_tracks[i]) > 0)
            return false;
    return true;
}

RecorderPCMChunk RecorderSourceTimeline::head(const RecorderPCMChunk& chunk, std::int64_t frames)
{
    const std::size_t frameBytes = std::size_t(chunk.channelCount) * 2;
    const auto begin = chunk.pcm16Interleaved->begin();
    RecorderPCMChunk kept = chunk;
    kept.pcm16Interleaved
        = std::make_shared<std::vector<std::uint8_t>>(begin, begin + std::ptrdiff_t(std::size_t(frames) * frameBytes));
    return kept;
}

RecorderPCMChunk RecorderSourceTimeline::tail(const RecorderPCMChunk& chunk, std::int64_t frames)
{
    const std::size_t frameBytes = std::size_t(chunk.channelCount) * 2;
    const auto end = chunk.pcm16Interleaved->begin() + std::ptrdiff_t(std::size_t(chunk.frameCount()) * frameBytes);
    RecorderPCMChunk kept = chunk;
    kept.pcm16Interleaved
        = std::make_shared<std::vector<std::uint8_t>>(end - std::ptrdiff_t(std::size_t(frames) * frameBytes), end);
    return kept;
}

void RecorderSourceTimeline::end()
{
    std::lock_guard lock(m_mutex);
    if (!m_end)
        m_end = elapsed();
}

double RecorderSourceTimeline::finish()
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return m_length;
    m_finished = true;
    // The first source's burst that nothing at its pace followed keeps all it brought (nothing shows that
    // it ran ahead of the clock rather than held what was captured as the take began): the take lasts
    // as long. Every other track spans the take: what waits beyond its end is cut, and a source that
    // stopped short of it is filled with silence.
    double length = std::max(0.0, m_end.value_or(elapsed()) - m_origin.value_or(0.0));
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Track& track = m_tracks[i];
        const bool unpaced = track.leads && !track.opened;
        placeOpening(track, static_cast<AudioRecorderSource>(i));
        if (unpaced)
            release(track, placed(track), static_cast<AudioRecorderSource>(i));
        // What went on already (at most a first block beyond the clock) stays.
        if (track.sampleRate != 0)
            length = std::max(length, double(track.frames) / track.sampleRate);
    }
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Track& track = m_tracks[i];
        if (track.sampleRate == 0)
            continue;
        const auto due = static_cast<std::int64_t>(std::llround(length * track.sampleRate));
        release(track, due, static_cast<AudioRecorderSource>(i));
        dropAhead(track, track.aheadFrames);
        silence(track, due - track.frames, static_cast<AudioRecorderSource>(i));
    }
    m_length = length;
    return length;
}

} // namespace quillfen
