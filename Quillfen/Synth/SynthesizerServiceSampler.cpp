// The synthesizer service's microphone sampler: starting the built-in microphone once access is
// granted, stopping it, live monitoring through the selected track and its gain, noticing a stalled
// input, and capturing the last second of input as the selected track's playable texture.

#include "Quillfen/Synth/SynthesizerService.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

std::string translated(const char* text)
{
    return QCoreApplication::translate("SynthesizerService", text).toStdString();
}

// Turns decibels into an amplitude factor: 0 dB gives 1, 20 dB gives 10, and 12 dB, the fallback
// used below, gives about 3.98.
double linearGain(double decibels)
{
    return std::pow(10.0, decibels / 20.0);
}

} // namespace

void SynthesizerService::initializeLiveInput()
{
    // Maps NaN and infinities to 12 dB and holds other values within 0 to 24 dB, so a normalized
    // gain multiplies the input by 1 at least and by about 15.8 at most.
    microphoneGainDB.setNormalizer(
        [](const double& value) { return std::isfinite(value) ? std::clamp(value, 0.0, 24.0) : 12.0; });
    microphoneGainDB.setChangeHandler([this](const double&) { applyMicrophoneGain(); });
    for (auto* setting : {&imprintBlend, &imprintFormant})
        setting->setChangeHandler([this](const double&) { applyImprint(); });
    imprintEnabled.setChangeHandler([this](const bool&) { applyImprint(); });
}

void SynthesizerService::startMicrophone()
{
    if (!isActive.peek() || studioBusy.peek() || !studioIdle() || microphoneEnabled.peek() || microphoneStarting.peek())
        return;
    // Each start carries its own ID through the queued call and the access question.
    // finishMicrophoneStart compares it with the stored one, so an answer to an abandoned start is
    // recognized and ignored.
    const Uuid request = Uuid::random();
    m_microphoneRequestID = request;
    microphoneStarting = true;
    const std::weak_ptr<bool> alive = m_alive;
    // The rest of the start waits for a later turn of the event loop, after microphoneStarting has
    // been published. The weak pointer is tested before any member is touched, since the service
    // may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, alive, request] {
            if (!alive.expired())
                completeMicrophoneStart(request);
        },
        Qt::QueuedConnection);
}

void SynthesizerService::completeMicrophoneStart(Uuid requestID)
{
    // With no access function set there is nobody to ask, and the start goes on as if access had
    // been granted.
    if (!m_microphoneAccess) {
        finishMicrophoneStart(requestID, true);
        return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    m_microphoneAccess([this, alive, requestID](bool granted) {
        if (!alive.expired())
            finishMicrophoneStart(requestID, granted);
    });
}

void SynthesizerService::finishMicrophoneStart(Uuid requestID, bool granted)
{
    // A stop or a newer start while access was asked makes this answer stale.
    if (m_microphoneRequestID != requestID || !isActive.peek())
        return;
    // Cleared before the refusals below, because startMicrophone does nothing while this flag is
    // set: a refused start can then be tried again.
    microphoneStarting = false;
    if (studioBusy.peek() || !studioIdle())
        return;
    if (!granted) {
        studioMessage = translated("Allow Zentrova microphone access in system settings to use the mic instrument.");
        return;
    }
    const auto device
        = m_audioSystem ? SynthMicrophoneCapture::builtInMicrophone(*m_audioSystem) : std::optional<AudioDevice>();
    if (!device) {
        studioMessage = translated("No built-in microphone is available on this computer.");
        return;
    }
    {
        // The input state is put in place before capture starts, so the first chunk already has
        // somewhere to go. If the start fails, it is taken out again below.
        std::lock_guard guard(renderer().lock());
        renderer().microphone() = std::make_unique<SynthMicInputState>(selectedTrack.peek());
    }
    // The capture callback holds the renderer weakly and never refers to the service, so it
    // neither prolongs the renderer's life nor depends on the service's.
    const std::weak_ptr<SynthDSPRenderer> heldRenderer = m_audio->sharedRenderer();
    auto started = SynthMicrophoneCapture::start(m_audioSystem, *device, [heldRenderer](const RecorderPCMChunk& chunk) {
        const auto target = heldRenderer.lock();
        if (!target)
            return;
        std::lock_guard guard(target->lock());
        // Checked under the lock, because stopMicrophone removes the state under the same lock and
        // a late chunk can arrive after that; such a chunk is dropped.
        if (target->microphone())
            target->microphone()->append(chunk);
    });
    if (!started) {
        {
            std::lock_guard guard(renderer().lock());
            renderer().microphone().reset();
        }
        studioMessage = started.error();
        return;
    }
    m_microphoneCapture = std::move(started.value());
    microphoneEnabled = true;
    // Restarts the stall watch in refreshMicrophone. Without a fresh time, the first refresh could
    // measure from an earlier session and stop the new microphone at once.
    m_microphoneGeneration = 0;
    m_microphoneLastInput = m_clock->monotonicNow();
    // A new session starts with monitoring off, so the input is not played back until it is asked
    // for, but the renderer already receives the current gain.
    renderer().setMicrophoneMonitoring(false, linearGain(microphoneGainDB.peek()));
    // A resting output opens again, and with it the meter that follows the input's level.
    startAudioIfNeeded();
    studioMessage = microphoneOnMessage();
}

// The one source of this text, so that stopMicrophone can recognize the message by comparison and
// leave any other message standing.
std::string SynthesizerService::microphoneOnMessage()
{
    return translated("Mic is on. Rub or tap near it, then capture the last second to play it with keys.");
}

void SynthesizerService::stopMicrophone()
{
    // Replacing the ID cancels a start that is still waiting for its access answer;
    // finishMicrophoneStart will no longer find its own ID here.
    m_microphoneRequestID = Uuid::random();
    microphoneStarting = false;
    {
        // The lock covers only the removal of the state. It is released before the capture is
        // stopped, because the capture callback takes the same lock.
        std::lock_guard guard(renderer().lock());
        renderer().microphone().reset();
    }
    if (m_microphoneCapture) {
        m_microphoneCapture->stop();
        m_microphoneCapture.reset();
    }
    microphoneEnabled = false;
    microphoneMonitoring = false;
    microphoneLevel = 0.0;
    microphoneFrames = 0;
    // The words that the mic is on go with it, however it was turned off.
    if (studioMessage.peek() == microphoneOnMessage()) {
        studioMessage = std::nullopt;
    }
}

void SynthesizerService::setMicrophoneMonitoring(bool monitoring)
{
    if (!microphoneEnabled.peek() || !studioIdle())
        return;
    microphoneMonitoring = monitoring;
    renderer().setMicrophoneMonitoring(monitoring, linearGain(microphoneGainDB.peek()));
}

// Resends the current monitoring choice with the new gain, since the renderer takes both in one
// call; changing the gain alone therefore never switches monitoring on or off.
void SynthesizerService::applyMicrophoneGain()
{
    renderer().setMicrophoneMonitoring(microphoneMonitoring.peek(), linearGain(microphoneGainDB.peek()));
}

// Copies the meter values under the lock and publishes them after it. The generation serves as a
// sign of life: while it changes, the time of last input moves along. If input was last seen at 10
// s, an unchanged generation at 12.5 s is tolerated, but at 13.1 s the microphone is stopped.
void SynthesizerService::refreshMicrophone()
{
    if (!microphoneEnabled.peek())
        return;
    double level = 0;
    int frames = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(renderer().lock());
        if (const auto& microphone = renderer().microphone()) {
            level = microphone->level;
            frames = microphone->count;
            generation = microphone->generation;
        }
    }
    microphoneLevel = level;
    microphoneFrames = frames;
    const auto now = m_clock->monotonicNow();
    if (generation != m_microphoneGeneration) {
        m_microphoneGeneration = generation;
        m_microphoneLastInput = now;
    } else if (now - m_microphoneLastInput > std::chrono::seconds(3)) {
        stopMicrophone();
        studioMessage = translated("Microphone input stopped. Enable the mic to reconnect.");
    }
}

