/*
 * Runs one deck: loads a file, feeds it to an output stream and mirrors the renderer's state into
 * the values observers read. load decodes on a thread pool, builds a renderer and a stream whose
 * callback pulls from it, and swaps them in for the old track once the stream has started.
 * Playback, seek, filter and scratch calls update both the visible value and the renderer, and a
 * progress loop copies the position back while the deck moves. Work that outlasts a call is
 * checked against a weak m_alive, a load generation and a cancel flag.
 */
#include "Quillfen/DJDeck/DJDeckPlayer.h"

#include "Quillfen/DJDeck/DJDeckPCMRenderer.h"
#include "Quillfen/Foundation/Clock.h"
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/AudioFileFormat.h"
#include "platform/Audio/AudioSystem.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <unistd.h>

namespace quillfen {

namespace {

// The top of an unsigned 32-bit count, about 27 hours at 44,100 Hz.
constexpr std::size_t largestFrameCount = 4294967295ULL;
// Also sets how often a decode notices cancellation: once per chunk. Eight full chunks fill one
// block of the buffer.
constexpr std::size_t decodeChunkFrames = 8192;
constexpr const char* loadCancelledDescription = "The track was removed while it loaded.";

// Half the machine's memory, in frames of the output's channels, and never more than the largest
// count a track may have.
std::size_t memoryBoundFrames()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it cannot tell; the fixed limit then stands alone.
    if (pages <= 0 || pageSize <= 0)
        return largestFrameCount;
    // Computed in double so that the product cannot overflow a long. With 8 GiB and two channels,
    // half is 4 GiB, and 4 bytes a frame gives 1,073,741,824 frames.
    const double bytes = static_cast<double>(pages) * static_cast<double>(pageSize) / 2;
    const double frames = bytes / (sizeof(std::int16_t) * DJDeckPlayer::outputChannels);
    return static_cast<std::size_t>(std::min(frames, static_cast<double>(largestFrameCount)));
}

// A local path and the file:// URL for a location given either way; nothing for another scheme.
std::optional<std::pair<std::string, std::string>> localFile(const std::string& location)
{
    const QString text = QString::fromStdString(location);
    if (text.startsWith(QLatin1String("/"))) {
        return std::pair{location, QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded).toStdString()};
    }
    const QUrl url(text);
    if (!url.isLocalFile())
        return std::nullopt;
    return std::pair{url.toLocalFile().toStdString(), url.toString(QUrl::FullyEncoded).toStdString()};
}

} // namespace

// decodeWhole also gives this text for a track that is too long or decodes to nothing.
std::string djDeckCorruptFileDescription(const std::string& fileName)
{
    return "The file \u201C" + fileName + "\u201D couldn\u2019t be opened because it isn\u2019t in the correct format.";
}

// Fills in what the caller left open: an empty openDecoder gets the platform decoder, and a
// maximumFrames of 0 means a limit taken from this machine's memory.
DJDeckPlayer::DJDeckPlayer(DJDeckPlayerServices services)
    : m_services(std::move(services))
{
    if (!m_services.openDecoder) {
        m_services.openDecoder = [](const std::string& path, int rate, int channels) {
            return AudioFileDecoder::open(path, rate, channels);
        };
    }
    if (m_services.maximumFrames == 0)
        m_services.maximumFrames = memoryBoundFrames();
}

DJDeckPlayer::~DJDeckPlayer()
{
    m_progressTask.cancel();
    m_stream.reset();
}

