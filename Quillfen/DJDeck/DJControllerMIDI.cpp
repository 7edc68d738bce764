/*
 * Carries controller messages from the MIDI thread to the two decks on the main thread. The MIDI
 * callback only puts a message in the inbox and queues a drain; the drain takes the decoded
 * actions out and applies them one by one. Every switch on or off raises a generation number that
 * queued calls carry with them, so calls left from an earlier session are dropped. Scratches in
 * progress are remembered per deck and ended when the session or the list of sources changes.
 */
#include "Quillfen/DJDeck/DJControllerMIDI.h"

#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Synth/ModuleMIDIInput.h"

#include <QMetaObject>

namespace quillfen {

DJControllerMIDI::DJControllerMIDI(DJControllerTarget& target, std::shared_ptr<MidiSystem> midi)
    : m_target(target)
    , m_midi(std::move(midi))
{
}

DJControllerMIDI::~DJControllerMIDI()
{
    m_input.reset();
    if (m_inbox)
        m_inbox->deactivate();
}

bool DJControllerMIDI::isVCI300Source(const std::string& name)
{
    return isVCI300SourceName(name);
}

void DJControllerMIDI::setEnabled(bool on)
{
    if (on == enabled.peek())
        return;
    // Raised before anything is torn down, so that calls already queued no longer match. After on,
    // off and on again the number is 3, and a drain queued under 1 does nothing although the
    // controller is enabled.
    ++m_generation;
    enabled.set(on);
    if (m_inbox)
        m_inbox->deactivate();
    m_input.reset();
    m_inbox.reset();
    sourceNames.set({});
    // No touch release will arrive from the closed input, so held decks are let go here.
    releaseScratches();
    if (!on)
        return;
    auto inbox = std::make_shared<DJMIDIInbox>();
    m_inbox = inbox;
    const std::uint64_t generation = m_generation;
    QObject* context = m_context.get();
    // The callbacks hold this session's inbox and generation by value, so a late one cannot reach
    // the inbox of the next session.
    auto input = std::make_unique<ModuleMIDIInput>(
        m_midi, "Zentrova DJ VCI-300", [](const std::string& name) { return isVCI300Source(name); }, true,
        [this, generation, inbox](const SynthMIDIMessage& message) { handle(message, generation, inbox); },
        [this, context, generation, inbox](const std::vector<std::string>& names) {
            QMetaObject::invokeMethod(
                context, [this, names, generation, inbox] { updateSources(names, generation, inbox); },
                Qt::QueuedConnection);
        });
    input->start();
    midiAvailable.set(input->isWorking());
    m_input = std::move(input);
}

// Runs on the MIDI thread and therefore leaves the deck and scratch state alone.
void DJControllerMIDI::handle(
    const SynthMIDIMessage& message, std::uint64_t generation, const std::shared_ptr<DJMIDIInbox>& inbox)
{
    // A drain is queued only when enqueue answers true; it applies whatever the inbox holds by
    // then, not just this message.
    if (!inbox->enqueue(message))
        return;
    QMetaObject::invokeMethod(
        m_context.get(), [this, generation, inbox] { drainInbox(generation, inbox); }, Qt::QueuedConnection);
}

void DJControllerMIDI::drainInbox(std::uint64_t generation, const std::shared_ptr<DJMIDIInbox>& inbox)
{
    if (!enabled.peek() || generation != m_generation)
        return;
    for (const DJControllerAction& action : inbox->drain())
        apply(action);
}

void DJControllerMIDI::updateSources(
    std::vector<std::string> names, std::uint64_t generation, const std::shared_ptr<DJMIDIInbox>& inbox)
{
    if (!enabled.peek() || generation != m_generation)
        return;
    // When the sources change, waiting input is discarded and held decks are released, since the
    // controller that was touched may be gone. An unchanged list leaves a scratch running.
    if (names != sourceNames.peek()) {
        inbox->reset();
        releaseScratches();
    }
    sourceNames.set(std::move(names));
}

void DJControllerMIDI::apply(const DJControllerAction& action)
{
    if (!m_target.showsDJDeckModule())
        return;
    using Kind = DJControllerAction::Kind;
    const int deck = action.deck;
    const bool scratching = m_scratchDecks.count(deck) != 0;
    // The crossfader and a reset belong to no single deck, so no player is looked up for them.
    DJDeckPlayer* player
        = action.kind == Kind::crossfader || action.kind == Kind::reset ? nullptr : m_target.player(deck);
    switch (action.kind) {
    case Kind::play:
        // Play and cue are ignored while the deck's wheel is held.
        if (!scratching && player != nullptr)
            player->togglePlayback();
        break;
    case Kind::cue:
        if (!scratching && player != nullptr) {
            player->pause();
            player->seek(0);
        }
        break;
    case Kind::touch:
        if (action.touched) {
            // Without a track the touch is not recorded, and turning the wheel then seeks instead
            // of scratching.
            if (player != nullptr && player->hasTrack()) {
                m_translations[deck] = 0;
                player->beginScratch(m_target.now());
                m_scratchDecks[deck] = player;
            }
        } else {
            const auto found = m_scratchDecks.find(deck);
            if (found != m_scratchDecks.end()) {
                // The release goes to the player that began the scratch, even if the target now
                // returns another for this deck.
                DJDeckPlayer* touched = found->second;
                m_scratchDecks.erase(found);
                touched->endScratch();
            }
            m_translations.erase(deck);
        }
        break;
    case Kind::jog: {
        // 160 ticks make 160 * 1.8 / 1600 = 0.18 seconds.
        const double seconds = action.ticks * 1.8 / 1600;
        if (scratching) {
            // scratch() is given the total since the touch, not the latest step: 0.18 seconds adds
            // 0.18 / 0.02 = 9.
            m_translations[deck] += seconds / 0.02;
            m_scratchDecks[deck]->scratch(m_translations[deck], 1, m_target.now());
        } else if (player != nullptr) {
            player->seek(player->currentTime.peek() + seconds);
        }
        break;
    }
    case Kind::volume:
        m_target.setDJChannelVolume(deck, action.value);
        break;
    case Kind::tempo:
        if (player != nullptr)
            player->setPlaybackRate(action.value);
        break;
    case Kind::crossfader:
        m_target.setDJCrossfader(action.value);
        break;
    case Kind::reset:
        releaseScratches();
        break;
    }
}

void DJControllerMIDI::releaseScratches()
{
    for (auto& [deck, player] : m_scratchDecks) {
        player->endScratch();
        // Unlike an ordinary release, this also pauses the deck.
        player->pause();
    }
    m_scratchDecks.clear();
    m_translations.clear();
}

} // namespace quillfen
