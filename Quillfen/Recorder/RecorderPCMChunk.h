#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillfen {

// One piece of captured audio, the unit every capture source hands on (the microphones, the system
// audio and the realtime voice input): signed 16-bit little-endian samples interleaved by frame. An
// immutable value that may cross threads; copies share the samples.
struct RecorderPCMChunk {
    std::shared_ptr<const std::vector<std::uint8_t>> pcm16Interleaved;
    std::uint32_t sampleRate = 0;
    std::uint16_t channelCount = 0;
    // Seconds between the capture of its samples and its handing on, beyond a device's own delay: the
    // time it waited for processing. Where it belongs on a recording's timeline is that much earlier.
    double heldSeconds = 0;

    std::size_t byteCount() const { return pcm16Interleaved ? pcm16Interleaved->size() : 0; }
    // The bytes divided by (channels x 2), rounded down; 0 without channels.
    std::int64_t frameCount() const
    {
        return channelCount == 0 ? 0 : static_cast<std::int64_t>(byteCount() / (std::size_t(channelCount) * 2));
    }
};

// How system audio reaches the recorder without the recorder owning the capture. The system-audio
// service creates one and, on its capture thread, copies the consumer under the lock and calls the copy
// outside it for every captured chunk. The recorder is the only writer of the consumer: it installs it
// when a recording with system audio starts and clears it when the recording ends.
class SystemAudioRecordingBridge {
public:
    using Consumer = std::function<void(const RecorderPCMChunk&)>;
    // Told whether a consumer is set, each time `setConsumer` is called (on its caller's thread).
    using ConsumerWatch = std::function<void(bool hasConsumer)>;

    void setConsumer(Consumer consumer)
    {
        const bool has = static_cast<bool>(consumer);
        ConsumerWatch watch;
        {
            std::lock_guard lock(m_lock);
            m_consumer = std::move(consumer);
            watch = m_watch;
        }
        if (watch) {
            watch(has);
        }
    }
    bool hasConsumer() const
    {
        std::lock_guard lock(m_lock);
        return static_cast<bool>(m_consumer);
    }
    // The service's one watch of the consumer (replaces the previous one).
    void watchConsumer(ConsumerWatch watch)
    {
        std::lock_guard lock(m_lock);
        m_watch = std::move(watch);
    }
    // Hands `chunk` to the consumer, if one is set; called on the capture thread.
    void deliver(const RecorderPCMChunk& chunk) const
    {
        Consumer consumer;
        {
            std::lock_guard lock(m_lock);
            consumer = m_consumer;
        }
        if (consumer) {
            consumer(chunk);
        }
    }

private:
    mutable std::mutex m_lock;
    Consumer m_consumer;
    ConsumerWatch m_watch;
};

} // namespace quillfen