// Runs on a pool thread and touches no deck member; everything it needs comes in as arguments. The
// cancel flag may be null, and then the decode always runs to its end or to an error.
Result<DJDeckPlayer::DecodedTrack, std::string> DJDeckPlayer::decodeWhole(AudioFileDecoder& decoder,
    const std::string& fileName, std::size_t maximumFrames, const std::atomic<bool>* cancelled)
{
    const int channels = decoder.channels();
    const double rate = decoder.sampleRate();
    // The stated duration gives an early refusal before anything is allocated; a negative one
    // counts as 0 and leaves the check to the loop.
    const double expected = std::ceil(std::max(decoder.duration(), 0.0) * rate);
    const std::size_t limit = std::min(maximumFrames, largestFrameCount);
    if (channels <= 0 || !(rate > 0) || expected > static_cast<double>(limit))
        return Failure(djDeckCorruptFileDescription(fileName));
    auto buffer = std::make_shared<DJDeckPCMBuffer>();
    buffer->sampleRate = rate;
    buffer->channelCount = channels;
    // Reserves block pointers, not samples. Ten minutes at 44,100 Hz is 26,460,000 frames, which
    // gives 403 + 1 = 404 entries.
    buffer->blocks.reserve(static_cast<std::size_t>(expected) / DJDeckPCMBuffer::blockFrames + 1);
    DecodedTrack track;
    // The tempo and the snares come from the track's first minutes: they are found once those are in,
    // while the samples they are taken from in one channel are small beside the whole track.
    const auto analysedFrames = static_cast<std::size_t>(rate * djDeckSnareAnalysisSeconds);
    bool analysed = false;
    const auto analyse = [&] {
        track.bpm = detectDJDeckBPM(*buffer);
        track.analysis = analyzeDJDeckTrack(*buffer);
        analysed = true;
    };
    std::vector<float> chunk(decodeChunkFrames * static_cast<std::size_t>(channels));
    while (true) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return Failure(std::string(loadCancelledDescription));
        auto read = decoder.read(chunk.data(), decodeChunkFrames);
        if (!read)
            return Failure(read.error());
        const std::size_t frames = read.value();
        if (frames == 0)
            break;
        // The stated duration can be too short, so the frames really decoded are held to the limit
        // as well, before they are stored.
        if (buffer->frameLength + frames > limit)
            return Failure(djDeckCorruptFileDescription(fileName));
        buffer->appendCompact(chunk.data(), frames);
        if (!analysed && buffer->frameLength >= analysedFrames)
            analyse();
    }
    if (buffer->frameLength == 0)
        return Failure(djDeckCorruptFileDescription(fileName));
    // A track shorter than the analysis span never reached the threshold in the loop, so it is
    // analysed here from all it has.
    if (!analysed)
        analyse();
    // Peaks cover the whole track, so they wait for the last frame. They also have to follow
    // analyse, which replaces the whole analysis value.
    track.analysis.waveformPeaks = djDeckTrackPeaks(*buffer);
    track.buffer = std::move(buffer);
    return track;
}

