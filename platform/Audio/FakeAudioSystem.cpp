/*
 * Simulates a sound system in memory, with its results set through fields and setters. Output
 * streams register themselves with the system, and pulling frames runs the render callbacks of the
 * running ones on the caller's thread. Capture reads take samples from a shared queue under the
 * capture mutex and may wait on its condition variable while the output is idle. Streams and
 * captures keep a reference to the system, so it must outlive them.
 */
#include "platform/Audio/FakeAudioSystem.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace quillfen {

class FakeAudioSystem::Stream final : public AudioOutputStream {
public:
    Stream(FakeAudioSystem& system, AudioStreamFormat format, AudioRenderCallback render)
        : m_system(system)
        , m_format(format)
        , m_render(std::move(render))
    {
        // The list holds plain pointers; the destructor takes this one out again, so a pull never
        // reaches a destroyed stream.
        m_system.m_streams.push_back(this);
    }
    ~Stream() override { std::erase(m_system.m_streams, this); }

    std::optional<std::string> start() override
    {
        // Counted before the failure check, so failed starts are included. The failure stays in
        // force until it is replaced or cleared.
        m_system.m_startCalls += 1;
        if (m_system.m_startFailure)
            return m_system.m_startFailure;
        m_running = true;
        return std::nullopt;
    }
    void pause() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    // Calls the callback until `frames` are collected: 1200 frames in chunks of 512 make calls for
    // 512, 512 and 176. `chunk` must be above zero, or the loop makes no progress.
    void render(std::size_t frames, std::vector<float>& left, std::vector<float>& right, std::size_t chunk)
    {
        std::vector<std::vector<float>> buffers(static_cast<std::size_t>(m_format.channels));
        std::vector<float*> pointers;
        for (auto& buffer : buffers) {
            buffer.resize(chunk);
            pointers.push_back(buffer.data());
        }
        // Emptied for each stream, so after a pull over several streams only the last one's
        // samples remain.
        left.clear();
        right.clear();
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t n = std::min(chunk, frames - done);
            m_render(pointers.data(), m_format.channels, n);
            left.insert(left.end(), buffers[0].begin(), buffers[0].begin() + static_cast<std::ptrdiff_t>(n));
            // A mono stream has no second buffer, so its one channel is given as the right side
            // too.
            const auto& second = buffers.size() > 1 ? buffers[1] : buffers[0];
            right.insert(right.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(n));
            done += n;
        }
    }

private:
    FakeAudioSystem& m_system;
    AudioStreamFormat m_format;
    AudioRenderCallback m_render;
    bool m_running = false;
};

class FakeAudioSystem::Capture final : public AudioCaptureStream {
public:
    Capture(FakeAudioSystem& system, const AudioCaptureRequest& request)
        : m_system(system)
        , m_request(request)
    {
    }
    std::optional<std::string> read(void* data, std::size_t byteCount) override
    {
        auto* out = static_cast<std::int16_t*>(data);
        bool silent = true;
        {
            std::unique_lock lock(m_system.captureMutex);
            if (paused()) {
                m_system.m_pausedReads += 1;
                // Waiting releases the capture mutex, which lets another thread change the idle
                // state, the pause setting or the interruption. The predicate is checked again
                // after every wake-up, since one condition variable serves all captures.
                m_system.m_captureChanged.wait(lock, [this] { return m_interrupted || !paused(); });
                m_system.m_pausedReads -= 1;
                // An interrupted wait returns before the read is counted and before any sample is
                // taken.
                if (m_interrupted)
                    return std::string("The recording was stopped.");
            }
            ++m_system.captureReads;
            // The end is reported only when the queue is already empty at the start of a read.
            // With 3 samples left, a read of 8 bytes gets those 3 and a zero, and the next read
            // fails.
            if (m_system.captureSamples.empty() && m_system.captureEnd)
                return m_system.captureEnd;
            // Checked before the queue is touched, so scripted samples survive a failed read.
            if (m_system.captureReadFailure) {
                return m_system.captureReadFailure;
            }
            for (std::size_t i = 0; i < byteCount / 2; ++i) {
                if (m_system.captureSamples.empty()) {
                    out[i] = 0;
                } else {
                    silent = false;
                    out[i] = m_system.captureSamples.front();
                    m_system.captureSamples.pop_front();
                }
            }
        }
        // Sleeps after the lock is released, so other threads can reach the capture fields
        // meanwhile. For 1920 bytes at 48000 Hz mono, 960 samples take 20000 microseconds. A
        // single real sample in the block skips the sleep, even if its value is zero.
        if (silent && m_system.pacesSilentCapture) {
            const auto samplesPerSecond = std::max(m_request.sampleRate * m_request.channels, 1);
            std::this_thread::sleep_for(
                std::chrono::microseconds(static_cast<std::int64_t>(byteCount / 2) * 1'000'000 / samplesPerSecond));
        }
        return std::nullopt;
    }
    void interrupt() override
    {
        // Changing the flag under the mutex keeps the wake-up from falling between a reader's
        // check and its wait, where it would be lost.
        std::lock_guard lock(m_system.captureMutex);
        m_interrupted = true;
        m_system.m_captureChanged.notify_all();
    }
    void setPausesWhileOutputIdle(bool pauses) override
    {
        std::lock_guard lock(m_system.captureMutex);
        m_pauses = pauses;
        m_system.m_captureChanged.notify_all();
    }

private:
    // Under the capture lock.
    bool paused() const { return m_pauses && m_system.m_outputIdle; }

