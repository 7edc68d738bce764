// The loadable part of PulseAudioSystem: the system libraries it needs are opened on first use rather than when
// the program starts.

#include "platform/Audio/PulseAudioSystem.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillfen {

// Answers queries and makes streams over one shared Connection, which opens a session with the
// server on demand. The queries block: they send a request under the loop's lock and wait until
// its callback has run on the loop's thread, so they must not be called from that thread, which
// includes observer callbacks.
class PulseAudioBackend final : public AudioSystem {
public:
    explicit PulseAudioBackend(std::string applicationName = "Zentrova");
    ~PulseAudioBackend() override;

    std::unique_ptr<AudioOutputStream> makeOutputStream(
        std::string streamName, AudioStreamFormat format, AudioRenderCallback render, std::string device = {}) override;
    std::unique_ptr<AudioCaptureStream> openCapture(const AudioCaptureRequest& request, std::string& error) override;
    std::vector<AudioDevice> devices(AudioDeviceDirection direction) override;
    std::string defaultDevice(AudioDeviceDirection direction) override;
    std::string defaultOutputMonitor() override;
    std::optional<AudioOutputVolume> outputVolume() override;
    bool setOutputVolume(double volume) override;
    std::unique_ptr<AudioDeviceObservation> observeDevices(std::function<void()> changed) override;

    struct Connection;

private:
    // Shared with output streams and device observations, so it outlives this object while one of
    // them remains. Capture streams hold just the session.
    std::shared_ptr<Connection> m_connection;
};

namespace {

// The main loop's lock, held for a scope.
class LoopLock {
public:
    // Other threads need the lock around calls on a running loop's context and streams. It must
    // not be taken on the loop's own thread, whose callbacks already run with it held.
    explicit LoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

// Told of every change of the server's playback streams; runs on the loop's thread with the loop locked.
class PlaybackWatcher {
public:
    // Must not wait for an operation: the loop's thread would be waiting for itself.
    virtual void playbackChanged() = 0;

protected:
    ~PlaybackWatcher() = default;
};

// One connection to the server: a threaded main loop and its context. Replaced as a whole when the
// server goes away.
struct Session {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Run on the loop's thread when a device, a default or a volume changes.
    std::function<void()> devicesChanged;
    // Under the loop's lock.
    std::vector<PlaybackWatcher*> playbackWatchers;

    // Stopping joins the loop's thread, so it must happen without the loop's lock and from another
    // thread. After it no callback can run, which is why the context is torn down without locking.
    // The context uses the loop's API until it is released, so the loop is freed last. The null
    // checks cover a session whose setup failed halfway.
    ~Session()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }
    bool alive() const
    {
        if (!context)
            return false;
        LoopLock lock(loop);
        return pa_context_get_state(context) == PA_CONTEXT_READY;
    }
    // Waits (with the loop locked) until `operation` has finished.
    void await(pa_operation* operation) const
    {
        // A request that could not be sent has no operation; the caller's query then keeps its
        // initial values, which stand for nothing found.
        if (!operation)
            return;
        // A signal wakes the loop's waiters whichever callback sent it, so the state is checked
        // again after each wake. The wait releases the lock meanwhile, letting callbacks run.
        // Queries live on their caller's stack, so returning before the operation has ended would
        // leave the callback with a dangling pointer.
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(operation);
    }
};

void signalLoop(pa_threaded_mainloop* loop)
{
    // The 0 means that the signalling callback does not wait for the woken thread to accept.
    pa_threaded_mainloop_signal(loop, 0);
}

} // namespace

// Hands out the session and keeps the observers. Locks are taken in the order `mutex`, loop lock,
// `observersMutex`. The loop's thread runs `notifyObservers` with the loop locked, so code holding
// `observersMutex` must not go on to lock the loop.
struct PulseAudioBackend::Connection : std::enable_shared_from_this<PulseAudioBackend::Connection> {
    std::string applicationName;
    // Guards `current` and `last`, and is held through a whole connection attempt, so two threads
    // asking at once end up with one session.
    std::mutex mutex;
    // The session is kept (and with it the loop's thread) only while device changes are observed;
    // otherwise it lives as long as a stream or a query holds it, and ends with the last of them.
    std::shared_ptr<Session> current;
    // Finds the session again while something else keeps it alive, without holding it itself.
    std::weak_ptr<Session> last;
    std::mutex observersMutex;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> observers;
    std::uint64_t nextObserver = 1;

    bool isObserved()
    {
        std::lock_guard guard(observersMutex);
        return !observers.empty();
    }