// Takes its strings by value because the coroutine outlives the call's arguments. Until the new
// stream has started, the current track stays in place, so a load that fails leaves the deck as it
// was apart from the error message.
QCoro::Task<Result<void, std::string>> DJDeckPlayer::load(std::string url, std::string readPath)
{
    const std::uint64_t generation = ++m_loadGeneration;
    // Tells the earlier decode to stop at its next chunk rather than finish a track nobody will
    // use.
    if (m_loadCancelled)
        m_loadCancelled->store(true);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_loadCancelled = cancelled;
    std::weak_ptr<bool> alive = m_alive;
    // Uses this, so after the await it may be called only once the alive check has passed.
    const auto fail = [this](const std::string& description) -> Result<void, std::string> {
        errorMessage.set("Zentrova could not load that audio file: " + description);
        return Failure(description);
    };
    const auto file = localFile(url);
    if (!file)
        co_return fail("The file couldn\u2019t be opened because the specified URL type isn\u2019t supported.");
    // readPath changes only where the bytes come from; the title, messages and source URL still
    // follow url.
    const std::string path = readPath.empty() ? file->first : readPath;
    const std::string fileURL = file->second;
    const QFileInfo info(QString::fromStdString(file->first));
    const std::string fileName = info.fileName().toStdString();
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        co_return fail("The file \u201C" + fileName + "\u201D couldn\u2019t be opened because there is no such file.");
    if (!m_services.audio)
        co_return fail("No sound output is available.");

    isLoading.set(true);
    using Decoded = Result<DecodedTrack, std::string>;
    // The task captures copies and the shared cancel flag but not the deck, so the deck may be
    // destroyed while it runs.
    QFuture<std::shared_ptr<Decoded>> future = QtConcurrent::run(QThreadPool::globalInstance(),
        [open = m_services.openDecoder, path, fileName, maximumFrames = m_services.maximumFrames, cancelled] {
            // The file's own rate, and one channel for a mono file, so that a long mix takes no more
            // memory than it must; the output stream plays at that rate, a mono track on both sides.
            const auto format = readAudioFileFormat(path);
            // A rate from 8,000 up to outputSampleRate is kept and a higher one is lowered to it;
            // a lower or unreadable one is decoded at outputSampleRate.
            const int rate = format.ok() && format.value().sampleRate >= 8000
                ? std::min(format.value().sampleRate, outputSampleRate)
                : outputSampleRate;
            const int channels = format.ok() && format.value().channels == 1 ? 1 : outputChannels;
            auto decoder = open(path, rate, channels);
            if (!decoder)
                return std::make_shared<Decoded>(Failure(decoder.error()));
            return std::make_shared<Decoded>(decodeWhole(*decoder.value(), fileName, maximumFrames, cancelled.get()));
        });
    const std::shared_ptr<Decoded> decoded = co_await future;
    // Has to come first: the checks below read members, which are gone if the deck was destroyed
    // during the await.
    if (alive.expired())
        co_return Failure(std::string("The deck is gone."));
    // A later load raised the counter, so this result is dropped before it changes anything
    // visible.
    if (generation != m_loadGeneration)
        co_return Failure(std::string("Another file was loaded instead."));
    // unload sets the flag without raising the generation, so it needs a check of its own.
    if (cancelled->load())
        co_return Failure(std::string(loadCancelledDescription));
    isLoading.set(false);
    if (!*decoded)
        co_return fail(decoded->error());
    DecodedTrack track = std::move(decoded->value());
    const std::shared_ptr<const DJDeckPCMBuffer> buffer = track.buffer;

    auto renderer = std::make_shared<DJDeckPCMRenderer>(buffer);
    // 40 ms ahead of what is heard, asked for 15 ms at a time: a scratch or a crossfade is heard within
    // the latency, and the renderer is asked about 65 times a second (the server's own request size, a
    // quarter of the latency, would ask 100 times), with 25 ms to answer in.
    AudioStreamFormat format{static_cast<int>(buffer->sampleRate), outputChannels};
    format.latencyMilliseconds = outputLatencyMilliseconds;
    format.requestMilliseconds = outputRequestMilliseconds;
    auto stream = m_services.audio->makeOutputStream(
        "Zentrova DJ deck", format, [renderer](float* const* channels, int channelCount, std::size_t frames) {
            renderer->render(frames, channels, channelCount);
        });
    if (!stream)
        co_return fail("No sound output is available.");
    // Started once to know the output takes it, then held until the track plays: a loaded deck that
    // does not play sends nothing.
    if (auto failure = stream->start())
        co_return fail(*failure);
    stream->pause();
    // Comes after the last step that can fail and before the members are set, since it clears
    // them. It also returns the controls to the defaults a new renderer starts with: gain 1, rate
    // 1, filters off.
    unload();

    m_stream = std::move(stream);
    m_renderer = std::move(renderer);
    sourceURL.set(fileURL);
    trackTitle.set(info.completeBaseName().toStdString());
    duration.set(static_cast<double>(buffer->frameLength) / buffer->sampleRate);
    currentTime.set(0);
    detectedBPM.set(track.bpm);
    trackAnalysis.set(std::move(track.analysis));
    errorMessage.set(std::nullopt);
    co_return Result<void, std::string>{};
}

// Order matters: the progress loop is cancelled before the renderer it reads goes away, and the
// stream is released before the deck gives up its renderer. sourceURL and errorMessage keep their
// values.
void DJDeckPlayer::unload()
{
    // A file still decoding is not wanted any more: it never becomes the deck's track.
    if (m_loadCancelled) {
        m_loadCancelled->store(true);
        m_loadCancelled.reset();
        isLoading.set(false);
    }
    m_progressTask.cancel();
    m_progressTask = TaskHandle();
    if (m_renderer)
        m_renderer->pause();
    m_stream.reset();
    m_renderer.reset();
    trackTitle.set(std::nullopt);
    currentTime.set(0);
    duration.set(0);
    detectedBPM.set(std::nullopt);
    trackAnalysis.set(DJDeckTrackAnalysis::empty());
    playbackRate.set(1);
    highPassFilterEnabled.set(false);
    highPassFilterAmount.set(0);
    lowPassFilterEnabled.set(false);
    isPlaying.set(false);
    isScratching.set(false);
    outputGain.set(1);
}

void DJDeckPlayer::togglePlayback()
{
    if (!m_renderer)
        return;
    if (isPlaying.peek()) {
        pause();
        return;
    }
    // The output has to start before anything is marked as playing; if it refuses, the transport
    // and isPlaying stay as they were.
    if (!startOutput())
        return;
    m_renderer->startPlaying();
    isPlaying.set(true);
    startProgressUpdates();
}

