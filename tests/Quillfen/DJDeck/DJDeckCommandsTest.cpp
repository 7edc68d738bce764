// The assistant's DJ deck commands through the model's router, and two tracks loaded and matched in
// tempo by a scripted model through the chat session.
#include "DJDeckTestTracks.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/DJDeck/DJDeckAIControl.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/AppToolCalls.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/MediaCommandModel.h"
#include "tests/support/QtWidgetTestApplication.h"
#include "tests/support/SavedRecording.h"
#include "tests/support/ScriptedAssistantTurn.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillfen::djdeck_commands_test {

using namespace std::chrono_literals;

// An application model whose newest recording holds a drum pattern at 120 BPM as system audio and
// one at 126 BPM as Input 1, with the deck's commands.
struct CommandModel : testing::MediaCommandModel {
    // The order matters: the recording is on disk before the model starts, and the deck's commands
    // are registered last because they need the running model's registry, coordinator, file broker
    // and recorder.
    CommandModel()
    {
        testing::ensureWidgetApplication("djdeck_tests");
        for (const auto& [name, bpm] : {std::pair{"lead.wav", 120.0}, std::pair{"next.wav", 126.0}}) {
            djdeck_tracks::DrumPattern pattern;
            pattern.bpm = bpm;
            // The tests read this length back as the "16.00" in status replies and as the duration
            // of a loaded track.
            pattern.seconds = 16;
            const std::vector<float> drums = djdeck_tracks::drumPattern(pattern);
            testing::writeRecorderWAV(
                files.file(name), 44100, 1, drums.size(), [&drums](std::size_t frame, int) { return drums[frame]; });
        }
        // The two sources become separate tracks of one recording, which is what lets a command
        // pick between them by source name. No second input is saved, so asking for
        // "audio-input-2" has to fail.
        testing::writeSavedRecording(AudioRecordingLibrary::defaultRootURL(support.path()),
            {{AudioRecorderSource::systemAudio, files.file("lead.wav")},
                {AudioRecorderSource::audioInput, files.file("next.wav")}},
            Date::fromUnix(1772600000));
        start(std::make_shared<SystemClock>());
        registerDJDeckAIControl(model->aiControl().registry(), model->djCoordinator(),
            {&model->aiFileAccessBroker(), &model->audioRecorder()});
    }
    DJDeckCoordinator& decks() { return model->djCoordinator(); }
    // Hides the base class's run, so the call inside is qualified, and a test that addresses
    // another tool must name MediaCommandModel::run itself.
    std::string run(std::string command, AIJSONValue::Object arguments = {})
    {
        return MediaCommandModel::run("djDeck", std::move(command), std::move(arguments));
    }
};

