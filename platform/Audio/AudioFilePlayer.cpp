/*
 * Plays decoded audio through a ring of float frames that a worker thread fills and the output
 * stream's callback empties without a lock. The written and read positions are running frame
 * counts, and a count modulo the ring's size gives the slot. Seeks are handed to the worker under
 * the mutex, so one thread both seeks and reads the decoder. Something must be opened before
 * playing or seeking.
 */
#include "platform/Audio/AudioFilePlayer.h"

#include <algorithm>

namespace quillfen {

AudioFilePlayer::AudioFilePlayer(std::shared_ptr<AudioSystem> system, std::string streamName)
    : m_system(std::move(system))
    , m_streamName(std::move(streamName))
    , m_ring(ringFrames * channels, 0.0F)
{
}

AudioFilePlayer::~AudioFilePlayer()
{
    close();
}

Result<void, std::string> AudioFilePlayer::open(const std::string& location)
{
    // Closing first means a failed open leaves the player empty rather than on the earlier audio.
    close();
    auto decoder = AudioFileDecoder::open(location, rate, channels);
    if (!decoder.ok())
        return Failure(decoder.error());
    open(std::move(decoder).value());
    return {};
}

Result<void, std::string> AudioFilePlayer::openData(std::shared_ptr<const std::string> data)
{
    close();
    auto decoder = AudioFileDecoder::openData(std::move(data), rate, channels);
    if (!decoder.ok())
        return Failure(decoder.error());
    open(std::move(decoder).value());
    return {};
}

void AudioFilePlayer::open(std::unique_ptr<AudioFileDecoder> decoder)
{
    close();
    m_decoder = std::move(decoder);
    m_written = 0;
    m_read = 0;
    m_discardBelow = 0;
    m_segmentStart = 0;
    m_segmentSeconds = 0;
    m_endOfInput = false;
    m_stop = false;
    m_seekRequest.reset();
    m_seekPending = false;
    // Started last, because the worker reads the state reset above.
    m_worker = std::thread([this] { decodeLoop(); });
}

void AudioFilePlayer::stopWorker()
{
    {
        std::lock_guard guard(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // A worker waiting on a stream's network is woken rather than waited for.
    if (m_decoder && m_worker.joinable())
        m_decoder->interrupt();
    if (m_worker.joinable())
        m_worker.join();
}

void AudioFilePlayer::close()
{
    // The output goes first because its callback captures this player and reads the ring; the
    // decoder goes last because the worker uses it until joined.
    m_output.reset();
    stopWorker();
    m_decoder.reset();
}

std::optional<std::string> AudioFilePlayer::play()
{
    if (!m_decoder)
        return std::string("Nothing is open to play.");
    if (!m_output) {
        m_output = m_system->makeOutputStream(m_streamName, AudioStreamFormat{rate, channels},
            [this](float* const* out, int count, std::size_t frames) { renderInto(out, count, frames); });
    }
    return m_output->start();
}

void AudioFilePlayer::pause()
{
    if (m_output)
        m_output->pause();
}

bool AudioFilePlayer::isPlaying() const
{
    return m_output && m_output->isRunning() && !isFinished();
}

bool AudioFilePlayer::isFinished() const
{
    // The decoder runs ahead of the output: with the input ended at m_written 5000 and m_read
    // 4000, 1000 frames are still to be played, so this stays false.
    return m_decoder && !m_seekPending.load() && m_endOfInput.load() && m_read.load() >= m_written.load();
}

double AudioFilePlayer::duration() const
{
    return m_decoder ? m_decoder->duration() : 0;
}

double AudioFilePlayer::currentTime() const
{
    if (m_seekPending.load())
        return m_seekTarget.load();
    // Until the callback runs after a seek, m_read may lie below the segment's start, and the
    // unsigned subtraction would wrap. Half of `rate` frames into a segment begun at 30 seconds
    // gives 30.5.
    const std::uint64_t read = std::max(m_read.load(), m_segmentStart.load());
    return m_segmentSeconds.load() + static_cast<double>(read - m_segmentStart.load()) / rate;
}

bool AudioFilePlayer::seek(double seconds)
{
    if (!m_decoder)
        return false;
    {
        std::lock_guard guard(m_mutex);
        m_seekRequest = std::max(seconds, 0.0);
    }
    m_wake.notify_all();
    // The worker performs it; the position reads the target at once.
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return !m_seekRequest || m_stop; });
    return true;
}

bool AudioFilePlayer::requestSeek(double seconds)
{
    if (!m_decoder)
        return false;
    {
        std::lock_guard guard(m_mutex);
        m_seekRequest = std::max(seconds, 0.0);
        // Stored before the flag, as currentTime tests the flag without the lock and then reads
        // the target.
        m_seekTarget = *m_seekRequest;
        m_seekPending = true;
    }
    m_wake.notify_all();
    return true;
}

void AudioFilePlayer::renderInto(float* const* out, int count, std::size_t frames)
{
    std::uint64_t read
        = std::max(m_read.load(std::memory_order_relaxed), m_discardBelow.load(std::memory_order_acquire));
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    // With m_read 1000, m_discardBelow 5000, m_written 5512 and 1024 frames asked, 512 are ready;
    // the rest becomes silence and m_read ends at 5512.
    const std::size_t ready
        = static_cast<std::size_t>(std::min<std::uint64_t>(written - std::min(read, written), frames));
    for (std::size_t f = 0; f < frames; ++f) {
        const bool have = f < ready;
        const std::size_t slot = have ? static_cast<std::size_t>((read + f) % ringFrames) * channels : 0;
        for (int c = 0; c < count; ++c)
            out[c][f] = have ? m_ring[slot + static_cast<std::size_t>(std::min(c, channels - 1))] : 0.0F;
    }
    read += ready;
    m_read.store(read, std::memory_order_release);
}

void AudioFilePlayer::decodeLoop()
{
    std::vector<float> chunk(1024 * channels);
    for (;;) {
        std::optional<double> seekTo;
        {
            std::unique_lock lock(m_mutex);
            // renderInto does not notify, so room it frees in the ring is noticed through this
            // timeout.
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] {
                return m_stop || m_seekRequest
                    || (!m_endOfInput.load() && m_written.load() - m_read.load() + 1024 <= ringFrames);
            });
            if (m_stop)
                return;
            seekTo = m_seekRequest;
        }
        if (seekTo) {
            m_decoder->seek(*seekTo);
            const std::uint64_t written = m_written.load();
            // Frames buffered before the seek are skipped through this mark, which leaves m_read
            // to the callback.
            m_discardBelow.store(written, std::memory_order_release);
            m_segmentStart.store(written);
            m_segmentSeconds.store(*seekTo);
            m_endOfInput = false;
            {
                std::lock_guard guard(m_mutex);
                // A newer request made meanwhile is performed on the next turn.
                if (m_seekRequest == seekTo) {
                    m_seekRequest.reset();
                    m_seekPending = false;
                }
            }
            m_wake.notify_all();
            continue;
        }
        const std::uint64_t read = std::max(m_read.load(), m_discardBelow.load());
        const std::uint64_t written = m_written.load();
        // Tested again with skipped frames counted as free, since the wait looks at m_read alone,
        // which stands still while nothing plays.
        if (m_endOfInput.load() || written - read + 1024 > ringFrames)
            continue;
        auto decoded = m_decoder->read(chunk.data(), 1024);
        if (!decoded.ok() || decoded.value() == 0) {
            m_endOfInput = true;
            continue;
        }
        for (std::size_t f = 0; f < decoded.value(); ++f) {
            const std::size_t slot = static_cast<std::size_t>((written + f) % ringFrames) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                m_ring[slot + c] = chunk[f * channels + c];
        }
        // Published once the samples are in place; the release pairs with the acquire in
        // renderInto.
        m_written.store(written + decoded.value(), std::memory_order_release);
    }
}

} // namespace quillfen
