#include "Quillfen/Recorder/RecorderSourceTimeline.h"

#include <algorithm>
#include <cmath>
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
    Track& track = m_tracks[static_cast<std::size_t>(source)];
    if (track.sampleRate != chunk.sampleRate || track.channelCount != chunk.channelCount) {
        placeOpening(track, source);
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
        const bool first = track.frames == 0 && track.opening.empty();
        if (first || capturedAt - track.openingAt < 0.5 * double(frames) / chunk.sampleRate) {
            if (first && onlySourceWithAudio(source)) {
                track.leads = true;
                place(track, {chunk}, capturedAt, source, {});
            } else {
                track.opening.push_back(chunk);
            }
            track.openingAt = capturedAt;
            return;
        }
        track.opened = true;
        if (track.leads && !track.opening.empty()) {
            // The burst of the first source is judged by the chunk that shows its pace: a source that
            // keeps the lead its burst gave it had held that audio from before the recording began, and
            // loses it (of the burst, the oldest first); a source that went quiet for as long (a sink
            // rendering ahead of the clock) keeps it.
            std::vector<RecorderPCMChunk> chunks = std::exchange(track.opening, {});
            std::int64_t held = 0;
            for (const RecorderPCMChunk& waiting : chunks)
                held += waiting.frameCount();
            chunks.push_back(chunk);
            place(track, chunks, capturedAt, source, Trim{held, 0});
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
    // In the first second of the take's only source, the take's beginning moves back (not before the
    // recording's start) so that its audio does not run ahead of the timeline. Once another source has
    // audio on the timeline the beginning stays where it is (moving it would open a gap in that
    // source), and what its first audio brings ahead of it is trimmed.
    if (onlySourceWithAudio(source) && track.frames < std::int64_t(rate))
        m_origin = std::max(0.0, std::min(*m_origin, capturedAt - double(track.frames + frames) / rate));
    // Where this audio ends on the timeline, against where the source's audio would end without it.
    const auto due = static_cast<std::int64_t>(std::llround((capturedAt - *m_origin) * rate));
    const std::int64_t missed = due - (track.frames + frames);
    const auto tolerance = static_cast<std::int64_t>(gapTolerance * rate);
    if (missed > tolerance)
        silence(track, missed, source);
    // A source whose first audio runs ahead of the timeline (a burst of what was captured before the
    // take began, or before the source's place on it) loses its oldest audio, so that it ends where it
    // is due. Later audio is never dropped: a source that runs ahead once it delivers (a sink rendering
    // ahead of the clock) delivers nothing for as long after, and keeps its place.
    std::int64_t drop = -missed > trim.beyond ? std::min(-missed, trim.upTo) : 0;
    for (const RecorderPCMChunk& chunk : chunks) {
        const std::int64_t count = chunk.frameCount();
        if (drop >= count) {
            drop -= count;
            continue;
        }
        m_sink(drop > 0 ? tail(chunk, count - drop) : chunk, source);
        track.frames += count - drop;
        drop = 0;
    }
}

bool RecorderSourceTimeline::onlySourceWithAudio(AudioRecorderSource source) const
{
    for (std::size_t i = 0; i < m_tracks.size(); ++i)
        if (i != static_cast<std::size_t>(source) && m_tracks[i].frames > 0)
            return false;
    return true;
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

void RecorderSourceTimeline::finish()
{
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    for (std::size_t i = 0; i < m_tracks.size(); ++i)
        placeOpening(m_tracks[i], static_cast<AudioRecorderSource>(i));
    // A source that ran ahead of the timeline once it delivered at its pace (a sink rendering ahead of
    // the clock), or whose burst nothing followed, keeps its audio: the others are filled to its end too.
    double length = std::max(0.0, m_end.value_or(elapsed()) - m_origin.value_or(0.0));
    for (const Track& track : m_tracks)
        if (track.sampleRate != 0)
            length = std::max(length, double(track.frames) / track.sampleRate);
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Track& track = m_tracks[i];
        if (track.sampleRate == 0)
            continue;
        const auto due = static_cast<std::int64_t>(std::llround(length * track.sampleRate));
        silence(track, due - track.frames, static_cast<AudioRecorderSource>(i));
    }
}

} // namespace quillfen