// All the refusals run against one model in sequence, so a command that changed a deck despite its
// error would show up in the checks after the loop.
TEST(DJDeckCommands, RefusalsLeaveTheDecksAsTheyWere)
{
    CommandModel f;
    // With no track argument the command answers for Track 1.
    EXPECT_EQ(
        f.run("status"), "DJ track 1: empty, paused, 0.00/0.00 seconds; BPM unknown; 0 snare markers; AI mix idle.");
    struct Case {
        const char* command;
        AIJSONValue::Object arguments;
        std::string reply;
    };
    // The table covers several kinds of refusal. Arguments are not coerced: 1.5 is no track
    // number, the string "-4" is no number and 1 is no boolean. Other rows are well formed but
    // find empty decks, an unknown token or a source the recording lacks. "audio-input-2" is a
    // valid name without a track here, whereas "mic" is not a valid name, hence the two different
    // errors.
    const std::vector<Case> cases{
        {"cancel_mix", {{"track", AIJSONValue::number(3)}}, "error: Invalid app action: track must be 1 or 2"},
        {"status", {{"track", AIJSONValue::number(1.5)}}, "error: Invalid app action: 'track' must be an integer"},
        {"scratch", {}, "error: Invalid app action: unsupported DJ command 'scratch'"},
        {"seek", {}, "error: The app action requires 'seconds'."},
        {"skip", {{"seconds", AIJSONValue::string("-4")}},
            "error: Invalid app action: 'seconds' must be a finite number"},
        {"high_pass", {}, "error: The app action requires 'enabled'."},
        {"low_pass", {{"enabled", AIJSONValue::number(1)}},
            "error: Invalid app action: 'enabled' must be true or false"},
        {"adjust_bpm", {{"delta", AIJSONValue::number(4)}}, "error: The track BPM has not been detected yet."},
        {"align_snares", {}, "error: A reliable snare transient could not be identified on both DJ tracks."},
        {"auto_mix", {}, "error: Load both DJ tracks before starting an AI mix."},
        {"promote_track_2", {}, "error: DJ Track 2 is empty."},
        {"import_authorized", {{"token", AIJSONValue::string("6F9619FF-8B86-4D11-B42D-00C04FC964FF")}},
            "error: Invalid app action: the media permission token is missing, expired, or already used"},
        {"import_latest_recording", {{"source", AIJSONValue::string("audio-input-2")}},
            "error: The latest recording has no input 2 track."},
        {"import_latest_recording", {{"source", AIJSONValue::string("mic")}},
            "error: Invalid app action: source must be system-audio, audio-input, or audio-input-2"},
        {"authorize_import", {}, "error: Media-file access was not allowed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(f.run(c.command, c.arguments), c.reply);
    }
    EXPECT_FALSE(f.decks().djDeck().hasTrack());
    EXPECT_FALSE(f.decks().djScratchDeck().hasTrack());
    // Cancelling with no mix running is a success, not an error.
    EXPECT_EQ(f.run("cancel_mix"),
        "The AI DJ transition was cancelled; the current deck and fader positions were preserved.");
}

TEST(DJDeckCommands, TracksAreAddressedByRoleAndTheTransportFollowsTheDeck)
{
    CommandModel f;
    // The prompter answers from these lists, so the permission request below is granted once, for
    // this one file.
    f.prompter->choices = {AIMediaAccessChoice::allowOnce};
    f.prompter->files = {std::filesystem::path(f.files.file("next.wav"))};
    const std::string granted = f.run("authorize_import");
    const std::string prefix = "Media access authorized. Token: ";
    ASSERT_TRUE(granted.starts_with(prefix)) << granted;
    EXPECT_TRUE(granted.ends_with("Use djDeck import_authorized with this token.")) << granted;
    // The token is a UUID in its 36-character text form, directly after the prefix; the substring
    // cuts off the instruction that follows it.
    EXPECT_EQ(
        f.run("import_authorized",
            {{"track", AIJSONValue::number(2)}, {"token", AIJSONValue::string(granted.substr(prefix.size(), 36))}}),
        "Loaded next.wav on DJ track 2.");
    // The title is the file name without its extension. Under the standard roles Track 2 is the
    // scratch deck.
    EXPECT_EQ(f.decks().djScratchDeck().trackTitle.peek(), std::optional<std::string>("next"));

    // From here on the commands name no track, so they go to Track 1, which the swap has made the
    // scratch deck.
    f.model->djDeckRoleAssignment.set(DJDeckRoleAssignment::swapped);
    EXPECT_TRUE(f.run("status").starts_with("DJ track 1: next, paused, 0.00/16.00 seconds; BPM "))
        << "the swapped deck leads";
    // The expected rate is worked out from the detected tempo, not from the nominal 126, because
    // detection may be slightly off. At exactly 126 a delta of 4 would give 130 / 126, about
    // 1.032.
    const double bpm = *f.decks().djScratchDeck().detectedBPM.peek();
    EXPECT_EQ(f.run("adjust_bpm", {{"delta", AIJSONValue::number(4)}}).substr(0, 9), "DJ track ");
    EXPECT_NEAR(f.decks().djScratchDeck().playbackRate.peek(), (bpm + 4) / bpm, 1e-9);
    f.run("seek", {{"seconds", AIJSONValue::number(4)}});
    // 4 - 10 would be -6 s; the skip stops at the start of the track.
    f.run("skip", {{"seconds", AIJSONValue::number(-10)}});
    EXPECT_EQ(f.decks().djScratchDeck().currentTime.peek(), 0);
    f.run("high_pass", {{"enabled", AIJSONValue::boolean(true)}});
    EXPECT_EQ(f.decks().djScratchDeck().highPassFilterAmount.peek(), 1.0);
    // Lowers the amount from the full 1.0 that switching on gave, so that the next switch-on can
    // be seen to keep a chosen amount rather than reset it.
    f.run("high_pass_amount", {{"value", AIJSONValue::number(0.4)}});
    f.run("high_pass", {{"enabled", AIJSONValue::boolean(true)}});
    EXPECT_EQ(f.decks().djScratchDeck().highPassFilterAmount.peek(), 0.4) << "already on: unchanged";
    // The gain is capped at 1 and the command is not refused.
    f.run("gain", {{"value", AIJSONValue::number(3)}});
    EXPECT_EQ(f.decks().djScratchDeck().outputGain.peek(), 1.0);
    f.run("play");
    EXPECT_TRUE(f.decks().djScratchDeck().isPlaying.peek());
    f.run("play");
    EXPECT_TRUE(f.decks().djScratchDeck().isPlaying.peek()) << "play on a playing deck changes nothing";
    // Stopping unloads the deck as well as halting it, so the reply is the status of an empty
    // track.
    EXPECT_EQ(
        f.run("stop"), "DJ track 1: empty, paused, 0.00/0.00 seconds; BPM unknown; 0 snare markers; AI mix idle.");
    EXPECT_FALSE(f.decks().djScratchDeck().hasTrack());
}

// The assistant loads the newest recording's two tracks on the decks and matches Track 2's tempo to
// Track 1, then lines up their snares.
TEST(DJDeckCommands, AScriptedModelLoadsTwoTracksAndMatchesTheirTempo)
{
    CommandModel f;
    testing::ScriptedAssistantTurn assistant;
    ASSERT_TRUE(assistant.listening());
    // The first call names neither track nor source and gets Track 1 and system audio. The order
    // of the calls matters: matching needs both tempos and aligning needs snares on both decks,
    // which exist only after the two imports.
    const auto results = assistant.run(*f.model, "Mix my last recording's two tracks",
        {{"djDeck", "import_latest_recording"},
            {"djDeck", "import_latest_recording", {{"track", 2}, {"source", "audio-input"}}},
            {"djDeck", "match_tempo", {{"track", 2}}}, {"djDeck", "align_snares"}},
        60s);
    // Must hold before the replies are indexed below.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], "Loaded the latest system audio recording on DJ track 1.");
    EXPECT_EQ(results[1], "Loaded the latest input 1 recording on DJ track 2.");
    DJDeckPlayer& lead = f.decks().track1Deck();
    DJDeckPlayer& next = f.decks().track2Deck();
    ASSERT_TRUE(lead.detectedBPM.peek() && next.detectedBPM.peek());
    // Detection is allowed 1 BPM of error. The rate check further down uses the detected values
    // themselves and can therefore be tight; with exact detection the rate would be 120 / 126,
    // about 0.952.
    EXPECT_NEAR(*lead.detectedBPM.peek(), 120, 1);
    EXPECT_NEAR(*next.detectedBPM.peek(), 126, 1);
    EXPECT_NEAR(next.playbackRate.peek(), *lead.detectedBPM.peek() / *next.detectedBPM.peek(), 1e-9);
    // The expected reply is put together from the deck's own values, since the title, the tempo
    // and the number of snares depend on the saved recording and its analysis. The BPM given is
    // the one after matching, not the detected one.
    EXPECT_EQ(results[2],
        "DJ track 2: " + next.trackTitle.peek().value_or("?") + ", paused, 0.00/16.00 seconds; BPM "
            + djDeckFixed2(*next.effectiveBPM()) + "; " + std::to_string(next.trackAnalysis.peek().snareTimes.size())
            + " snare markers; AI mix idle.");
    // The alignment is also published on the model, and the reply must quote the same three times.
    const auto alignment = f.model->djLastSnareAlignment.peek();
    ASSERT_TRUE(alignment) << results[3];
    EXPECT_EQ(results[3],
        "DJ snares aligned: Track 1 " + djDeckFixed2(alignment->track1Snare) + " seconds to Track 2 "
            + djDeckFixed2(alignment->track2Snare) + " seconds; Track 2 cue is "
            + djDeckFixed2(alignment->alignedTrack2Time) + " seconds.");
    EXPECT_NEAR(next.currentTime.peek(), alignment->alignedTrack2Time, 0.05);
}

// A file put in the picked one's place after the broker checked it, before the deck reads it, is not
// what the deck loads: it decodes the very file that was checked.
TEST(DJDeckCommands, AFileSwappedInAfterTheCheckIsNotTheOneLoaded)
{
    CommandModel f;
    // 44100 frames at 44100 Hz make 1 s, so the length alone tells this file from the 16 s track.
    testing::writeRecorderWAV(f.files.file("short.wav"), 44100, 1, 44100, [](std::size_t, int) { return 0.25; });
    f.prompter->choices = {AIMediaAccessChoice::allowOnce};
    f.prompter->files = {std::filesystem::path(f.files.file("next.wav"))};
    const std::string granted = f.run("authorize_import");
    const std::string prefix = "Media access authorized. Token: ";
    ASSERT_TRUE(granted.starts_with(prefix)) << granted;
    // The observer gets the path of the file that was checked and moves the short file over it,
    // which replaces what that path names. It is installed after the token is granted, so the
    // replacement happens during the import.
    f.model->aiFileAccessBroker().setCheckedFileObserver(
        [&f](const std::filesystem::path& place) { std::filesystem::rename(f.files.file("short.wav"), place); });
    // The reply still names next.wav, which proves nothing by itself because the replacement has
    // the same path. The duration below decides.
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(granted.substr(prefix.size(), 36))}}),
        "Loaded next.wav on DJ track 1.");
    EXPECT_NEAR(f.decks().djDeck().duration.peek(), 16.0, 0.01) << "the checked 16 s track, not the 1 s one";
}