    // No observer left: the session goes once nothing else holds it.
    void release()
    {
        // Declared outside the guarded scope so that the session is destroyed, and its thread
        // joined, after `mutex` is free. The observers are checked under the mutex because a new
        // one may have come since the caller removed its own; the session then stays.
        std::shared_ptr<Session> dropped;
        {
            std::lock_guard guard(mutex);
            if (!isObserved())
                dropped = std::move(current);
        }
    }

    // The live session, connecting when there is none; the failure's description otherwise.
    std::shared_ptr<Session> session(std::string& error)
    {
        std::lock_guard guard(mutex);
        // A session that a stream still holds is shared, provided its context is ready. If an
        // observer has appeared since it was made, `current` starts holding it too, so device
        // events go on after that stream is gone.
        if (std::shared_ptr<Session> running = last.lock(); running && running->alive()) {
            if (isObserved())
                current = running;
            return running;
        }
        current.reset();
        // The early returns below drop the last reference, and the Session destructor cleans up
        // whatever had been created by then.
        auto made = std::make_shared<Session>();
        made->loop = pa_threaded_mainloop_new();
        if (!made->loop) {
            error = "The sound server cannot be reached.";
            return nullptr;
        }
        made->context = pa_context_new(pa_threaded_mainloop_get_api(made->loop), applicationName.c_str());
        if (!made->context) {
            error = "The sound server cannot be reached.";
            return nullptr;
        }
        // Set before connecting, so that no state change goes by without waking the wait below.
        pa_context_set_state_callback(
            made->context, [](pa_context*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
            made->loop);
        // No lock is needed yet because the loop's thread starts further down.
        // PA_CONTEXT_NOAUTOSPAWN keeps the client library from launching a server when none runs.
        if (pa_context_connect(made->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = std::string("The sound server cannot be reached: ") + pa_strerror(pa_context_errno(made->context));
            return nullptr;
        }
        if (pa_threaded_mainloop_start(made->loop) < 0) {
            error = "The sound server cannot be reached.";
            return nullptr;
        }
        {
            // On failure this lock ends before `made` is destroyed, as stopping the loop requires.
            LoopLock lock(made->loop);
            // The caller's text may hold anything: only a failure seen here fails the connection.
            bool connected = false;
            // The state is read before waiting: the context may have become ready or failed before
            // the lock was taken, and that signal would not come again.
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(made->context);
                if (state == PA_CONTEXT_READY) {
                    connected = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(state)) {
                    error = std::string("The sound server cannot be reached: ")
                        + pa_strerror(pa_context_errno(made->context));
                    break;
                }
                pa_threaded_mainloop_wait(made->loop);
            }
            if (!connected)
                return nullptr;
            // A session can outlive the connection (a capture stream holds it): it reaches the observers
            // only while the connection is there.
            made->devicesChanged = [connection = weak_from_this()] {
                if (const std::shared_ptr<Connection> owner = connection.lock())
                    owner->notifyObservers();
            };
            // The raw session pointer stays valid because the session's destructor stops the loop
            // before anything else. Playback-stream events go to the watchers alone, so a program
            // starting a sound does not set off the device observers.
            pa_context_set_subscribe_callback(
                made->context,
                [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* data) {
                    auto& session = *static_cast<Session*>(data);
                    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
                        const std::vector<PlaybackWatcher*> watchers = session.playbackWatchers;
                        for (PlaybackWatcher* watcher : watchers)
                            watcher->playbackChanged();
                        return;
                    }
                    if (session.devicesChanged)
                        session.devicesChanged();
                },
                made.get());
            // Not waited for: dropping the reference does not cancel the request.
            pa_operation* subscribing = pa_context_subscribe(made->context,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE
                    | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK_INPUT),
                nullptr, nullptr);
            if (subscribing)
                pa_operation_unref(subscribing);
        }
        last = made;
        if (isObserved())
            current = made;
        return made;
    }

    void notifyObservers()
    {
        // The list is copied under the mutex and called after releasing it, so other threads can
        // add or end observations while a callback runs. The callbacks run on the loop's thread
        // with the loop locked: they have to return quickly and leave queries to another thread.
        std::vector<std::function<void()>> calls;
        {
            std::lock_guard guard(observersMutex);
            for (const auto& [id, call] : observers)
                calls.push_back(call);
        }
        for (const auto& call : calls)
            call();
    }

    ~Connection()
    {
        // A session left running by a capture stream reaches this object only through a weak pointer.
        std::lock_guard guard(mutex);
        current.reset();
    }
};