void SynthesizerService::captureMicTexture()
{
    if (!microphoneEnabled.peek() || studioBusy.peek() || !studioIdle())
        return;
    const int track = selectedTrack.peek();
    const auto& row = studioStatus.peek().tracks.at(static_cast<std::size_t>(track));
    // A track of recorded audio keeps its instrument: the texture could not be heard there.
    if (row.hasAudio && row.noteCount == 0)
        return;
    std::vector<float> samples;
    {
        std::lock_guard guard(renderer().lock());
        if (const auto& microphone = renderer().microphone())
            samples = microphone->recentSamples();
    }
    // Too short a recording is left alone: the microphone keeps running, so the user can wait and
    // capture again.
    if (samples.size() < static_cast<std::size_t>(SynthMicTexture::minimumSamples))
        return;
    // Must follow the copy above, because stopping discards the input state that holds the
    // samples. studioBusy then blocks other studio work until buildMicTexture clears it on both of
    // its outcomes.
    stopMicrophone();
    studioBusy = true;
    m_micTextureTask = TaskHandle::start([this, samples = std::move(samples), track](CancellationToken) mutable {
        return buildMicTexture(std::move(samples), track);
    });
}

// Builds the texture on a pool thread, then installs it for the track that was selected at the
// time of capture. A failed build comes back as a null pointer and ends in a message, with the
// studio unchanged.
QCoro::Task<> SynthesizerService::buildMicTexture(std::vector<float> samples, int track)
{
    const std::weak_ptr<bool> alive = m_alive;
    QFuture<std::shared_ptr<const SynthMicTexture>> future
        = QtConcurrent::run(QThreadPool::globalInstance(), [samples = std::move(samples)] {
              auto made = SynthMicTexture::fromCapturedSamples(samples);
              return made ? made.value() : std::shared_ptr<const SynthMicTexture>();
          });
    const auto captured = co_await future;
    // The service may have been destroyed during the wait. The weak pointer lives in the coroutine
    // itself, so it can be read even then, and no member is touched before this test.
    if (alive.expired())
        co_return;
    if (!captured) {
        studioMessage = translated("No usable mic sound. Enable the mic and try a louder swipe or tap.");
        studioBusy = false;
        co_return;
    }
    {
        // The sound as it stands is stored in the studio before the texture is set, so that the
        // restore further down works from current settings.
        std::lock_guard guard(renderer().lock());
        renderer().studio().captureServiceSound(currentSound());
    }
    refreshStudioStatus();
    {
        std::lock_guard guard(renderer().lock());
        renderer().studio().setMicTexture(captured, track);
    }
    restoreSelectedTrackSound();
    refreshStudioStatus();
    studioMessage = translated("Mic texture ready. Play the keyboard or record MIDI; the microphone is off.");
    studioBusy = false;
}

} // namespace quillfen
