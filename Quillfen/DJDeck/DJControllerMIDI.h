#pragma once

#include "Quillfen/DJDeck/DJVCI300Mapping.h"
#include "Quillfen/Foundation/Observable.h"
#include "core/Date.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillfen {

class DJDeckPlayer;
class MidiSystem;
class ModuleMIDIInput;

// What the controller drives: the mixer of the application model.
class DJControllerTarget {
public:
    virtual ~DJControllerTarget() = default;
    virtual bool showsDJDeckModule() const = 0;
    // The player of Track 1 (deck 0) or Track 2 (deck 1), looked up afresh for every action.
    virtual DJDeckPlayer* player(int deck) = 0;
    virtual void setDJChannelVolume(int index, double volume) = 0;
    virtual void setDJCrossfader(double position) = 0;
    virtual Date now() const = 0;
};

// Lets a Vestax VCI-300 (or MkII) drive the two decks: play and cue buttons, channel faders,
// crossfader, tempo faders and the touch-sensitive jog wheels (scratching while touched, moving the
// play position while not). Messages are decoded on the MIDI thread into a bounded inbox and applied
// by one drain on the main thread. Off at every start; nothing is ever sent to the controller.
class DJControllerMIDI {
public:
    DJControllerMIDI(DJControllerTarget& target, std::shared_ptr<MidiSystem> midi);
    ~DJControllerMIDI();
    DJControllerMIDI(const DJControllerMIDI&) = delete;
    DJControllerMIDI& operator=(const DJControllerMIDI&) = delete;

    Observable<bool> enabled{false};
    Observable<std::vector<std::string>> sourceNames;
    // Whether MIDI input started the last time the controller was switched on.
    Observable<bool> midiAvailable{true};

    bool isEnabled() const { return enabled.peek(); }
    void setEnabled(bool on);
    static bool isVCI300Source(const std::string& name);

    // Applies one action as a drain would (main thread).
    void apply(const DJControllerAction& action);

private:
    void handle(const SynthMIDIMessage& message, std::uint64_t generation, const std::shared_ptr<DJMIDIInbox>& inbox);
    void drainInbox(std::uint64_t generation, const std::shared_ptr<DJMIDIInbox>& inbox);
    void updateSources(
        std::vector<std::string> names, std::uint64_t generation, const std::shared_ptr<DJMIDIInbox>& inbox);
    void releaseScratches();

    DJControllerTarget& m_target;
    std::shared_ptr<MidiSystem> m_midi;
    // Queued calls from the MIDI thread run in this context, so none runs once the controller is gone.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::shared_ptr<DJMIDIInbox> m_inbox;
    std::uint64_t m_generation = 0;
    std::map<int, DJDeckPlayer*> m_scratchDecks;
    std::map<int, double> m_translations;
    // Declared last: closed (its thread joined) before anything its callbacks reach.
    std::unique_ptr<ModuleMIDIInput> m_input;
};

} // namespace quillfen