namespace {

// Playback by request: the server asks for samples, `onWrite` renders them as separate channels
// and interleaves them. The stream is created in `start()`, stays corked during a pause, and is
// replaced when it or its session has failed.
class PulseOutputStream final : public AudioOutputStream {
public:
    static constexpr std::size_t chunkFrames = 4096;

    PulseOutputStream(std::shared_ptr<PulseAudioBackend::Connection> connection, std::string name,
        AudioStreamFormat format, AudioRenderCallback render, std::string device)
        : m_connection(std::move(connection))
        , m_name(std::move(name))
        , m_format(format)
        , m_render(std::move(render))
        , m_device(std::move(device))
        , m_scratch(chunkFrames * static_cast<std::size_t>(std::max(format.channels, 1)), 0.0F)
    {
        // Channel pointers into one block: with two channels the second starts at float 4096.
        // `m_scratch` must not be resized afterwards, or they would dangle.
        for (int c = 0; c < m_format.channels; ++c)
            m_channels.push_back(m_scratch.data() + static_cast<std::size_t>(c) * chunkFrames);
    }
    ~PulseOutputStream() override { dropStream(); }

    std::optional<std::string> start() override
    {
        // A stream that is still ready is uncorked rather than rebuilt. One that already plays
        // goes straight to success, so a second start changes nothing.
        if (m_stream && m_session && m_session->alive()) {
            LoopLock lock(m_session->loop);
            if (pa_stream_get_state(m_stream) == PA_STREAM_READY) {
                if (pa_stream_is_corked(m_stream) == 1)
                    m_session->await(pa_stream_cork(m_stream, 0, onSuccess, m_session->loop));
                m_running = true;
                return std::nullopt;
            }
        }
        // The old stream goes first: removing it needs the lock of the session it belongs to, and
        // `m_session` is about to be replaced.
        dropStream();
        std::string error;
        m_session = m_connection->session(error);
        if (!m_session)
            return error;
        LoopLock lock(m_session->loop);
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(m_format.sampleRate),
            static_cast<std::uint8_t>(m_format.channels)};
        m_stream = pa_stream_new(m_session->context, m_name.c_str(), &sampleFormat, nullptr);
        if (!m_stream)
            return std::string("The audio output could not be opened: ")
                + pa_strerror(pa_context_errno(m_session->context));
        pa_stream_set_state_callback(
            m_stream, [](pa_stream*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
            m_session->loop);
        // The callback gets a bare `this`, so it must be cleared before this object goes;
        // `dropStream` and `failure` do that.
        pa_stream_set_write_callback(m_stream, onWrite, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        const auto milliseconds = [&sampleFormat](int ms) {
            return static_cast<std::uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &sampleFormat));
        };
        // The target fill of the server's buffer in bytes. At 48000 Hz, two channels and 40 ms it
        // is 1920 frames of 8 bytes, so 15360. The floor of 1 ms keeps a zero or negative latency
        // out of the unsigned conversion.
        attributes.tlength = milliseconds(std::max(m_format.latencyMilliseconds, 1));
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        // Without a request size of the stream's own, the server asks for a quarter of the latency (at
        // most 20 ms) at a time.
        attributes.minreq = m_format.requestMilliseconds > 0
            ? milliseconds(std::min(m_format.requestMilliseconds, m_format.latencyMilliseconds))
            : static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        // No automatic timing updates: nothing here reads the stream's clock, and they ask the server for
        // it every 1.5 s for as long as the stream lives, corked or not, waking the loop's thread twice.
        const auto flags = PA_STREAM_ADJUST_LATENCY;
        // An empty device name becomes null, which leaves the choice to the server.
        if (pa_stream_connect_playback(
                m_stream, m_device.empty() ? nullptr : m_device.c_str(), &attributes, flags, nullptr, nullptr)
            < 0) {
            return failure();
        }
        // Connecting is asynchronous: the wait releases the lock so that the loop can carry on,
        // and the state callback ends it. The render callback may run before `start()` returns, so
        // what it uses has to be ready beforehand.
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                return failure();
            pa_threaded_mainloop_wait(m_session->loop);
        }
        m_running = true;
        return std::nullopt;
    }

    void pause() override
    {
        // Waits for the server to confirm the cork. The stream itself remains, so `start()` can
        // resume it.
        if (!m_stream || !m_session)
            return;
        LoopLock lock(m_session->loop);
        if (pa_stream_get_state(m_stream) == PA_STREAM_READY)
            m_session->await(pa_stream_cork(m_stream, 1, onSuccess, m_session->loop));
        m_running = false;
    }

    bool isRunning() const override
    {
        // Needs a start without a later pause, a ready stream and a ready context, so a lost
        // server shows here although nothing has reset `m_running`.
        if (!m_running || !m_stream || !m_session)
            return false;
        LoopLock lock(m_session->loop);
        return pa_stream_get_state(m_stream) == PA_STREAM_READY
            && pa_context_get_state(m_session->context) == PA_CONTEXT_READY;
    }