void DJDeckPlayer::pause()
{
    if (m_renderer) {
        m_renderer->pause();
        // The renderer publishes its position as pause returns, so this reads the exact frame it
        // stopped at rather than the last progress update.
        currentTime.set(m_renderer->position().frame / m_renderer->sampleRate());
    }
    isPlaying.set(false);
    m_progressTask.cancel();
    m_progressTask = TaskHandle();
    stopOutput();
}

// Returns false with no message when nothing is loaded, and with errorMessage set when the stream
// refuses to start.
bool DJDeckPlayer::startOutput()
{
    if (!m_stream)
        return false;
    if (auto failure = m_stream->start()) {
        errorMessage.set("Zentrova could not play that audio file: " + *failure);
        return false;
    }
    return true;
}

// Holds the stream rather than dropping it, so startOutput can start the same one again.
void DJDeckPlayer::stopOutput()
{
    if (m_stream)
        m_stream->pause();
}

void DJDeckPlayer::seek(double seconds)
{
    if (!m_renderer)
        return;
    const double t = std::min(std::max(seconds, 0.0), duration.peek());
    // With this argument order min and max pass NaN through, so it is caught here and becomes the
    // start of the track. Seeking to 500 in a 180-second track gives 180, which the renderer then
    // limits to the last frame.
    m_renderer->seek(std::isnan(t) ? 0.0 : t);
    currentTime.set(std::isnan(t) ? 0.0 : t);
}

// Works without a track too, but the next successful load sets the gain back to 1 through unload.
void DJDeckPlayer::setOutputGain(double gain)
{
    const double value = std::clamp(gain, 0.0, 1.0);
    outputGain.set(value);
    if (m_renderer)
        m_renderer->setOutputGain(value);
}

void DJDeckPlayer::setPlaybackRate(double rate)
{
    const double value = std::clamp(rate, 0.5, 2.0);
    playbackRate.set(value);
    if (m_renderer)
        m_renderer->setPlaybackRate(value);
}

void DJDeckPlayer::setHighPassFilterAmount(double amount)
{
    const double value = std::clamp(amount, 0.0, 1.0);
    highPassFilterAmount.set(value);
    // The switch shown is derived from the amount: 0.0005 reads as off although the renderer still
    // gets it.
    highPassFilterEnabled.set(value > 0.001);
    if (m_renderer)
        m_renderer->setHighPassAmount(value);
}

void DJDeckPlayer::toggleLowPassFilter()
{
    const bool enabled = !lowPassFilterEnabled.peek();
    lowPassFilterEnabled.set(enabled);
    if (m_renderer)
        m_renderer->setLowPassEnabled(enabled);
}

// Does nothing if a gesture is already running, so the start time and the earlier mode cannot be
// overwritten halfway. The output is started first because a paused deck holds its stream.
void DJDeckPlayer::beginScratch(Date eventTime)
{
    if (!m_renderer || isScratching.peek())
        return;
    if (!startOutput())
        return;
    const DJDeckPCMRenderer::Position before = m_renderer->beginScratch();
    // scratch measures each target from this fixed start, so errors do not add up over a gesture.
    m_scratchStartTime = before.frame / m_renderer->sampleRate();
    m_scratchWasPlaying = before.mode == DJDeckPCMRenderer::Mode::playing;
    m_previousScratchTranslation = 0;
    m_previousScratchDate = eventTime;
    // True during a scratch even if the deck was paused; endScratch puts the earlier state back.
    isPlaying.set(true);
    isScratching.set(true);
    startProgressUpdates();
}

// translation is the total since the gesture began, not the change since the last event. Each
// scaled unit is worth 0.02 seconds: 100 at sensitivity 1 puts the target 2 seconds after the
// start point, within the track.
void DJDeckPlayer::scratch(double translation, double sensitivity, Date eventTime)
{
    if (!m_renderer || !isScratching.peek())
        return;
    // Written so that NaN fails the comparison and gives 0.35, the lower bound; the upper bound is
    // 1.4.
    const double factor = sensitivity >= 0.35 ? std::min(sensitivity, 1.4) : 0.35;
    const double s = translation * factor;
    const double target = std::min(std::max(m_scratchStartTime + 0.02 * s, 0.0), std::max(duration.peek(), 0.0));
    // At least 1/240 second, so events with equal or reversed times cannot divide by zero or flip
    // the direction.
    const double elapsed = std::max(eventTime - m_previousScratchDate, 1.0 / 240);
    // Track seconds per real second, which equals the renderer's frames per sample, so it needs no
    // conversion. A scaled move of 10 in 0.1 seconds gives 0.02 * 10 / 0.1 = 2, double speed.
    const double speed = std::clamp(0.02 * (s - m_previousScratchTranslation) / elapsed, -4.0, 4.0);
    const double rate = m_renderer->sampleRate();
    const double lastFrame = std::max(m_renderer->frameLength() - 1, 0.0);
    m_renderer->updateScratch(std::min(lastFrame, std::max(target * rate, 0.0)), speed);
    currentTime.set(target);
    m_previousScratchTranslation = s;
    m_previousScratchDate = eventTime;
}

