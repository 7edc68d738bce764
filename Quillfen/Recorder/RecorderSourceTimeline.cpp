#include "Quillfen/Recorder/RecorderSourceTimeline.h"

#include <algorithm>
#include <cmath>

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
        // A new format starts a new part: its timeline is counted in its own frames.
        const double seconds = track.sampleRate == 0 ? 0.0 : double(track.frames) / track.sampleRate;
        track.sampleRate = chunk.sampleRate;
        track.channelCount = chunk.channelCount;
        track.frames = std::llround(seconds * chunk.sampleRate);
    }
    // A source's first audio may come in a burst (what the server held before the first read): in its
    // first second, the take's beginning moves back so that none of it runs ahead of the timeline.
    if (track.frames < std::int64_t(chunk.sampleRate))
        m_origin = std::max(0.0, std::min(*m_origin, capturedAt - double(track.frames + frames) / chunk.sampleRate));
    // Where this chunk ends on the timeline, against where the source's audio would end without it.
    const auto due = static_cast<std::int64_t>(std::llround((capturedAt - *m_origin) * chunk.sampleRate));
    const std::int64_t missed = due - (track.frames + frames);
    if (missed > static_cast<std::int64_t>(gapTolerance * chunk.sampleRate))
        silence(track, missed, source);
    m_sink(chunk, source);
    track.frames += frames;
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
    const double length = std::max(0.0, m_end.value_or(elapsed()) - m_origin.value_or(0.0));
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Track& track = m_tracks[i];
        if (track.sampleRate == 0)
            continue;
        const auto due = static_cast<std::int64_t>(std::llround(length * track.sampleRate));
        silence(track, due - track.frames, static_cast<AudioRecorderSource>(i));
    }
}

} // namespace quillfen