private:
    static void onSuccess(pa_stream*, int, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); }

    // The server's real-time request for more samples: rendered in chunks straight into the
    // server's buffer. Nothing here allocates, locks or logs.
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self)
    {
        auto& owner = *static_cast<PulseOutputStream*>(self);
        const auto channels = static_cast<std::size_t>(owner.m_format.channels);
        const std::size_t frameBytes = channels * sizeof(float);
        // A remainder smaller than one frame is left unwritten. If the buffers granted are large
        // enough, a request for 10000 frames is rendered as 4096, 4096 and 1808.
        while (bytes >= frameBytes) {
            void* data = nullptr;
            // Goes in as the bytes wanted and comes back as the bytes granted, which may be fewer;
            // the loop then asks again for the rest.
            std::size_t size = bytes;
            if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr)
                return;
            const std::size_t frames = std::min(size / frameBytes, chunkFrames);
            if (frames == 0) {
                // A begun write has to be ended by a write or a cancel.
                pa_stream_cancel_write(stream);
                return;
            }
            owner.m_render(owner.m_channels.data(), owner.m_format.channels, frames);
            auto* out = static_cast<float*>(data);
            // Interleaves: with two channels, frame 3 of channel 1 lands in `out[7]`.
            for (std::size_t f = 0; f < frames; ++f) {
                for (std::size_t c = 0; c < channels; ++c)
                    out[f * channels + c] = owner.m_channels[c][f];
            }
            pa_stream_write(stream, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= frames * frameBytes;
        }
    }

    std::string failure()
    {
        // Called with the loop locked. The error number is read first, as the calls after it can
        // change it. The callbacks are cleared before the reference is dropped so that none
        // reaches this object later, even if the library holds the stream a little longer.
        std::string text
            = std::string("The audio output could not be opened: ") + pa_strerror(pa_context_errno(m_session->context));
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        return text;
    }

    void dropStream()
    {
        // Takes the loop's lock itself, where `failure` expects it held. `m_session` is kept, and
        // with it the loop's thread, until the next `start()` replaces it or this object goes.
        m_running = false;
        if (!m_stream || !m_session)
            return;
        {
            LoopLock lock(m_session->loop);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        m_stream = nullptr;
    }

    std::shared_ptr<PulseAudioBackend::Connection> m_connection;
    std::string m_name;
    AudioStreamFormat m_format;
    AudioRenderCallback m_render;
    std::string m_device;
    std::vector<float> m_scratch;
    std::vector<float*> m_channels;
    std::shared_ptr<Session> m_session;
    pa_stream* m_stream = nullptr;
    bool m_running = false;
};

// A recording stream on the connection's main loop. A read waits, with the loop's lock released, until
// the server has delivered enough, the stream or the connection has failed, or `interrupt()` was
// called: a source that delivers nothing (a microphone that went quiet, a pipe without a writer) never
// holds the reading thread for good. A stream of an output's monitor that pauses while the output is
// idle counts the output's playback streams that are not corked at every change of the server's
// playback streams, and corks itself while there are none.
class PulseCaptureStream final : public AudioCaptureStream, private PlaybackWatcher {
public:
    explicit PulseCaptureStream(std::shared_ptr<Session> session)
        : m_session(std::move(session))
    {
    }
    ~PulseCaptureStream() override
    {
        // After a failed `connect` there is no stream left to undo.
        if (!m_stream)
            return;
        LoopLock lock(m_session->loop);
        dropStream();
    }
    PulseCaptureStream(const PulseCaptureStream&) = delete;
    PulseCaptureStream& operator=(const PulseCaptureStream&) = delete;

