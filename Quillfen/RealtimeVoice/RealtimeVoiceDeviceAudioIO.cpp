/*
 * Carries a voice conversation's sound in both directions across three threads. The main thread
 * starts and stops capture and queues chunks through play(); the output's render thread copies
 * that queue into the stream and notes what it played in a lock-free ring; the capture thread
 * feeds the ring to the echo canceller, processes the microphone samples and calls the handlers.
 * Finished chunks are reported by polling: the render thread publishes the serial of the last one
 * and a main-thread timer compares it with the waiting completions. stop() ends capture and pauses
 * the output but keeps the queue, while stopPlayer() empties it.
 */
#include "Quillfen/RealtimeVoice/RealtimeVoiceDeviceAudioIO.h"

#include "Quillfen/RealtimeVoice/XAIRealtimeInputAudioProcessor.h"
#include "Quillfen/Visualizer/SpectrumBandLevels.h"
#include "platform/Audio/AudioSystem.h"
#include "platform/Audio/EchoCancellation.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <thread>

namespace quillfen {

namespace {

Q_LOGGING_CATEGORY(lcVoiceAudio, "com.quillfen.Halvane.RealtimeVoiceAudio")

constexpr int serviceRate = XAIRealtimeVoiceAudioIO::sampleRate;

RealtimeVoiceAudioError systemError(std::string text)
{
    return RealtimeVoiceAudioError{std::move(text)};
}
RealtimeVoiceAudioError voiceError(XAIRealtimeVoiceError error)
{
    return RealtimeVoiceAudioError{std::move(error)};
}

// What the output played, from its render thread to the capture thread: one writer, one reader, no
// locks. When the reader falls behind by the whole ring, the newest samples are dropped.
class PlayedSamples {
public:
    // The buffer gets its full size here, so neither write() nor read() allocates on its audio
    // thread.
    explicit PlayedSamples(std::size_t capacity)
        : m_samples(capacity)
    {
    }
    void write(const float* samples, std::size_t count)
    {
        // Both positions only grow and are reduced modulo the size when indexing, so their
        // difference is the number of waiting samples. With a size of 48000, write at 50000 and
        // read at 10000, 40000 samples wait, 8000 more fit, and the next one goes to index 2000.
        const std::size_t write = m_write.load(std::memory_order_relaxed);
        const std::size_t read = m_read.load(std::memory_order_acquire);
        count = std::min(count, m_samples.size() - (write - read));
        for (std::size_t i = 0; i < count; ++i)
            m_samples[(write + i) % m_samples.size()] = samples[i];
        // The release store comes after the copy, so a reader that sees the new position also sees
        // the samples before it.
        m_write.store(write + count, std::memory_order_release);
    }
    // Reads exactly `count` samples when that many wait.
    bool read(float* samples, std::size_t count)
    {
        const std::size_t read = m_read.load(std::memory_order_relaxed);
        if (m_write.load(std::memory_order_acquire) - read < count)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = m_samples[(read + i) % m_samples.size()];
        // Releasing the position hands the slots back to the writer, so it must follow the copy
        // out of them.
        m_read.store(read + count, std::memory_order_release);
        return true;
    }
    // Forgets what waits (reader side): a new capture hears only what is played from now on.
    void skipAll() { m_read.store(m_write.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::vector<float> m_samples;
    std::atomic<std::size_t> m_write{0};
    std::atomic<std::size_t> m_read{0};
};

} // namespace

// The queue of chunks waiting to be played, shared with the output's render thread.
struct RealtimeVoiceDeviceAudioIO::Player {
    // A chunk's offset is the sample at which the next render block continues, since chunk and
    // block lengths need not match. The serial ties the chunk to its completion.
    struct Scheduled {
        std::vector<float> samples;
        std::size_t offset = 0;
        std::uint64_t serial = 0;
    };
    // Guards the queue, `current` and the chunks' offsets, which the main and the render thread
    // both change.
    std::mutex lock;
    std::deque<Scheduled> queue;
    std::size_t current = 0; // the first chunk not yet played through; those before it wait to be freed
    std::uint64_t nextSerial = 0;
    // Atomic so that the completion timer can read it without taking the lock from the render
    // thread.
    std::atomic<std::uint64_t> playedSerial{0};
    // Room for two seconds of output, taken up when the capture thread lags or no capture is
    // reading.
    PlayedSamples played{static_cast<std::size_t>(serviceRate) * 2};

