/*
 * Receives MIDI from other sequencer clients and hands it on as packed 32-bit words.
 * `createClient` opens a nonblocking handle and gives it to a client, which also owns a wake
 * descriptor and a thread started by its constructor. That thread sleeps in `poll`, turns the
 * waiting events into words through `translate`, and calls the handlers itself, so they run on the
 * receive thread and not on the caller's. An input port must exist before sources can be connected
 * to it. Stopping sets a flag, wakes the thread and joins it.
 */
#include "platform/Midi/AlsaMidiSystem.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace quillfen {

namespace {

class AlsaMidiClient final : public MidiClient {
public:
    // Takes over `sequencer`, which the destructor closes.
    AlsaMidiClient(snd_seq_t* sequencer, MidiClientHandlers handlers)
        : m_sequencer(sequencer)
        , m_handlers(std::move(handlers))
        , m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        // Kept so that `sources` can leave out this client's own ports.
        m_client = snd_seq_client_id(m_sequencer);
        // Announcements of new, changed and departed clients and ports.
        m_announcePort = snd_seq_create_simple_port(m_sequencer, "Announcements",
            SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT, SND_SEQ_PORT_TYPE_APPLICATION);
        // Without the announcement port the client still receives MIDI; only the setup
        // notifications are missing.
        if (m_announcePort >= 0)
            snd_seq_connect_from(m_sequencer, m_announcePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        // Started last, because the loop uses the sequencer and the wake descriptor from its first
        // lines.
        m_thread = std::thread([this] { receiveLoop(); });
    }
    ~AlsaMidiClient() override
    {
        // The thread reads from the sequencer, so it has to be stopped before the port and the
        // handle go away.
        stop();
        if (m_port >= 0)
            snd_seq_delete_simple_port(m_sequencer, m_port);
        snd_seq_close(m_sequencer);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    void stop() override
    {
        // The flag is set before the write, so the thread finds it true once the descriptor wakes
        // it.
        m_stop = true;
        if (m_wake >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
        }
        // A thread cannot join itself. When a handler calls `stop` on the receive thread, the call
        // returns at once and the loop ends after the handlers of that pass; a later call from
        // another thread still joins. After a join the thread is no longer joinable, so repeated
        // calls do no harm.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

    bool createInputPort(const std::string& name) override
    {
        // The two capabilities let other clients write to the port and subscribe to it, so a
        // connection can also be made from outside the application.
        m_port = snd_seq_create_simple_port(m_sequencer, name.c_str(),
            SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return m_port >= 0;
    }

    std::vector<MidiSource> sources() override
    {
        std::vector<MidiSource> found;
        snd_seq_client_info_t* client = nullptr;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_client_info_alloca(&client);
        snd_seq_port_info_alloca(&port);
        // The query looks for the next number above the given one, so -1 starts with the first
        // client; the port query below works the same way.
        snd_seq_client_info_set_client(client, -1);
        while (snd_seq_query_next_client(m_sequencer, client) >= 0) {
            const int id = snd_seq_client_info_get_client(client);
            if (id == m_client || id == SND_SEQ_CLIENT_SYSTEM)
                continue;
            snd_seq_port_info_set_client(port, id);
            snd_seq_port_info_set_port(port, -1);
            while (snd_seq_query_next_port(m_sequencer, port) >= 0) {
                const unsigned int caps = snd_seq_port_info_get_capability(port);
                // Both bits must be set: one allows reading from the port, the other allows
                // subscribing to it. Ports marked as not for export are left out even then.
                if ((caps & (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ))
                        != (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                    || (caps & SND_SEQ_PORT_CAP_NO_EXPORT))
                    continue;
                const char* name = snd_seq_port_info_get_name(port);
                // The identifier holds the client above the low eight bits and the port within
                // them: client 20, port 1 gives 20 * 256 + 1 = 5121. `connect` and `disconnect`
                // split it again, 5121 >> 8 = 20 and 5121 & 0xFF = 1, so the three must change
                // together.
                found.push_back(
                    {static_cast<std::uint32_t>((id << 8) | snd_seq_port_info_get_port(port)), name ? name : ""});
            }
        }
        return found;
    }

    bool connect(std::uint32_t source) override
    {
        // There is nothing to connect to until `createInputPort` has succeeded.
        if (m_port < 0)
            return false;
        return snd_seq_connect_from(m_sequencer, m_port, static_cast<int>(source >> 8), static_cast<int>(source & 0xFF))
            >= 0;
    }

    void disconnect(std::uint32_t source) override
    {
        if (m_port >= 0)
            snd_seq_disconnect_from(
                m_sequencer, m_port, static_cast<int>(source >> 8), static_cast<int>(source & 0xFF));
    }

private:
    void receiveLoop()
    {
        const int count = snd_seq_poll_descriptors_count(m_sequencer, POLLIN);
        // One slot more than the sequencer asks for; the last one holds the wake descriptor.
        std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
        snd_seq_poll_descriptors(m_sequencer, fds.data(), static_cast<unsigned int>(count), POLLIN);
        fds.back() = pollfd{m_wake, POLLIN, 0};
        std::vector<std::uint32_t> words;
        words.reserve(64);
        while (!m_stop.load()) {
            // Waits without a time limit. A signal can interrupt the wait, and the loop then tests
            // the flag and waits again.
            if (::poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (m_stop.load())
                break;
            // Clearing keeps the capacity, so passes seldom allocate.
            words.clear();
            bool setupChanged = false;
            snd_seq_event_t* event = nullptr;
            // The handle is nonblocking, so an empty queue gives a negative result instead of a
            // wait.
            while (snd_seq_event_input(m_sequencer, &event) >= 0 && event) {
                translate(*event, words, setupChanged);
                // Counts only what is already in the library's buffer. Events still in the kernel
                // make the next `poll` return at once.
                if (snd_seq_event_input_pending(m_sequencer, 0) == 0)
                    break;
            }
            // The events of one pass go out in a single call. The buffer is reused in the next
            // pass, so the pointer is good only during the call.
            if (!words.empty() && m_handlers.receive)
                m_handlers.receive(words.data(), words.size());
            // Many announcements in one pass, such as a device arriving with several ports, cause
            // one notification, sent after the MIDI words.
            if (setupChanged && m_handlers.setupChanged)
                m_handlers.setupChanged();
        }
    }

    static void translate(const snd_seq_event_t& e, std::vector<std::uint32_t>& words, bool& setupChanged)
    {
        // For the controller, program, pressure and pitch bend cases; the note cases read the
        // channel from their own member of the union.
        const auto channel = static_cast<std::uint8_t>(e.data.control.channel);
        switch (e.type) {
        case SND_SEQ_EVENT_NOTEON:
            words.push_back(midiChannelVoiceWord(0x9, e.data.note.channel, e.data.note.note, e.data.note.velocity));
            break;
        case SND_SEQ_EVENT_NOTEOFF:
            words.push_back(midiChannelVoiceWord(0x8, e.data.note.channel, e.data.note.note, e.data.note.off_velocity));
            break;
        case SND_SEQ_EVENT_KEYPRESS:
            words.push_back(midiChannelVoiceWord(0xA, e.data.note.channel, e.data.note.note, e.data.note.velocity));
            break;
        case SND_SEQ_EVENT_CONTROLLER:
            words.push_back(midiChannelVoiceWord(0xB, channel, static_cast<std::uint8_t>(e.data.control.param),
                static_cast<std::uint8_t>(e.data.control.value)));
            break;
        case SND_SEQ_EVENT_PGMCHANGE:
            words.push_back(midiChannelVoiceWord(0xC, channel, static_cast<std::uint8_t>(e.data.control.value), 0));
            break;
        case SND_SEQ_EVENT_CHANPRESS:
            words.push_back(midiChannelVoiceWord(0xD, channel, static_cast<std::uint8_t>(e.data.control.value), 0));
            break;
        case SND_SEQ_EVENT_PITCHBEND: {
            // ALSA gives a signed bend with 0 as the centre, while MIDI sends 14 unsigned bits,
            // low seven first. The centre becomes 8192, bytes 0 and 64; the top, 8191, becomes
            // 16383, bytes 127 and 127. The clamp keeps the high byte within seven bits.
            const int raw = std::clamp(e.data.control.value + 8192, 0, 16383);
            words.push_back(midiChannelVoiceWord(
                0xE, channel, static_cast<std::uint8_t>(raw & 0x7F), static_cast<std::uint8_t>(raw >> 7)));
            break;
        }
        // Subscriptions made or dropped count as setup changes too, not just clients and ports
        // that come and go.
        case SND_SEQ_EVENT_CLIENT_START:
        case SND_SEQ_EVENT_CLIENT_EXIT:
        case SND_SEQ_EVENT_CLIENT_CHANGE:
        case SND_SEQ_EVENT_PORT_START:
        case SND_SEQ_EVENT_PORT_EXIT:
        case SND_SEQ_EVENT_PORT_CHANGE:
        case SND_SEQ_EVENT_PORT_SUBSCRIBED:
        case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
            setupChanged = true;
            break;
        // Other event types add no word and are dropped.
        default:
            break;
        }
    }

    snd_seq_t* m_sequencer;
    MidiClientHandlers m_handlers;
    int m_wake;
    int m_client = -1;
    // Negative until `createInputPort` succeeds.
    int m_port = -1;
    int m_announcePort = -1;
    // Atomic because `stop` writes it on one thread while the receive loop reads it on another.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The sequencer's configuration: the kernel's sequencer under the name "default", as the system's ALSA
// configuration has it. Opening by the system's configuration would read all of it and run its hooks,
// which on most desktops load the sound server's client library and its codecs into the program just
// to ask whether the server runs, and keep them loaded; the sequencer needs none of that.
std::unique_ptr<snd_config_t, int (*)(snd_config_t*)> sequencerConfiguration()
{
    static constexpr char text[] = "seq.default { type hw }\n";
    snd_config_t* configuration = nullptr;
    if (snd_config_top(&configuration) < 0)
        return {nullptr, snd_config_delete};
    // Owned from here on, so the early returns below free it.
    std::unique_ptr<snd_config_t, int (*)(snd_config_t*)> owned(configuration, snd_config_delete);
    snd_input_t* input = nullptr;
    // The length leaves out the terminating null character.
    if (snd_input_buffer_open(&input, text, static_cast<ssize_t>(sizeof text - 1)) < 0)
        return {nullptr, snd_config_delete};
    const int loaded = snd_config_load(configuration, input);
    // Closed before the result is tested, so the input is released on failure as well.
    snd_input_close(input);
    if (loaded < 0)
        return {nullptr, snd_config_delete};
    return owned;
}

} // namespace

std::unique_ptr<MidiClient> AlsaMidiSystem::createClient(const std::string& name, MidiClientHandlers handlers)
{
    snd_seq_t* sequencer = nullptr;
    const auto configuration = sequencerConfiguration();
    // When the small configuration could not be built, the system's own is used instead.
    const int opened = configuration
        ? snd_seq_open_lconf(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK, configuration.get())
        : snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (opened < 0)
        return nullptr;
    snd_seq_set_client_name(sequencer, name.c_str());
    // From here the client owns the handle and closes it.
    return std::make_unique<AlsaMidiClient>(sequencer, std::move(handlers));
}

} // namespace quillfen