    // Connects to the request's device; the sound server's error code otherwise.
    std::optional<int> connect(const AudioCaptureRequest& request)
    {
        LoopLock lock(m_session->loop);
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(request.sampleRate),
            static_cast<std::uint8_t>(request.channels)};
        m_stream = pa_stream_new(m_session->context, request.streamName.c_str(), &sampleFormat, nullptr);
        if (!m_stream)
            return pa_context_errno(m_session->context);
        // The callbacks just wake whoever waits; `read` fetches the data on its caller's thread.
        const auto wake = [](pa_stream*, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); };
        pa_stream_set_state_callback(m_stream, wake, m_session->loop);
        pa_stream_set_read_callback(
            m_stream, [](pa_stream*, std::size_t, void* loop) { signalLoop(static_cast<pa_threaded_mainloop*>(loop)); },
            m_session->loop);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        // How much the server gathers before delivering: smaller fragments arrive sooner but wake
        // the loop more often.
        attributes.fragsize = static_cast<std::uint32_t>(request.fragmentBytes);
        if (pa_stream_connect_record(m_stream, request.device.empty() ? nullptr : request.device.c_str(), &attributes,
                PA_STREAM_ADJUST_LATENCY)
            < 0)
            return failed();
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                return failed();
            pa_threaded_mainloop_wait(m_session->loop);
        }
        // Has to come after PA_STREAM_READY, from when the index of the device actually chosen is
        // known.
        findMonitoredOutput();
        return std::nullopt;
    }

    std::optional<std::string> read(void* data, std::size_t byteCount) override
    {
        // Succeeds only with all `byteCount` bytes filled. On an error, part of `data` may already
        // have been written and taken from the stream.
        auto* out = static_cast<char*>(data);
        std::size_t filled = 0;
        LoopLock lock(m_session->loop);
        while (filled < byteCount) {
            // Checked ahead of the data on each round, so an interrupt wins even when samples are
            // waiting. Nothing resets the flag: later reads fail too, unless they ask for zero
            // bytes.
            if (m_interrupted)
                return std::string("The recording was stopped.");
            if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
                return std::string(pa_strerror(pa_context_errno(m_session->context)));
            const void* fragment = nullptr;
            std::size_t size = 0;
            if (pa_stream_peek(m_stream, &fragment, &size) < 0)
                return std::string(pa_strerror(pa_context_errno(m_session->context)));
            // Nothing recorded yet. A corked stream waits here as well, until it is uncorked and
            // delivers or `interrupt()` is called.
            if (size == 0) {
                pa_threaded_mainloop_wait(m_session->loop);
                continue;
            }
            // The fragment stays at the head of the stream until it has been taken whole; a hole in the
            // recording (no data) reads as silence.
            const std::size_t take = std::min(size - m_offset, byteCount - filled);
            if (fragment)
                std::memcpy(out + filled, static_cast<const char*>(fragment) + m_offset, take);
            else
                std::memset(out + filled, 0, take);
            // With 1000-byte fragments, a read of 600 leaves `m_offset` at 600. The next read of
            // 600 takes the remaining 400, drops the fragment and takes 200 from the one after it.
            filled += take;
            m_offset += take;
            if (m_offset == size) {
                // Holes are dropped like data; otherwise the next peek would return the same one
                // again.
                pa_stream_drop(m_stream);
                m_offset = 0;
            }
        }
        return std::nullopt;
    }

    void interrupt() override
    {
        // Meant for a thread other than the reading one; it gets the lock because a waiting read
        // has released it.
        LoopLock lock(m_session->loop);
        m_interrupted = true;
        signalLoop(m_session->loop);
    }

    void setPausesWhileOutputIdle(bool pauses) override
    {
        LoopLock lock(m_session->loop);
        if (!m_stream || m_pausesWhileOutputIdle == pauses)
            return;
        // Turning this on asks at once for a count of what plays; turning it off uncorks right
        // away. It has no effect on a stream that records no output's monitor.
        m_pausesWhileOutputIdle = pauses;
        followPlayback();
    }

