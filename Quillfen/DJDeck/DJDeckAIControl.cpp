/*
 * Turns the assistant's DJ commands, each a key with JSON arguments, into calls on the two decks
 * and their coordinator. The key picks one branch of a chain of tests, and most branches answer
 * with a status line read after the change. Work on one deck goes to the player holding the
 * requested track role, while tempo matching, crossfading, mixing and promotion go through the
 * coordinator. Importing ends a running mix first, then loads the file, rematches the tempo and
 * reapplies the fader.
 */
#include "Quillfen/DJDeck/DJDeckAIControl.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"

#include <cmath>
#include <filesystem>

namespace quillfen {

namespace {

using Object = AIJSONValue::Object;

// Values that would round to zero are made exactly zero first, so -0.004 prints as "0.00" and not
// "-0.00".
std::string twoDecimals(double value)
{
    return djDeckFixed2(std::fabs(value) < 0.005 ? 0.0 : value);
}

// Takes one snapshot of the observables with peek. The title falls back to "empty" and the tempo
// to "unknown", so a deck without a track still gives a full line.
std::string statusText(const DJDeckCoordinator& decks, const DJDeckPlayer& deck, std::int64_t track)
{
    const auto bpm = deck.effectiveBPM();
    return "DJ track " + std::to_string(track) + ": " + deck.trackTitle.peek().value_or("empty") + ", "
        + (deck.isPlaying.peek() ? "playing" : "paused") + ", " + twoDecimals(deck.currentTime.peek()) + "/"
        + twoDecimals(deck.duration.peek()) + " seconds; BPM " + (bpm ? twoDecimals(*bpm) : std::string("unknown"))
        + "; " + std::to_string(deck.trackAnalysis.peek().snareTimes.size()) + " snare markers; AI mix "
        + decks.state().aiMixState.peek().statusText() + ".";
}

// Loads a file on the deck, then matches Track 2's tempo to Track 1 and gives the deck its fader gain.
QCoro::Task<Result<void, AIAppControlError>> load(
    DJDeckCoordinator& decks, DJDeckPlayer& deck, std::string file, std::string readPath = {})
{
    auto loading = deck.load(std::move(file), std::move(readPath));
    const auto loaded = co_await std::move(loading);
    // A failed load returns here, before old errors are cleared or the tempo and gains are
    // touched.
    if (!loaded)
        co_return Failure(AIAppControlError::unavailable(loaded.error()));
    decks.clearLoadErrors();
    // Needed whichever deck was loaded: a new Track 1 changes the target tempo, a new Track 2 the
    // tempo to be adjusted.
    decks.matchDJDeckTempo();
    // The position itself stays as it was; setting it again recomputes both output gains from it
    // and the channel volumes.
    decks.setDJCrossfader(decks.state().crossfaderPosition.peek());
    co_return Result<void, AIAppControlError>::success();
}

} // namespace

// The key, arguments and services are taken by value, so they live in the coroutine's own frame
// while a load is awaited. The decks are only referenced and must outlive the task.
QCoro::Task<AIModuleCommandResult> runDJDeckCommand(
    DJDeckCoordinator& decks, DJDeckAIServices services, std::string key, Object arguments)
{
    const auto track = optionalIntegerArgument("track", arguments);
    if (!track)
        co_return Failure(track.error());
    // A missing track means Track 1. The check below runs before any key is looked at, so track 3
    // is refused even for commands that concern both decks.
    const std::int64_t number = track.value().value_or(1);
    if (number != 1 && number != 2)
        co_return Failure(AIAppControlError::invalid("track must be 1 or 2"));
    DJDeckPlayer& deck = number == 1 ? decks.track1Deck() : decks.track2Deck();
    // Reads the deck when it is called, not here, so a branch must call it after its change for
    // the reply to show the new state.
    const auto status = [&] { return AIModuleCommandResult(statusText(decks, deck, number)); };

    if (key == "status")
        co_return status();
    if (key == "authorize_import") {
        if (services.broker == nullptr)
            co_return Failure(AIAppControlError::unavailable("Media-file access was not allowed."));
        auto reply = services.broker->authorizeMediaImport(arguments, "djDeck");
        if (!reply)
            co_return Failure(AIAppControlError::unavailable(reply.error()));
        co_return std::move(reply).value();
    }
    if (key == "import_authorized") {
        // A running mix keeps writing the fader and Track 2's filter, so it is ended before the
        // deck's track is replaced. This comes before the grant is checked: a refused import ends
        // the mix too.
        decks.stopDJAIMix();
        // The grant is spent even when the file then cannot be loaded.
        const auto granted = redeemAuthorizedMedia(services.broker, arguments, "djDeck");
        if (!granted)
            co_return Failure(granted.error());
        // The deck decodes the checked file, held open here until it has been read whole.
        const AIAuthorizedMediaOpenFile checked = granted.value();
        const std::filesystem::path file = checked.url;
        auto loading = load(decks, deck, file.string(), checked.readPath());
        const auto loaded = co_await std::move(loading);
        if (!loaded)
            co_return Failure(loaded.error());
        co_return "Loaded " + file.filename().string() + " on DJ track " + std::to_string(number) + ".";
    }
    if (key == "import_latest_recording") {
        decks.stopDJAIMix();
        const auto recording = latestRecordingTrackArgument(services.recorder, arguments);
        if (!recording)
            co_return Failure(recording.error());
        auto loading = load(decks, deck, recording.value().path);
        const auto loaded = co_await std::move(loading);
        if (!loaded)
            co_return Failure(loaded.error());
        co_return "Loaded the latest " + recording.value().label + " recording on DJ track " + std::to_string(number)
            + ".";
    }
    if (key == "play") {
        // The deck is started by a toggle, so without this test "play" on a playing deck would
        // pause it.
        if (!deck.isPlaying.peek())
            deck.togglePlayback();
        co_return status();
    }
    if (key == "pause") {
        deck.pause();
        co_return status();
    }
    if (key == "seek" || key == "skip") {
        const auto seconds = requiredNumberArgument("seconds", arguments);
        if (!seconds)
            co_return Failure(seconds.error());
        // "seek" takes an absolute time and "skip" an offset from the current one: at 30 seconds,
        // -10 skips to 20.
        deck.seek(key == "seek" ? seconds.value() : deck.currentTime.peek() + seconds.value());
        co_return status();
    }
    if (key == "adjust_bpm") {
        const auto delta = requiredNumberArgument("delta", arguments);
        if (!delta)
            co_return Failure(delta.error());
        const auto detected = deck.detectedBPM.peek();
        // The change is worked out from the detected tempo and the present rate together, so
        // repeated adjustments build on each other. Without a detected tempo there is nothing to
        // convert a BPM difference into a rate.
        const auto rate = detected ? DJDeckPlayer::playbackRateFor(*detected, deck.playbackRate.peek(), delta.value())
                                   : std::nullopt;
        if (!rate)
            co_return Failure(AIAppControlError::unavailable("The track BPM has not been detected yet."));
        deck.setPlaybackRate(*rate);
        co_return status();
    }
    // These four share one required "value". A gain set here lasts until the coordinator next sets
    // the crossfader or a channel volume, since both recompute the output gain of the two decks.
    // "crossfader" ignores the track except in the status reply.
    if (key == "gain" || key == "rate" || key == "high_pass_amount" || key == "crossfader") {
        const auto value = requiredNumberArgument("value", arguments);
        if (!value)
            co_return Failure(value.error());
        if (key == "gain")
            deck.setOutputGain(value.value());
        else if (key == "rate")
            deck.setPlaybackRate(value.value());
        else if (key == "high_pass_amount")
            deck.setHighPassFilterAmount(value.value());
        else
            decks.setDJCrossfader(value.value());
        co_return status();
    }
    if (key == "high_pass" || key == "low_pass") {
        const auto enabled = optionalBoolArgument("enabled", arguments);
        if (!enabled)
            co_return Failure(enabled.error());
        // The optional reader tells a malformed flag from an absent one; here the flag is
        // required, so absence gets its own error.
        if (!enabled.value())
            co_return Failure(AIAppControlError::missing("enabled"));
        const bool on = *enabled.value();
        // Acts only on a change of state: asking for a filter that is already on keeps its present
        // amount instead of jumping to full.
        if (key == "high_pass" && on != deck.highPassFilterEnabled.peek())
            deck.setHighPassFilterAmount(on ? 1.0 : 0.0);
        // The low-pass filter is switched by a toggle, so the comparison keeps a repeated request
        // from reversing it.
        if (key == "low_pass" && on != deck.lowPassFilterEnabled.peek())
            deck.toggleLowPassFilter();
        co_return status();
    }
    if (key == "match_tempo") {
        decks.matchDJDeckTempo();
        co_return status();
    }
    if (key == "align_snares") {
        // Alignment converts Track 1's time into Track 2's through both playback rates, so the
        // tempo is matched first. The new rate stays even when no snares can be aligned.
        decks.matchDJDeckTempo();
        const auto aligned = decks.alignDJSnares();
        if (!aligned)
            co_return Failure(AIAppControlError::unavailable(
                "A reliable snare transient could not be identified on both DJ tracks."));
        co_return "DJ snares aligned: Track 1 " + twoDecimals(aligned->track1Snare) + " seconds to Track 2 "
            + twoDecimals(aligned->track2Snare) + " seconds; Track 2 cue is " + twoDecimals(aligned->alignedTrack2Time)
            + " seconds.";
    }
    if (key == "auto_mix") {
        const auto beats = optionalNumberArgument("transition_beats", arguments);
        if (!beats)
            co_return Failure(beats.error());
        const auto scratch = optionalBoolArgument("scratch_entry", arguments);
        if (!scratch)
            co_return Failure(scratch.error());
        // Defaults to 16 beats without a scratch. The range of the beats and the state of both
        // tracks are checked in startDJAIMix, whose refusal is passed on unchanged.
        co_return decks.startDJAIMix(scratch.value().value_or(false), beats.value().value_or(16));
    }
    if (key == "cancel_mix") {
        decks.stopDJAIMix();
        co_return std::string(
            "The AI DJ transition was cancelled; the current deck and fader positions were preserved.");
    }
    if (key == "promote_track_2") {
        // Ends any running mix even when Track 2 turns out to be empty and the command fails.
        if (!decks.advanceDJDecks())
            co_return Failure(AIAppControlError::unavailable("DJ Track 2 is empty."));
        co_return std::string("DJ Track 2 was promoted to Track 1 and the crossfader was reset left.");
    }
    if (key == "stop") {
        decks.stopDJAIMix();
        deck.unload();
        co_return status();
    }
    co_return Failure(AIAppControlError::invalid("unsupported DJ command '" + key + "'"));
}

void registerDJDeckAIControl(AIAppControlRegistry& registry, DJDeckCoordinator& decks, DJDeckAIServices services)
{
    // Holds the decks by reference and a copy of the service pointers, so all of them must outlive
    // the registration. It is a plain function returning the task, and the command's key and
    // arguments are copied into that task.
    const auto handler = [&decks, services](const AIModuleCommand& command) {
        return runDJDeckCommand(decks, services, command.commandKey, command.arguments);
    };
    registry.registerModuleCommands(DesktopModule::djDeck, handler, handler);
    registry.registerScopeText(
        AIAppDataScope::djDeck, [&decks](const AIAppDataCaptureContext&) { return decks.scopeText(); });
}

} // namespace quillfen
