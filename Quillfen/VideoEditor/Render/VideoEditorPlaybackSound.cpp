#include "Quillfen/VideoEditor/Render/VideoEditorPlaybackSound.h"

#include "platform/Audio/AudioSystem.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quillfen {

namespace {
constexpr std::size_t channelCount = 2;
} // namespace

struct VideoEditorPlaybackSound::Ring {
    Settings settings;
    Source source;
    std::size_t capacity = 0; // frames
    std::vector<float> samples; // interleaved stereo, `capacity` frames
    // Frames written by the worker and read by the device, both counted from the start; only their
    // writers change them.
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> read{0};
    std::atomic<std::uint64_t> played{0};
    // Frames the device played as silence because the ring was empty.
    std::atomic<std::uint64_t> missed{0};
    // Bumped by the device after each callback and by the stop: the worker waits on it while the ring
    // is full.
    std::atomic<std::uint32_t> wake{0};
    std::atomic<bool> stopping{false};
    std::int64_t nextFrame = 0; // the worker's
    std::unique_ptr<AudioOutputStream> stream;
    std::thread worker;

    // The device's real-time callback: copies out of the ring, never waits.
    void render(float* const* channels, int count, std::size_t frames)
    {
        const std::uint64_t readAt = read.load(std::memory_order_relaxed);
        const std::uint64_t available = written.load(std::memory_order_acquire) - readAt;
        // Before the first block is rendered (the sources are opened then, which a busy machine may
        // take tenths of a second for) the device plays silence that does not count: playback, and
        // with it the playhead, starts with its sound rather than running ahead of it.
        if (readAt == 0 && available == 0) {
            for (int c = 0; c < count; ++c)
                std::fill(channels[c], channels[c] + frames, 0.0F);
            return;
        }
        const std::size_t copied = static_cast<std::size_t>(std::min<std::uint64_t>(available, frames));
        for (std::size_t i = 0; i < copied; ++i) {
            const std::size_t at = static_cast<std::size_t>((readAt + i) % capacity) * channelCount;
            for (int c = 0; c < count; ++c)
                channels[c][i] = samples[at + static_cast<std::size_t>(std::min(c, 1))];
        }
        for (int c = 0; c < count; ++c)
            std::fill(channels[c] + copied, channels[c] + frames, 0.0F);
        read.store(readAt + copied, std::memory_order_release);
        if (copied < frames)
            missed.fetch_add(frames - copied, std::memory_order_relaxed);
        played.fetch_add(frames, std::memory_order_release);
        wake.fetch_add(1, std::memory_order_release);
        wake.notify_one();
    }

    void run()
    {
        std::unique_ptr<VideoEditorAudioRenderer> renderer;
        std::uint64_t generation = 0;
        std::vector<float> block(settings.blockFrames * channelCount);
        while (!stopping.load(std::memory_order_acquire)) {
            const std::uint32_t seen = wake.load(std::memory_order_acquire);
            const std::uint64_t ahead = written.load(std::memory_order_relaxed) - read.load(std::memory_order_acquire);
            if (ahead + settings.blockFrames > capacity) {
                wake.wait(seen, std::memory_order_acquire);
                continue;
            }
            // What the device played as silence is not played again: sound keeps to the playhead.
            nextFrame += static_cast<std::int64_t>(missed.exchange(0, std::memory_order_relaxed));
            const std::uint64_t current = source.generation ? source.generation() : 0;
            if (!renderer || current != generation) {
                renderer = source.makeRenderer();
                generation = current;
            }
            std::fill(block.begin(), block.end(), 0.0F);
            if (renderer)
                (void)renderer->render(nextFrame, block.data(), settings.blockFrames);
            const std::uint64_t writeAt = written.load(std::memory_order_relaxed);
            for (std::size_t i = 0; i < settings.blockFrames; ++i) {
                const std::size_t at = static_cast<std::size_t>((writeAt + i) % capacity) * channelCount;
                samples[at] = block[i * channelCount];
                samples[at + 1] = block[i * channelCount + 1];
            }
            written.store(writeAt + settings.blockFrames, std::memory_order_release);
            nextFrame += static_cast<std::int64_t>(settings.blockFrames);
        }
    }
};

std::unique_ptr<VideoEditorPlaybackSound> VideoEditorPlaybackSound::start(
    AudioSystem& audio, Source source, Settings settings, std::int64_t firstFrame, std::string* failure)
{
    settings.blockFrames = std::max<std::size_t>(settings.blockFrames, 1);
    settings.blocksAhead = std::max<std::size_t>(settings.blocksAhead, 1);
    std::unique_ptr<VideoEditorPlaybackSound> sound(new VideoEditorPlaybackSound);
    auto ring = std::make_shared<Ring>();
    ring->settings = settings;
    ring->source = std::move(source);
    ring->capacity = settings.blockFrames * settings.blocksAhead;
    ring->samples.assign(ring->capacity * channelCount, 0.0F);
    ring->nextFrame = std::max<std::int64_t>(firstFrame, 0);
    Ring* raw = ring.get();
    ring->stream = audio.makeOutputStream("Zentrova video editor", AudioStreamFormat{settings.sampleRate, 2},
        [raw](float* const* channels, int count, std::size_t frames) { raw->render(channels, count, frames); });
    ring->worker = std::thread([raw] { raw->run(); });
    sound->m_ring = std::move(ring);
    if (!raw->stream) {
        if (failure)
            *failure = "The sound output cannot be opened.";
        return nullptr;
    }
    if (auto failed = raw->stream->start()) {
        if (failure)
            *failure = *failed;
        return nullptr;
    }
    return sound;
}

VideoEditorPlaybackSound::~VideoEditorPlaybackSound()
{
    if (!m_ring)
        return;
    // The stream goes first: once it is destroyed its callback no longer runs.
    m_ring->stream.reset();
    m_ring->stopping.store(true, std::memory_order_release);
    m_ring->wake.fetch_add(1, std::memory_order_release);
    m_ring->wake.notify_all();
    if (m_ring->worker.joinable())
        m_ring->worker.join();
}

std::uint64_t VideoEditorPlaybackSound::playedFrames() const
{
    return m_ring->played.load(std::memory_order_acquire);
}

std::size_t VideoEditorPlaybackSound::framesAhead() const
{
    return static_cast<std::size_t>(
        m_ring->written.load(std::memory_order_acquire) - m_ring->read.load(std::memory_order_acquire));
}

int VideoEditorPlaybackSound::sampleRate() const
{
    return m_ring->settings.sampleRate;
}

} // namespace quillfen