private:
    // With the loop locked: the output whose monitor the stream records, if it records one; it then
    // hears of every change of the server's playback streams.
    void findMonitoredOutput()
    {
        struct Query {
            pa_threaded_mainloop* loop;
            std::uint32_t sink = PA_INVALID_INDEX;
        } query{m_session->loop};
        // A source that is no monitor, such as a microphone, reports PA_INVALID_INDEX. A failed
        // query leaves the same value, so in both cases the stream is never corked.
        m_session->await(pa_context_get_source_info_by_index(
            m_session->context, pa_stream_get_device_index(m_stream),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto& q = *static_cast<Query*>(data);
                if (eol == 0 && info)
                    q.sink = info->monitor_of_sink;
                signalLoop(q.loop);
            },
            &query));
        m_monitoredSink = query.sink;
        if (m_monitoredSink != PA_INVALID_INDEX)
            m_session->playbackWatchers.push_back(this);
    }

    void playbackChanged() override { followPlayback(); }

    // With the loop locked: corks the stream while it pauses on an idle output and nothing plays there,
    // uncorks it otherwise. The count of what plays is asked for again when a change comes while it is
    // under way.
    void followPlayback()
    {
        // This can run on the loop's thread, so it must not wait for the count: it sends the
        // request and `countPlayback` acts on the answer.
        if (!m_pausesWhileOutputIdle || m_monitoredSink == PA_INVALID_INDEX) {
            setCorked(false);
            return;
        }
        // Changes during a count collapse into one flag: five of them while it runs cause one
        // further count.
        if (m_playbackQuery) {
            m_askAgain = true;
            return;
        }
        m_playingStreams = 0;
        m_playbackQuery = pa_context_get_sink_input_info_list(m_session->context, countPlayback, this);
        // The count could not be requested, so the recording goes on.
        if (!m_playbackQuery)
            setCorked(false);
    }

    static void countPlayback(pa_context*, const pa_sink_input_info* info, int eol, void* self)
    {
        auto& owner = *static_cast<PulseCaptureStream*>(self);
        // Called for each playback stream and a last time with `eol` nonzero: positive at the end
        // of the list, negative on failure. With two streams on the monitored sink, one of them
        // corked, the count is 1 and the capture runs.
        if (eol == 0) {
            if (info && info->sink == owner.m_monitoredSink && info->corked == 0)
                owner.m_playingStreams += 1;
            return;
        }
        // Cleared before `followPlayback` runs again, which would otherwise take the finished
        // count for one under way and send none.
        pa_operation_unref(owner.m_playbackQuery);
        owner.m_playbackQuery = nullptr;
        if (owner.m_askAgain) {
            owner.m_askAgain = false;
            owner.followPlayback();
            return;
        }
        // A failed count keeps the capture going rather than missing what plays.
        owner.setCorked(eol > 0 && owner.m_pausesWhileOutputIdle && owner.m_playingStreams == 0);
    }

    void setCorked(bool corked)
    {
        // `m_corked` is the state last asked for, not a confirmed one. It starts false because the
        // stream is connected uncorked, and comparing with it avoids repeated requests. The answer
        // is not awaited, since this can run on the loop's thread.
        if (corked == m_corked)
            return;
        m_corked = corked;
        if (pa_operation* corking = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(corking);
    }

    // With the loop locked.
    int failed()
    {
        // Read before `dropStream`, whose calls can change it.
        const int code = pa_context_errno(m_session->context);
        dropStream();
        return code;
    }
    // With the loop locked. The watcher entry and a count under way both point at this object, so
    // they go first; cancelling the count keeps `countPlayback` from being called on it.
    void dropStream()
    {
        std::erase(m_session->playbackWatchers, static_cast<PlaybackWatcher*>(this));
        if (m_playbackQuery) {
            pa_operation_cancel(m_playbackQuery);
            pa_operation_unref(m_playbackQuery);
            m_playbackQuery = nullptr;
        }
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    std::shared_ptr<Session> m_session;
    pa_stream* m_stream = nullptr;
    std::size_t m_offset = 0; // bytes of the head fragment already read
    // Under the loop's lock.
    bool m_interrupted = false;
    std::uint32_t m_monitoredSink = PA_INVALID_INDEX; // the output of the recorded monitor
    bool m_pausesWhileOutputIdle = false;
    bool m_corked = false;
    pa_operation* m_playbackQuery = nullptr; // the count of the output's playback under way
    bool m_askAgain = false;
    int m_playingStreams = 0;
};

// Lives as long as the caller wants its callback called. Holding the connection keeps the observer
// list in existence even when the backend goes first.
class PulseDeviceObservation final : public AudioDeviceObservation {
public:
    PulseDeviceObservation(std::shared_ptr<PulseAudioBackend::Connection> connection, std::uint64_t id)
        : m_connection(std::move(connection))
        , m_id(id)
    {
    }
    ~PulseDeviceObservation() override
    {
        {
            // This guard must be gone before `release()`, which locks `observersMutex` again
            // through `isObserved`; one thread cannot lock a std::mutex twice.
            std::lock_guard guard(m_connection->observersMutex);
            std::erase_if(m_connection->observers, [this](const auto& entry) { return entry.first == m_id; });
        }
        m_connection->release();
    }

private:
    std::shared_ptr<PulseAudioBackend::Connection> m_connection;
    std::uint64_t m_id;
};

struct DeviceQuery {
    pa_threaded_mainloop* loop = nullptr;
    std::vector<AudioDevice> devices;
};

bool isInternal(pa_proplist* properties)
{
    // A device without this property counts as not internal.
    const char* formFactor = pa_proplist_gets(properties, "device.form_factor");
    return formFactor && std::strcmp(formFactor, "internal") == 0;
}

} // namespace

