/*
 * Keeps one MIDI client connected to the accepted sources and passes its packets on as messages.
 * `start` makes the client and its port, then runs a first refresh; setup changes run the same
 * refresh from the client's handlers, so the port flag and the connected set change under one
 * lock. Packets reach the parser without that lock.
 */
#include "Quillfen/Synth/ModuleMIDIInput.h"

#include <algorithm>
#include <cctype>

namespace quillfen {

bool isVCI300SourceName(const std::string& name)
{
    // "VCI-300 MIDI 1" reduces to "vci300midi1" and matches. The loop takes unsigned chars because
    // `std::isalnum` is undefined for negative values.
    std::string reduced;
    for (unsigned char c : name) {
        if (std::isalnum(c))
            reduced.push_back(static_cast<char>(std::tolower(c)));
    }
    return reduced.find("vci300") != std::string::npos;
}

ModuleMIDIInput::ModuleMIDIInput(std::shared_ptr<MidiSystem> system, std::string clientName,
    AcceptsSource acceptsSource, bool firstSourceOnly, Receive receive, SourcesChanged sourcesChanged)
    : m_system(std::move(system))
    , m_receive(std::move(receive))
    , m_sourcesChanged(std::move(sourcesChanged))
    , m_acceptsSource(std::move(acceptsSource))
    , m_firstSourceOnly(firstSourceOnly)
    , m_clientName(std::move(clientName))
{
}

ModuleMIDIInput::~ModuleMIDIInput()
{
    // The receive thread ends first (a refresh it runs meanwhile still finds the client), then the
    // client goes under the lock that refreshes take, with its port.
    if (m_client)
        m_client->stop();
    std::lock_guard guard(m_lock);
    m_portReady = false;
    m_client.reset();
}

void ModuleMIDIInput::start()
{
    if (m_client || !m_system)
        return;
    MidiClientHandlers handlers;
    // The client is destroyed (its thread joined) before this instance, so `this` outlives every call.
    handlers.setupChanged = [this] { refreshSources(); };
    handlers.receive = [this](const std::uint32_t* words, std::size_t count) { deliver(words, count); };
    m_client = m_system->createClient(m_clientName, std::move(handlers));
    if (!m_client) {
        if (m_sourcesChanged)
            m_sourcesChanged({});
        return;
    }
    if (!m_client->createInputPort(m_clientName + " Input")) {
        // The port flag stays false here, so a refresh set off by a setup change returns at once.
        if (m_sourcesChanged)
            m_sourcesChanged({});
        return;
    }
    {
        std::lock_guard guard(m_lock);
        m_portReady = true;
    }
    refreshSources();
}

void ModuleMIDIInput::refreshSources()
{
    std::vector<std::string> names;
    {
        std::lock_guard guard(m_lock);
        if (!m_portReady || !m_client)
            return;
        std::set<std::uint32_t> connected;
        for (const MidiSource& source : m_client->sources()) {
            if (source.id == 0)
                continue;
            const std::string name = source.name.empty() ? std::string("MIDI source") : source.name;
            if (m_acceptsSource && !m_acceptsSource(name))
                continue;
            // Tests for a connection made, not a source seen: when the first accepted source fails
            // to connect, the next gets its turn.
            if (m_firstSourceOnly && !connected.empty())
                continue;
            // Sources already connected are kept as they are; a failed one stays out of the set
            // and is tried again at the next refresh.
            if (m_connectedSources.count(source.id) == 0 && !m_client->connect(source.id))
                continue;
            connected.insert(source.id);
            names.push_back(name);
        }
        for (const std::uint32_t id : m_connectedSources) {
            if (connected.count(id) == 0)
                m_client->disconnect(id);
        }
        m_connectedSources = std::move(connected);
    }
    std::sort(names.begin(), names.end());
    // Called with the lock released, so the callback may itself ask for a refresh.
    if (m_sourcesChanged)
        m_sourcesChanged(names);
}

void ModuleMIDIInput::deliver(const std::uint32_t* words, std::size_t count) const
{
    if (!m_receive)
        return;
    parse(words, count, [this](const SynthMIDIMessage& message) { m_receive(message); });
}

} // namespace quillfen
