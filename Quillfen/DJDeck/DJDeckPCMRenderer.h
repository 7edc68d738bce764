#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillfen {

// One whole track in memory, never written once a renderer holds it: `frameLength` frames of
// `channelCount` channels, either as one 32-bit float array per channel (`channels`) or, for a decoded
// file, as 16-bit samples (`blocks`: interleaved, 65,536 frames a block, so that a long mix takes half the
// memory of floats and is never moved while it grows).
struct DJDeckPCMBuffer {
    static constexpr int blockShift = 16;
    static constexpr std::size_t blockFrames = std::size_t{1} << blockShift;

    double sampleRate = 0;
    int channelCount = 0;
    std::size_t frameLength = 0;
    std::vector<std::vector<float>> channels;
    std::vector<std::unique_ptr<std::int16_t[]>> blocks;

    bool hasData() const { return !channels.empty() || !blocks.empty(); }
    // The sample of `frame` (below `frameLength`) on channel `c`.
    float sample(int c, std::size_t frame) const
    {
        if (blocks.empty())
            return channels[static_cast<std::size_t>(c)][frame];
        const std::int16_t* block = blocks[frame >> blockShift].get();
        const std::size_t at = (frame & (blockFrames - 1)) * static_cast<std::size_t>(channelCount);
        return static_cast<float>(block[at + static_cast<std::size_t>(c)]) * (1.0f / 32768);
    }
    // Appends interleaved float frames (clipped to -1...1) as 16-bit samples.
    void appendCompact(const float* interleaved, std::size_t frames);
};

// A lock for a few writes on one side and one render call on the other. The main thread spins until it
// has it (the render call holds it for one buffer); the render thread only ever tries, a bounded number
// of times, and renders silence for that call when the main thread is inside its few writes.
class DJTransportLock {
public:
    void lock()
    {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
            while (m_flag.test(std::memory_order_relaxed)) { }
        }
    }
    bool tryLock(int attempts)
    {
        for (int i = 0; i < attempts; ++i) {
            if (!m_flag.test_and_set(std::memory_order_acquire))
                return true;
        }
        return false;
    }
    void unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag;
};

// Plays one decoded track out of memory on the sound system's real-time thread: play with a short
// spin-up, pause with a fade, scratching at up to four times normal speed either way (a servo towards
// the gesture's target), a high-pass sweep, a low-pass switch and a smoothed gain, every parameter
// glided per sample. The deck player changes the transport through the locked operations below; the
// render call allocates nothing and logs nothing.
class DJDeckPCMRenderer {
public:
    enum class Mode { paused, playing, scratching };
    static constexpr std::size_t historySlots = 32;

    struct TransportState {
        double frame = 0;
        double targetFrame = 0;
        double scratchStep = 0;
        double commandedScratchStep = 0;
        double samplesSinceScratchCommand = 0;
        double outputGain = 1;
        double playbackRate = 1;
        double gain = 0;
        double highPassAmount = 0;
        bool lowPassEnabled = false;
        double highPassMix = 0;
        double lowPassMix = 0;
        std::array<float, historySlots> highPassPreviousInput{};
        std::array<float, historySlots> highPassPreviousOutput{};
        std::array<float, historySlots> lowPassPreviousOutput{};
        Mode mode = Mode::paused;

        void resetFilterHistory();
    };

    struct Position {
        double frame = 0;
        Mode mode = Mode::paused;
    };

    explicit DJDeckPCMRenderer(std::shared_ptr<const DJDeckPCMBuffer> buffer);

    // The body of the output's render callback: fills `frameCount` samples of every non-null buffer of
    // `output` (silence first, whatever happens next).
    void render(std::size_t frameCount, float* const* output, int outputCount);

    double sampleRate() const { return m_sampleRate; }
    double frameLength() const { return m_frameLength; }
    const DJDeckPCMBuffer& buffer() const { return *m_buffer; }

    // The player's operations, each one lock around its writes.
    void pause();
    void startPlaying();
    // `seconds` already within 0...duration.
    void seek(double seconds);
    void setOutputGain(double gain);
    void setPlaybackRate(double rate);
    void setHighPassAmount(double amount);
    void setLowPassEnabled(bool enabled);
    // Returns the position before the gesture took the platter.
    Position beginScratch();
    void updateScratch(double targetFrame, double commandedStep);
    // Returns the position the gesture left the platter at.
    double endScratch(bool resume);
    // Where the transport was left by the last render call or operation; never waits for a render call.
    Position position() const;

    // A copy of the whole transport (for tests).
    TransportState transport();
    // Runs `change` on the transport under the lock (for tests).
    template <typename Change> void changeTransport(Change&& change)
    {
        m_lock.lock();
        change(m_transport);
        publishPosition();
        m_lock.unlock();
    }

private:
    // Holds the lock for an operation, and publishes the position when it lets go.
    class TransportGuard;

    void renderLocked(std::size_t frameCount, float* const* output, int outputCount, double lastFrame);
    // With the lock held: makes the transport's frame and mode what `position` reads.
    void publishPosition();

    std::shared_ptr<const DJDeckPCMBuffer> m_buffer;
    double m_sampleRate;
    double m_frameLength;
    DJTransportLock m_lock;
    TransportState m_transport;
    // The frame is stored before the mode, and read after it: a mode read is never older than the frame.
    std::atomic<double> m_publishedFrame{0};
    std::atomic<Mode> m_publishedMode{Mode::paused};
};

} // namespace quillfen