// Does not contact the server; the name is passed on when a session is made.
PulseAudioBackend::PulseAudioBackend(std::string applicationName)
    : m_connection(std::make_shared<Connection>())
{
    m_connection->applicationName = std::move(applicationName);
}

PulseAudioBackend::~PulseAudioBackend() = default;

std::unique_ptr<AudioOutputStream> PulseAudioBackend::makeOutputStream(
    std::string streamName, AudioStreamFormat format, AudioRenderCallback render, std::string device)
{
    // The stream gets the connection rather than a session, because it connects in `start()` and
    // may need a new session later.
    return std::make_unique<PulseOutputStream>(
        m_connection, std::move(streamName), format, std::move(render), std::move(device));
}

std::unique_ptr<AudioCaptureStream> PulseAudioBackend::openCapture(
    const AudioCaptureRequest& request, std::string& error)
{
    std::shared_ptr<Session> session = m_connection->session(error);
    if (!session)
        return nullptr;
    // The stream takes over this reference, so the session and its loop's thread last at least as
    // long as the stream, even without the backend.
    auto stream = std::make_unique<PulseCaptureStream>(std::move(session));
    if (const std::optional<int> code = stream->connect(request)) {
        // Refused access gets a value of its own in place of the server library's wording.
        error = *code == PA_ERR_ACCESS ? audioCaptureAccessDenied : pa_strerror(*code);
        return nullptr;
    }
    return stream;
}

std::vector<AudioDevice> PulseAudioBackend::devices(AudioDeviceDirection direction)
{
    std::string error;
    const auto session = m_connection->session(error);
    if (!session)
        return {};
    DeviceQuery query{session->loop, {}};
    // Declared after `session` and so released before it: the session may end with this function,
    // and its loop must not be stopped while locked. The other queries keep the same order.
    LoopLock lock(session->loop);
    if (direction == AudioDeviceDirection::output) {
        session->await(pa_context_get_sink_info_list(
            session->context,
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto& q = *static_cast<DeviceQuery*>(data);
                // The closing call carries no device. Null names become empty text, because a
                // std::string cannot be made from a null pointer.
                if (eol == 0 && info) {
                    q.devices.push_back({info->name ? info->name : "", info->description ? info->description : "",
                        info->channel_map.channels, isInternal(info->proplist), false});
                }
                signalLoop(q.loop);
            },
            &query));
    } else {
        // Sources include the monitors of outputs, which the last field marks.
        session->await(pa_context_get_source_info_list(
            session->context,
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto& q = *static_cast<DeviceQuery*>(data);
                if (eol == 0 && info) {
                    q.devices.push_back({info->name ? info->name : "", info->description ? info->description : "",
                        info->channel_map.channels, isInternal(info->proplist),
                        info->monitor_of_sink != PA_INVALID_INDEX});
                }
                signalLoop(q.loop);
            },
            &query));
    }
    return query.devices;
}

std::string PulseAudioBackend::defaultDevice(AudioDeviceDirection direction)
{
    std::string error;
    const auto session = m_connection->session(error);
    if (!session)
        return {};
    struct Query {
        pa_threaded_mainloop* loop;
        AudioDeviceDirection direction;
        std::string name;
    } query{session->loop, direction, {}};
    LoopLock lock(session->loop);
    // Server info comes in a single call without an `eol`. A null `info` or a missing default
    // leaves the name empty.
    session->await(pa_context_get_server_info(
        session->context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto& q = *static_cast<Query*>(data);
            if (info) {
                const char* name
                    = q.direction == AudioDeviceDirection::output ? info->default_sink_name : info->default_source_name;
                q.name = name ? name : "";
            }
            signalLoop(q.loop);
        },
        &query));
    return query.name;
}

namespace {

// What the default sink's query found.
struct SinkQuery {
    pa_threaded_mainloop* loop = nullptr;
    bool found = false;
    std::string monitor;
    pa_cvolume volume{};
    bool muted = false;
};

void readSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    // Called with the sink and then once more with `eol` set, so `found` stays false when there is
    // no such sink or the query fails.
    auto& q = *static_cast<SinkQuery*>(data);
    if (eol == 0 && info) {
        q.found = true;
        q.monitor = info->monitor_source_name ? info->monitor_source_name : "";
        q.volume = info->volume;
        q.muted = info->mute != 0;
    }
    signalLoop(q.loop);
}