    FakeAudioSystem& m_system;
    AudioCaptureRequest m_request;
    // Under the capture lock.
    bool m_pauses = false;
    bool m_interrupted = false;
};

namespace {

class FakeObservation final : public AudioDeviceObservation { };

} // namespace

std::unique_ptr<AudioOutputStream> FakeAudioSystem::makeOutputStream(
    std::string, AudioStreamFormat format, AudioRenderCallback render, std::string)
{
    m_streamsMade += 1;
    return std::make_unique<Stream>(*this, format, std::move(render));
}

std::unique_ptr<AudioCaptureStream> FakeAudioSystem::openCapture(const AudioCaptureRequest& request, std::string& error)
{
    // Called before locking, so the hook can take the capture mutex itself or block without
    // holding up other captures.
    if (beforeOpeningCapture) {
        beforeOpeningCapture();
    }
    std::lock_guard lock(captureMutex);
    // Recorded before the failure check, so refused opens are listed as well.
    capturesOpened.push_back(request.device);
    if (captureFailure) {
        error = *captureFailure;
        return nullptr;
    }
    return std::make_unique<Capture>(*this, request);
}

std::string FakeAudioSystem::defaultOutputMonitor()
{
    std::lock_guard lock(captureMutex);
    return defaultMonitor;
}

std::optional<AudioOutputVolume> FakeAudioSystem::outputVolume()
{
    return volume;
}

bool FakeAudioSystem::setOutputVolume(double value)
{
    // Logs the value as asked for, before clamping and even when the write fails: 1.5 is logged as
    // 1.5 but stored as 1.
    volumeWrites.push_back(value);
    if (volumeWriteFails || !volume) {
        return false;
    }
    volume->volume = std::clamp(value, 0.0, 1.0);
    return true;
}

std::vector<AudioDevice> FakeAudioSystem::devices(AudioDeviceDirection direction)
{
    return direction == AudioDeviceDirection::output ? outputs : inputs;
}

std::string FakeAudioSystem::defaultDevice(AudioDeviceDirection direction)
{
    return direction == AudioDeviceDirection::output ? defaultOutput : defaultInput;
}

std::unique_ptr<AudioDeviceObservation> FakeAudioSystem::observeDevices(std::function<void()> changed)
{
    std::lock_guard lock(captureMutex);
    m_observers.push_back(std::move(changed));
    return std::make_unique<FakeObservation>();
}

void FakeAudioSystem::announceDeviceChange()
{
    // The observers are copied and then called without the lock, because one that asks for the
    // default monitor locks the same non-recursive mutex and would otherwise deadlock.
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(captureMutex);
        observers = m_observers;
    }
    for (const auto& observer : observers)
        observer();
}

void FakeAudioSystem::setOutputIdle(bool idle)
{
    std::lock_guard lock(captureMutex);
    m_outputIdle = idle;
    m_captureChanged.notify_all();
}

int FakeAudioSystem::pausedCaptureReads()
{
    std::lock_guard lock(captureMutex);
    return m_pausedReads;
}

void FakeAudioSystem::setStartFailure(std::optional<std::string> failure)
{
    m_startFailure = std::move(failure);
}

void FakeAudioSystem::pull(std::size_t frames, std::size_t chunk)
{
    for (Stream* stream : m_streams) {
        if (stream->isRunning())
            stream->render(frames, m_left, m_right, chunk);
    }
}

int FakeAudioSystem::runningStreams() const
{
    return static_cast<int>(
        std::count_if(m_streams.begin(), m_streams.end(), [](Stream* s) { return s->isRunning(); }));
}

} // namespace quillfen