void DJDeckPlayer::endScratch()
{
    if (!m_renderer || !isScratching.peek())
        return;
    const double frame = m_renderer->endScratch(m_scratchWasPlaying);
    // The renderer follows the gesture with a lag, so its own frame replaces the target that
    // scratch last showed.
    currentTime.set(frame / m_renderer->sampleRate());
    isPlaying.set(m_scratchWasPlaying);
    isScratching.set(false);
    // A resumed deck keeps its stream and progress loop running; only one that was paused before
    // the gesture lets them go.
    if (!m_scratchWasPlaying) {
        m_progressTask.cancel();
        m_progressTask = TaskHandle();
        stopOutput();
    }
}

// Reads the renderer directly, so it is fresher than currentTime, which the progress loop
// refreshes only about 30 times a second.
double DJDeckPlayer::liveTime() const
{
    if (!m_renderer)
        return currentTime.peek();
    return m_renderer->position().frame / m_renderer->sampleRate();
}

// A track found at 120 and played at rate 1.25 gives 150; with no detected tempo there is no
// result.
std::optional<double> DJDeckPlayer::effectiveBPM() const
{
    const auto& bpm = detectedBPM.peek();
    if (!bpm)
        return std::nullopt;
    return *bpm * playbackRate.peek();
}

// Needs a renderer as well as a URL, because sourceURL outlives unload.
std::optional<DJDeckRestartState> DJDeckPlayer::restartState() const
{
    if (!m_renderer || !sourceURL.peek())
        return std::nullopt;
    DJDeckRestartState state;
    state.sourceURL = *sourceURL.peek();
    state.currentTime = liveTime();
    state.playbackRate = playbackRate.peek();
    state.outputGain = outputGain.peek();
    state.highPassAmount = highPassFilterAmount.peek();
    state.lowPassEnabled = lowPassFilterEnabled.peek();
    // isPlaying is also true during a scratch, so it cannot stand alone; a deck caught in a
    // gesture is recorded as not playing.
    state.wasPlaying = isPlaying.peek() && !isScratching.peek();
    return state;
}

// Needs a renderer. Scratching counts as moving, so a hand resting on the track does not end the
// progress loop.
bool DJDeckPlayer::publishPosition()
{
    const DJDeckPCMRenderer::Position position = m_renderer->position();
    currentTime.set(position.frame / m_renderer->sampleRate());
    const bool moving = position.mode != DJDeckPCMRenderer::Mode::paused;
    isPlaying.set(moving);
    return moving;
}

// Keeps a single loop: a call while one is running returns at once, so a scratch begun during
// playback shares the loop already there.
void DJDeckPlayer::startProgressUpdates()
{
    if (m_progressTask.isValid() && !m_progressTask.isFinished())
        return;
    std::weak_ptr<bool> alive = m_alive;
    std::shared_ptr<Clock> clock = m_services.clock;
    m_progressTask = TaskHandle::start([this, alive, clock](CancellationToken token) -> QCoro::Task<> {
        while (true) {
            // Checked again after each sleep, and alive is tested before m_renderer because
            // reading the member needs a living deck.
            if (token.isCancelled() || alive.expired() || !m_renderer)
                co_return;
            if (!publishPosition()) {
                // The track played to its end.
                stopOutput();
                m_progressTask = TaskHandle();
                co_return;
            }
            // With no clock the position is published once and the loop ends instead of spinning.
            if (!clock)
                co_return;
            const std::chrono::nanoseconds period = std::chrono::milliseconds(33);
            if (!co_await clock->sleep(period, token))
                co_return;
        }
    });
}

} // namespace quillfen
