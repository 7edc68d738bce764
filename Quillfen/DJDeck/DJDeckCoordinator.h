#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/DJDeck/DJAIMixState.h"
#include "Quillfen/DJDeck/DJControllerMIDI.h"
#include "Quillfen/Foundation/Observable.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/Result.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

class Clock;
class DJDeckPlayer;
class MidiSystem;

// The mixer state the application model keeps for the two decks, as references to its observable
// properties.
struct DJDeckMixerState {
    Observable<bool>& showsDJDeckModule;
    Observable<DJDeckRoleAssignment>& roleAssignment;
    Observable<double>& crossfaderPosition;
    Observable<std::vector<double>>& channelVolumes;
    Observable<DJAIMixState>& aiMixState;
    Observable<std::optional<DJDeckSnareAlignment>>& lastSnareAlignment;
    Observable<double>& scratchSensitivity;
};

// Everything that concerns both decks at once: which deck plays Track 1, the equal-power crossfader
// with the channel volumes, tempo matching and nudging, snare alignment, handing over to the next
// track, the assisted ("AI") mix, and the VCI-300 controller, made on first use. Main thread only.
class DJDeckCoordinator final : public DJControllerTarget {
public:
    DJDeckCoordinator(DJDeckPlayer& djDeck, DJDeckPlayer& djScratchDeck, DJDeckMixerState state,
        std::shared_ptr<Clock> clock, std::shared_ptr<MidiSystem> midi);
    ~DJDeckCoordinator() override;
    DJDeckCoordinator(const DJDeckCoordinator&) = delete;
    DJDeckCoordinator& operator=(const DJDeckCoordinator&) = delete;

    DJDeckPlayer& djDeck() const { return m_djDeck; }
    DJDeckPlayer& djScratchDeck() const { return m_djScratchDeck; }
    DJDeckPlayer& track1Deck() const;
    DJDeckPlayer& track2Deck() const;
    const DJDeckMixerState& state() const { return m_state; }

    void setDJCrossfader(double position) override;
    void setDJChannelVolume(int index, double volume) override;
    void matchDJDeckTempo();
    // After a good load on either deck: a refusal either deck still shows is old news and goes.
    void clearLoadErrors();
    bool nudgeDJTempo(double bpmDelta);
    std::optional<DJDeckSnareAlignment> alignDJSnares();
    bool advanceDJDecks();
    // Starts the assisted mix (the summary line) or refuses with the first failed check.
    Result<std::string, AIAppControlError> startDJAIMix(bool scratchCue, double transitionBeats);
    // Cancels and forgets a running mix and sets the state to idle (a hand on the fader, a new load).
    void stopDJAIMix();
    const TaskHandle& aiMixTask() const { return m_mixTask; }

    DJControllerMIDI& controller();
    bool hasController() const { return m_controller != nullptr; }

    // The assistant's `dj_deck` scope.
    std::string scopeText() const;

    bool showsDJDeckModule() const override;
    DJDeckPlayer* player(int deck) override;
    Date now() const override;

private:
    enum class Outcome { finished, cancelled, failed };
    struct Step {
        Outcome outcome = Outcome::finished;
        std::string message;
    };

    QCoro::Task<Step> runDJAIMix(bool scratchCue, double transitionSeconds, CancellationToken token);
    QCoro::Task<Step> performDJScratchCue(CancellationToken token);
    void finishDJScratchCue();
    QCoro::Task<Step> alignDJSnareEntry(CancellationToken token);
    // Sleeps on the monotonic clock; false when cancelled or the coordinator has gone meanwhile.
    QCoro::Task<bool> pause(double seconds, CancellationToken token);

    DJDeckPlayer& m_djDeck;
    DJDeckPlayer& m_djScratchDeck;
    DJDeckMixerState m_state;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<MidiSystem> m_midi;
    TaskHandle m_mixTask;
    std::uint64_t m_mixGeneration = 0; // of the task in `m_mixTask`; 0 while there is none
    std::uint64_t m_nextMixGeneration = 1;
    std::unique_ptr<DJControllerMIDI> m_controller;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// "%.2f" with a point whatever the locale.
std::string djDeckFixed2(double value);

} // namespace quillfen