// A token the synthesizer asked for (a MIDI score) is unknown to the deck and stays the synthesizer's.
TEST(DJDeckCommands, ASynthesizerTokenIsRefused)
{
    CommandModel f;
    // Registers the synthesizer on the same registry and with the same file broker as the deck, so
    // both tools draw on one set of grants.
    registerSynthesizerAIControl(
        f.model->aiControl().registry(), f.model->synthesizer(), [] { return false; }, &f.model->aiFileAccessBroker());
    // Four bytes are enough here, because the test only obtains a permission token and never loads
    // the score.
    std::ofstream(f.files.file("score.mid"), std::ios::binary) << "MThd";
    f.prompter->choices = {AIMediaAccessChoice::allowOnce};
    f.prompter->files = {std::filesystem::path(f.files.file("score.mid"))};
    // Goes past the fixture's own run, which would send the command to the deck.
    const std::string granted = f.MediaCommandModel::run("synthesizer", "authorize_import");
    const std::string prefix = "MIDI score permission token: ";
    ASSERT_TRUE(granted.starts_with(prefix)) << granted;
    const Uuid token = *Uuid::fromString(granted.substr(prefix.size(), 36));
    // The refusal reads the same as for a token that never existed.
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(token.toString())}}),
        "error: Invalid app action: the media permission token is missing, expired, or already used");
    // The deck's refused attempt must not use up the grant.
    EXPECT_TRUE(f.model->aiFileAccessBroker().grants().contains(token)) << "the synthesizer can still spend it";
}

} // namespace quillfen::djdeck_commands_test