void signalSuccess(pa_context*, int success, void* data)
{
    // The pair holds the loop to wake and the result. Callers set the result to false beforehand,
    // so a request that was not answered counts as failed.
    auto& q = *static_cast<std::pair<pa_threaded_mainloop*, bool>*>(data);
    q.second = success != 0;
    signalLoop(q.first);
}

} // namespace

std::string PulseAudioBackend::defaultOutputMonitor()
{
    std::string error;
    const auto session = m_connection->session(error);
    if (!session)
        return {};
    SinkQuery query;
    query.loop = session->loop;
    LoopLock lock(session->loop);
    // The server resolves @DEFAULT_SINK@ itself, so the default's name need not be looked up
    // first.
    session->await(pa_context_get_sink_info_by_name(session->context, "@DEFAULT_SINK@", readSink, &query));
    return query.monitor;
}

std::optional<AudioOutputVolume> PulseAudioBackend::outputVolume()
{
    std::string error;
    const auto session = m_connection->session(error);
    if (!session)
        return std::nullopt;
    SinkQuery query;
    query.loop = session->loop;
    LoopLock lock(session->loop);
    session->await(pa_context_get_sink_info_by_name(session->context, "@DEFAULT_SINK@", readSink, &query));
    if (!query.found || query.volume.channels == 0)
        return std::nullopt;
    // Averages the channels: one at PA_VOLUME_NORM and one at half of it give 0.75. A sink can be
    // amplified beyond the norm, so 1.5 is reported as 1.0.
    const double mean = static_cast<double>(pa_cvolume_avg(&query.volume)) / PA_VOLUME_NORM;
    // A muted sink is silent whatever its volume, wherever the mute was made.
    // Every sink takes a volume (a software one when its device has none).
    return AudioOutputVolume{query.muted ? 0.0 : std::clamp(mean, 0.0, 1.0), true};
}

bool PulseAudioBackend::setOutputVolume(double volume)
{
    std::string error;
    const auto session = m_connection->session(error);
    if (!session)
        return false;
    // NaN is handled apart because std::clamp would pass it on to the rounding below.
    const double clamped = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    SinkQuery query;
    query.loop = session->loop;
    LoopLock lock(session->loop);
    // Read first for the channel count, which the new volume has to match, and for the mute state.
    session->await(pa_context_get_sink_info_by_name(session->context, "@DEFAULT_SINK@", readSink, &query));
    if (!query.found || query.volume.channels == 0)
        return false;
    pa_cvolume target;
    // Sets all channels to one level, so a difference between left and right is evened out.
    // PA_VOLUME_NORM is 65536, so 0.5 becomes 32768.
    pa_cvolume_set(&target, query.volume.channels,
        static_cast<pa_volume_t>(std::lround(clamped * static_cast<double>(PA_VOLUME_NORM))));
    std::pair<pa_threaded_mainloop*, bool> result{session->loop, false};
    session->await(
        pa_context_set_sink_volume_by_name(session->context, "@DEFAULT_SINK@", &target, signalSuccess, &result));
    // Comes after the volume, so the output returns at the new level and not the old one. A volume
    // of 0 leaves the mute alone. The result is cleared first, so a failed unmute makes the whole
    // call return false.
    if (result.second && query.muted && clamped > 0) {
        // Raising a muted output's volume makes it heard again.
        result.second = false;
        session->await(pa_context_set_sink_mute_by_name(session->context, "@DEFAULT_SINK@", 0, signalSuccess, &result));
    }
    return result.second;
}

std::unique_ptr<AudioDeviceObservation> PulseAudioBackend::observeDevices(std::function<void()> changed)
{
    std::uint64_t id = 0;
    {
        // Registered before connecting, because `session` keeps a lasting reference only when it
        // finds an observer.
        std::lock_guard guard(m_connection->observersMutex);
        id = m_connection->nextObserver++;
        m_connection->observers.emplace_back(id, std::move(changed));
    }
    std::string error;
    // If this fails the observer stays registered, and the next `session` call that succeeds,
    // whoever makes it, takes up the observation.
    m_connection->session(error); // subscribes when it connects
    return std::make_unique<PulseDeviceObservation>(m_connection, id);
}

} // namespace quillfen

// Exported under an unmangled C name. `applicationName` must not be null, and the caller owns the
// returned object.
extern "C" __attribute__((visibility("default"))) quillfen::AudioSystem* quillfenMakePulseAudioSystem(
    const std::string* applicationName)
{
    return new quillfen::PulseAudioBackend(*applicationName);
}