    // The render thread never waits and never frees: when the main thread holds the queue for a moment,
    // this block is silence, and played chunks are freed by the main thread (`prune`).
    void render(float* out, std::size_t frames)
    {
        std::size_t filled = 0;
        if (lock.try_lock()) {
            // One block may span several chunks. For 480 frames with 100 samples left in the first
            // chunk, the first pass copies 100, moves on to the next chunk, and the second pass
            // takes up to 380 from there.
            while (filled < frames && current < queue.size()) {
                Scheduled& chunk = queue[current];
                const std::size_t take = std::min(frames - filled, chunk.samples.size() - chunk.offset);
                std::memcpy(out + filled, chunk.samples.data() + chunk.offset, take * sizeof(float));
                filled += take;
                chunk.offset += take;
                if (chunk.offset == chunk.samples.size()) {
                    // The serial is published once the chunk's last sample is copied into the
                    // output block, which is slightly before it is heard.
                    playedSerial.store(chunk.serial, std::memory_order_release);
                    ++current;
                }
            }
            lock.unlock();
        }
        // Whatever the queue did not fill becomes silence; with the lock missed or the queue empty
        // that is the whole block. The silence goes into the ring as well, so the canceller gets
        // the block exactly as it was output.
        std::fill(out + filled, out + frames, 0.0f);
        played.write(out, frames);
    }

    // Frees the chunks played through; under `lock`.
    void prune()
    {
        // With `current` at 2 and five chunks queued, the first two are freed and the third
        // becomes index 0, so `current` must return to 0 under the same lock.
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(current));
        current = 0;
    }
};

// One running capture: the stream, its thread, the canceller and the processor, all used by the
// thread alone once it runs.
struct RealtimeVoiceDeviceAudioIO::Capture {
    std::unique_ptr<AudioCaptureStream> stream;
    std::unique_ptr<EchoCanceller> canceller;
    std::optional<XAIRealtimeInputAudioProcessor> processor;
    std::shared_ptr<Player> player;
    AudioHandler onAudio;
    LevelsHandler onLevels;
    std::size_t tapFrames = 0;
    // Set by stop() on the main thread and checked by the capture thread around its blocking read.
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run()
    {
        const std::size_t frameSize = canceller->captureFrameSize();
        std::vector<float> renderFrame(canceller->renderFrameSize());
        std::vector<std::int16_t> tap(tapFrames);
        // Captured samples that do not yet fill a 10 ms frame wait here for the next tap.
        std::vector<std::int16_t> gathered;
        // Fewer than `frameSize` samples are left over after a tap, so this capacity holds the
        // rest plus a new tap without growing.
        gathered.reserve(tapFrames + frameSize);
        while (!stopping.load()) {
            if (auto failure = stream->read(tap.data(), tap.size() * sizeof(std::int16_t))) {
                // A read that fails because stop() interrupted it is the normal end of the thread
                // and is not logged.
                if (!stopping.load())
                    qCWarning(lcVoiceAudio, "Microphone read failed: %s", failure->c_str());
                return;
            }
            // The read may also succeed after stopping began; leaving here keeps that tap from
            // reaching the handlers.
            if (stopping.load())
                return;
            // The canceller hears what was played before it sees the capture that may hold its echo.
            while (player->played.read(renderFrame.data(), renderFrame.size()))
                canceller->analyzeRender(renderFrame.data());
            gathered.insert(gathered.end(), tap.begin(), tap.end());
            // At 48000 Hz a tap has 1600 samples and a frame 480: the first tap gives three frames
            // and leaves 160, the second makes 1760 and leaves 320, the third makes 1920, which is
            // exactly four frames.
            const std::size_t whole = gathered.size() / frameSize * frameSize;
            // The canceller works in place, so the processor below reads the samples it has
            // already treated.
            for (std::size_t at = 0; at < whole; at += frameSize)
                canceller->processCapture(gathered.data() + at);
            std::optional<std::string> chunk = whole > 0 ? processor->process(gathered.data(), whole) : std::nullopt;
            gathered.erase(gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t>(whole));
            if (!chunk || chunk->empty())
                continue;
            // Levels are computed before the audio handler is called, because that call moves the
            // chunk away.
            if (onLevels)
                onLevels(chunkLevels(*chunk));
            if (onAudio)
                onAudio(std::move(*chunk));
        }
    }
};

// The player is created once and outlives single captures, so queued speech and serials carry over
// a restart. The echo cancellation is held by reference and must outlive this object. A null
// `audio` is accepted: startInput() then fails and play() queues nothing.
RealtimeVoiceDeviceAudioIO::RealtimeVoiceDeviceAudioIO(
    std::shared_ptr<AudioSystem> audio, EchoCancellation& echoCancellation, int captureRate)
    : m_audio(std::move(audio))
    , m_echoCancellation(echoCancellation)
    , m_captureRate(captureRate)
    , m_player(std::make_shared<Player>())
{
}

RealtimeVoiceDeviceAudioIO::~RealtimeVoiceDeviceAudioIO()
{
    // The capture thread is joined first, then the output is destroyed while the player and the
    // other members still exist.
    stop();
    m_output.reset();
}

std::size_t RealtimeVoiceDeviceAudioIO::tapFrames(double sampleRate)
{
    // 48000 Hz gives 1600 frames; 8000 Hz would give 266 and is raised to 512.
    return std::max<std::size_t>(static_cast<std::size_t>(sampleRate / 30.0), 512);
}

std::vector<double> RealtimeVoiceDeviceAudioIO::chunkLevels(const std::string& chunk)
{
    const std::size_t n = chunk.size() / 2;
    // A chunk of 800 samples is read from sample 544 on; one of 256 or fewer is read whole. An odd
    // last byte is ignored.
    const std::size_t first = n > 256 ? n - 256 : 0;
    std::vector<float> samples;
    samples.reserve(n - first);
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    for (std::size_t i = first; i < n; ++i) {
        // Samples are 16-bit little-endian whatever the host's byte order: bytes 00 C0 form
        // 0xC000, which is -16384 and becomes -0.5.
        const auto value
            = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        samples.push_back(static_cast<float>(value) / 32768.0f);
    }
    return spectrumBandLevels(samples, levelBands, serviceRate);
}

Result<void, RealtimeVoiceAudioError> RealtimeVoiceDeviceAudioIO::startInput(
    AudioHandler onAudio, LevelsHandler onLevels)
{
    // Joins an earlier capture thread first, so there is at most one capture and one reader of the
    // played ring.
    stop();
    auto fail = [this](RealtimeVoiceAudioError error) -> Result<void, RealtimeVoiceAudioError> {
        stop();
        return Failure(std::move(error));
    };
    if (!m_audio)
        return fail(voiceError(XAIRealtimeVoiceError::Case::microphoneUnavailable));

    const int channels = 1;
    qCInfo(lcVoiceAudio, "Microphone format rate=%f channels=%u interleaved=%d", static_cast<double>(m_captureRate),
        static_cast<unsigned>(channels), 1);
    auto processor = XAIRealtimeInputAudioProcessor::make(m_captureRate, channels);
    if (!processor)
        return fail(voiceError(XAIRealtimeVoiceError::Case::microphoneUnavailable));

    auto canceller = m_echoCancellation.create(m_captureRate, serviceRate);
    if (!canceller.ok())
        return fail(systemError(canceller.error()));
    // A canceller can be created and still be inactive; capture is refused then, before the
    // microphone is opened.
    if (!canceller.value()->isActive())
        return fail(voiceError(XAIRealtimeVoiceError::Case::echoCancellationUnavailable));

    auto capture = std::make_unique<Capture>();
    capture->tapFrames = tapFrames(m_captureRate);
    AudioCaptureRequest request;
    request.streamName = "Zentrova voice conversation";
    request.sampleRate = m_captureRate;
    request.channels = channels;
    request.fragmentBytes = capture->tapFrames * sizeof(std::int16_t);
    std::string error;
    capture->stream = m_audio->openCapture(request, error);
    if (!capture->stream)
        return fail(systemError(error.empty() ? std::string("The microphone could not be opened.") : error));

    capture->canceller = std::move(canceller.value());
    capture->processor = std::move(processor);
    capture->player = m_player;
    capture->onAudio = std::move(onAudio);
    capture->onLevels = std::move(onLevels);
    // This counts as the reader side, so it must run while no capture thread exists: the old one
    // is joined and the new one not yet started.
    m_player->played.skipAll();
    // The thread uses the plain pointer, which stays valid when the unique_ptr is moved into
    // `m_capture`. Its fields must be set before the thread starts, as run() reads them without a
    // lock.
    Capture* running = capture.get();
    capture->thread = std::thread([running] { running->run(); });
    m_capture = std::move(capture);
    m_voiceProcessingActive = true;
    connectPlayback();
    return {};
}

void RealtimeVoiceDeviceAudioIO::stop()
{
    if (m_capture) {
        // The flag is set before the interrupt, so the woken thread finds it and leaves quietly.
        // Calling stop() from a capture handler would make the thread join itself.
        m_capture->stopping.store(true);
        // A microphone that delivers nothing must not hold the thread in its read.
        m_capture->stream->interrupt();
        if (m_capture->thread.joinable())
            m_capture->thread.join();
        // Closing the stream hands the microphone back to the sound server.
        m_capture.reset();
    }
    m_voiceProcessingActive = false;
    if (m_output)
        m_output->pause();
}

bool RealtimeVoiceDeviceAudioIO::isVoiceProcessingActive() const
{
    return m_voiceProcessingActive;
}

void RealtimeVoiceDeviceAudioIO::connectPlayback()
{
    if (m_output || !m_audio)
        return;
    // The callback holds the player by shared pointer and not through `this`, so the queue lives
    // as long as the callback does.
    std::shared_ptr<Player> player = m_player;
    m_output = m_audio->makeOutputStream("Zentrova voice", AudioStreamFormat{serviceRate, 1},
        [player](float* const* channels, int channelCount, std::size_t frames) {
            player->render(channels[0], frames);
            for (int c = 1; c < channelCount; ++c)
                std::memcpy(channels[c], channels[0], frames * sizeof(float));
        });
}

Result<void, RealtimeVoiceAudioError> RealtimeVoiceDeviceAudioIO::play(
    std::string chunk, std::function<void()> completion)
{
    connectPlayback();
    const std::size_t n = chunk.size() / 2;
    // Less than one whole sample, or no output stream, counts as success: nothing is queued and
    // the completion is not kept.
    if (n < 1 || !m_output)
        return {};
    Player::Scheduled scheduled;
    scheduled.samples.resize(n);
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    for (std::size_t i = 0; i < n; ++i) {
        const auto value
            = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        scheduled.samples[i] = static_cast<float>(value) / 32768.0f;
    }
    // Starting comes before queuing, so a failed start leaves neither a chunk nor a completion
    // behind. It also resumes the output after stop() paused it.
    if (!m_output->isRunning()) {
        if (auto failure = m_output->start())
            return Failure(systemError(*failure));
    }
    {
        const std::lock_guard guard(m_player->lock);
        m_player->prune();
        // Serials start at 1, above the initial `playedSerial` of 0; a chunk numbered 0 would
        // count as played at once.
        scheduled.serial = ++m_player->nextSerial;
        if (completion)
            m_completions.push_back({scheduled.serial, std::move(completion)});
        m_player->queue.push_back(std::move(scheduled));
    }
    if (!m_completions.empty()) {
        // Polling every 10 ms keeps the completions on this thread and spares the render thread
        // from calling into application code.
        if (!m_completionTimer) {
            m_completionTimer = std::make_unique<QTimer>();
            m_completionTimer->setInterval(10);
            QObject::connect(m_completionTimer.get(), &QTimer::timeout, [this] { deliverCompletions(); });
        }
        if (!m_completionTimer->isActive())
            m_completionTimer->start();
    }
    return {};
}

void RealtimeVoiceDeviceAudioIO::deliverCompletions()
{
    const std::uint64_t played = m_player->playedSerial.load(std::memory_order_acquire);
    std::vector<std::function<void()>> due;
    // Completions are stored in ascending serial order, so the loop can stop at the first one not
    // yet due. With 3 played and 2, 3 and 5 waiting, 2 and 3 are taken.
    while (!m_completions.empty() && m_completions.front().serial <= played) {
        due.push_back(std::move(m_completions.front().completion));
        m_completions.pop_front();
    }
    if (m_completions.empty() && m_completionTimer)
        m_completionTimer->stop();
    // They run last, from a local list, because a completion may call play() or stopPlayer(),
    // which change `m_completions` and the timer.
    for (auto& completion : due)
        completion();
}

void RealtimeVoiceDeviceAudioIO::stopPlayer()
{
    {
        // `nextSerial` is left alone: later chunks still get serials above any that was played, so
        // their completions cannot fire early.
        const std::lock_guard guard(m_player->lock);
        m_player->queue.clear();
        m_player->current = 0;
    }
    // Dropped chunks are never played, so their completions never run.
    m_completions.clear();
    if (m_completionTimer)
        m_completionTimer->stop();
}

} // namespace quillfen
