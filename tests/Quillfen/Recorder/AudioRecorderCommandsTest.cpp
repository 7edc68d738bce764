// The assistant's recorder commands through the model's router, the lookup of the newest recording's
// track file, and one chat turn on a private sound server that records, edits and mixes.
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/ClipEditor/AudioClipEditorAIControl.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/DJDeck/DJDeckAIControl.h"
#include "Quillfen/DJDeck/DJDeckCoordinator.h"
#include "Quillfen/DJDeck/DJDeckPlayer.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "Quillfen/Recorder/LatestRecordingTrack.h"
#include "Quillfen/Recorder/Views/AudioRecorderAIControl.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "platform/Audio/PulseAudioSystem.h"
#include "platform/Audio/SoundFiles.h"
#include "tests/Quillfen/DJDeck/DJDeckTestTracks.h"
#include "tests/Quillfen/Recorder/RecorderServiceFixture.h"
#include "tests/support/AppToolCalls.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/IsolatedModelServices.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/ScriptedAssistantTurn.h"
#include "tests/support/TestSkips.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace quillfen::recorder_commands_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A session folder in `root` with a manifest listing `tracks` (each a small WAV file unless its name
// is in `absent`).
void addSession(const std::string& root, const std::string& name, Date startedAt,
    const std::vector<AudioRecordingTrack>& tracks, const std::vector<std::string>& absent = {})
{
    // Makes the recordings root as well when it does not exist yet, which
    // AManifestRemovedAfterListingReadsAsNoTrackOfTheSource relies on.
    const std::string folder = root + "/" + name;
    fs::create_directories(folder);
    AudioRecordingManifest manifest;
    manifest.id = Uuid::random();
    manifest.startedAt = startedAt;
    manifest.endedAt = startedAt + 2.0;
    manifest.status = AudioRecordingStatus::complete;
    for (const AudioRecordingTrack& track : tracks) {
        // One entry per track, so two parts of the same source list that source twice.
        manifest.requestedSources.push_back(track.source);
        // A track in `absent` stays in the manifest but gets no file. A name with a slash gets
        // none either, because it points outside the session folder; the case that uses one writes
        // its own file.
        if (std::find(absent.begin(), absent.end(), track.fileName) == absent.end()
            && track.fileName.find('/') == std::string::npos) {
            // The content is 48 zero bytes. That is enough here because the lookup tests compare
            // paths and error texts, not sound.
            std::ofstream(folder + "/" + track.fileName, std::ios::binary) << std::string(48, '\0');
        }
    }
    manifest.tracks = tracks;
    // ASSERT_TRUE needs a function that returns void. A failed write ends this helper and marks
    // the test as failed, but the caller still carries on with its next line.
    ASSERT_TRUE(writeAudioRecordingManifest(folder, manifest));
}

// Gives every listed track the same numbers, so the cases differ only in source and file name.
AudioRecordingTrack track(AudioRecorderSource source, std::string fileName)
{
    return AudioRecordingTrack{source, std::move(fileName), 48000, 2, 4};
}

TEST(LatestRecordingTrack, TakesTheFirstTrackOfTheSourceInTheNewestRecordingOnly)
{
    recorder_test::application();
    using S = AudioRecorderSource;
    // `expected` has two meanings, told apart by its ending: a text ending in ".wav" is the file
    // that must be found, anything else is the exact error text.
    struct Case {
        const char* name;
        std::function<void(const std::string& root)> prepare;
        S source;
        std::string expected; // the file's name, or the refusal
    };
    // The two dates lie 40000 seconds apart, a little over eleven hours, so the order of the two
    // recordings is never in doubt.
    const Date older = Date::fromUnix(1772600000);
    const Date newer = Date::fromUnix(1772640000);
    const std::vector<Case> cases{
        {"no recording", [](const std::string&) {}, S::systemAudio, "No saved audio recording is available."},
        {"two parts of system audio",
            [&](const std::string& root) {
                // The microphone track comes first in the manifest and the system audio has two
                // parts. The right answer is therefore the second entry: the first one whose
                // source matches, not the first or the last in the list.
                addSession(root, "b", newer,
                    {track(S::audioInput, "audio-input-part-001.wav"),
                        track(S::systemAudio, "system-audio-part-001.wav"),
                        track(S::systemAudio, "system-audio-part-002.wav")});
            },
            S::systemAudio, "system-audio-part-001.wav"},
        {"input 2 only in an older recording",
            [&](const std::string& root) {
                // The older recording does have an input 2 track. The refusal shows that the
                // lookup stops at the newest recording and does not fall back to an earlier one
                // that could answer.
                addSession(root, "a", older, {track(S::secondAudioInput, "audio-input-2-part-001.wav")});
                addSession(root, "b", newer, {track(S::systemAudio, "system-audio-part-001.wav")});
            },
            S::secondAudioInput, "The latest recording has no input 2 track."},
        {"the listed file deleted",
            [&](const std::string& root) {
                // The manifest lists the track while the folder lacks the file. This must read as
                // a missing file, a different error from a recording that never had the source.
                addSession(
                    root, "b", newer, {track(S::audioInput, "audio-input-part-001.wav")}, {"audio-input-part-001.wav"});
            },
            S::audioInput, "The latest recording track is missing."},
        {"a listed name leading out of the folder",
            [&](const std::string& root) {
                // With the root at home/Recordings, this file lands at home/outside.wav. Seen from
                // the session folder home/Recordings/b, the listed name "../../outside.wav" leads
                // to that same file. It exists, so the refusal has to come from where the name
                // leads and not from a failed search.
                std::ofstream(root + "/../outside.wav") << "RIFF";
                addSession(root, "b", newer, {track(S::audioInput, "../../outside.wav")});
            },
            S::audioInput, "The latest recording track is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so no recording of an earlier case can become the newest
        // one in a later case.
        testing::TemporaryDirectory home;
        const std::string root = home.file("Recordings");
        fs::create_directories(root);
        // The folders must be in place before the service is built, since nothing here asks it to
        // list the recordings again afterwards.
        c.prepare(root);
        // The service gets a plain pointer to the settings, so they are declared first and
        // destroyed after it.
        auto defaults = SettingsStore::inMemory();
        AudioRecorderService recorder(root, defaults.get(), {});
        const auto found = latestRecordingTrackURL(recorder, c.source);
        if (c.expected.ends_with(".wav")) {
            ASSERT_TRUE(found) << found.error();
            // The newest recording is the first in the service's list, and the track's path is
            // that recording's folder plus the listed name.
            EXPECT_EQ(found.value(), recorder.recordings.peek().front().folderURL + "/" + c.expected);
        } else {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error(), c.expected);
        }
    }
}

TEST(LatestRecordingTrack, AManifestRemovedAfterListingReadsAsNoTrackOfTheSource)
{
    recorder_test::application();
    testing::TemporaryDirectory home;
    const std::string root = home.file("Recordings");
    addSession(
        root, "b", Date::fromUnix(1772640000), {track(AudioRecorderSource::systemAudio, "system-audio-part-001.wav")});
    auto defaults = SettingsStore::inMemory();
    AudioRecorderService recorder(root, defaults.get(), {});
    // Proves that the recording was listed before its manifest goes away. Without this check, an
    // empty list could be mistaken for the case under test.
    ASSERT_EQ(recorder.recordings.peek().size(), 1u);
    // Only the manifest goes; the WAV file stays in the folder. The recording is still in the
    // service's list, yet the lookup finds no tracks for it, so the answer is "has no system audio
    // track" and not "is missing".
    fs::remove(root + "/b/recording.json");
    const auto found = latestRecordingTrackURL(recorder, AudioRecorderSource::systemAudio);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "The latest recording has no system audio track.");
}

// An application model on fake sound devices with the recorder's (and the synthesizer's) commands.
struct CommandModel {
    // Declared first and so destroyed last: the model keeps its files in this directory and must
    // be gone before the directory is.
    testing::TemporaryDirectory support;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772640000));
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::unique_ptr<AppModel> model;

    // On the manual clock unless `realClock`: the synthesizer sequence waits on the model's clock.
    explicit CommandModel(bool realClock = false)
    {
        recorder_test::application();
        // The default device is deliberately not the first in the list, so choosing the default
        // and choosing the first give different names in the status line.
        audio->inputs = {{"usb-mic", "USB Mic", 1}, {"built-in", "Built-in Microphone", 2}};
        audio->defaultInput = "built-in";
        // On the real clock the capture hands out silence at the pace a device would: unpaced, a busy
        // machine makes the recorder's writer fall behind and end the take.
        audio->pacesSilentCapture = realClock;
        AppModelServices services = testing::isolatedModelServices(
            realClock ? std::shared_ptr<Clock>(std::make_shared<SystemClock>()) : clock, support.path());
        services.audioSystem = audio;
        model = std::make_unique<AppModel>(std::move(services));
        // Only the recorder's commands are registered here. Tests that play a sequence register
        // the synthesizer's commands themselves, on the same registry.
        registerAudioRecorderAIControl(model->aiControl().registry(), *model);
    }
    ~CommandModel()
    {
        // The model goes first, then its background tasks get up to five seconds to end. Members
        // are destroyed after this body, so the clock, the sound system and the directory still
        // exist while those tasks finish.
        model.reset();
        TaskHandle::drain(5s);
    }
    AudioRecorderService& recorder() { return model->audioRecorder(); }
    // Sends a command the way the assistant does, through the router, and returns the reply text.
    // A refusal comes back as text too, beginning with "error: ", so tests compare both kinds of
    // outcome as strings.
    std::string run(std::string command, AIJSONValue::Object arguments = {})
    {
        return testing::performAppToolCall(
            model->aiControl().router(), controlAppCall("audioRecorder", std::move(command), std::move(arguments)));
    }
};

TEST(AudioRecorderCommands, ConfigureAppliesItsArgumentsInOrderUntilOneIsRefused)
{
    CommandModel f;
    AudioRecorderService& recorder = f.recorder();
    recorder.selectedAudioInputUID = std::string("built-in");
    EXPECT_EQ(f.run("status"), "Audio Recorder is idle; system audio off, input on (Built-in Microphone).");
    // The spaces around the id are trimmed before the device is looked up. The settings check
    // below shows that the trimmed id is what gets stored.
    EXPECT_EQ(f.run("configure", {{"input_id", AIJSONValue::string(" usb-mic ")}}),
        "Audio Recorder is idle; system audio off, input on (USB Mic).");
    EXPECT_EQ(f.model->defaults().stringValue(AudioRecorderService::inputDefaultsKey), "usb-mic");

    // Both switches are valid and the id is not. The command applies the switches, then refuses
    // the id, and does not undo what it has applied: system audio stays on, the input stays off,
    // and the earlier device stays selected.
    EXPECT_EQ(f.run("configure",
                  {{"system_audio", AIJSONValue::boolean(true)}, {"audio_input", AIJSONValue::boolean(false)},
                      {"input_id", AIJSONValue::string("gone")}}),
        "error: Invalid app action: unknown audio input id");
    EXPECT_TRUE(recorder.capturesSystemAudio.peek()) << "applied before the refusal";
    EXPECT_FALSE(recorder.capturesAudioInput.peek());
    EXPECT_EQ(recorder.selectedAudioInputUID.peek(), "usb-mic");

    // Set directly on the service, which takes an id that no device has; the command would refuse
    // it. The status then reads "No audio input" instead of showing the id. The capital letter in
    // "Status" shows that the case of a command name does not matter.
    recorder.selectedAudioInputUID = std::string("unplugged");
    EXPECT_EQ(f.run("Status"), "Audio Recorder is idle; system audio on, input off (No audio input).");
}

TEST(AudioRecorderCommands, RefusalsNameTheArgumentOrTheRecordersState)
{
    using Kind = AudioRecorderState::Kind;
    struct Case {
        const char* command;
        AIJSONValue::Object arguments;
        AudioRecorderState state;
        std::string reply;
    };
    // A text "true" is refused and not converted to a boolean. "record-synth sequence" gets the
    // refusal of the sequence command and not "unsupported", so hyphens and spaces count as
    // underscores in command names. The last two rows show that even status, and a configure
    // without arguments, answer with an error when the recorder has failed or lacks permission.
    const std::vector<Case> cases{
        {"pause", {}, {}, "error: Invalid app action: unsupported recorder command 'pause'"},
        {"configure", {{"system_audio", AIJSONValue::string("true")}}, {},
            "error: Invalid app action: 'system_audio' must be true or false"},
        {"configure", {{"input_id", AIJSONValue::number(2)}}, {},
            "error: Invalid app action: 'input_id' must be a string"},
        {"configure", {{"audio_input", AIJSONValue::boolean(false)}}, {Kind::recording, {}},
            "error: Invalid app action: Stop audio capture before changing sources"},
        {"record-synth sequence", {{"mode", AIJSONValue::string("create")}}, {},
            "error: Invalid app action: Recording requires mode play"},
        {"status", {}, AudioRecorderState::failed("The disk is full."),
            "error: Audio Recorder failed: The disk is full."},
        {"configure", {}, {Kind::permissionDenied, {}},
            "error: Audio Recorder needs Linux recording permission before it can start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A new model for each row, so the state forced on one recorder cannot leak into the next
        // row.
        CommandModel f;
        // The state is written straight into the service, so no row has to bring about a real
        // failure, a refused permission or a running take.
        f.recorder().state = c.state;
        EXPECT_EQ(f.run(c.command, c.arguments), c.reply);
        // Input on and system audio off is what a new model starts with. For the configure row
        // during a recording this proves that `audio_input` false was refused before it was
        // applied.
        EXPECT_TRUE(f.recorder().capturesAudioInput.peek()) << "nothing changed";
        EXPECT_FALSE(f.recorder().capturesSystemAudio.peek());
        EXPECT_EQ(f.recorder().state.peek(), c.state);
    }
}

TEST(AudioRecorderCommands, ASynthSequenceThatCannotRecordOrPlayStopsTheRecordingAndReportsWhy)
{
    CommandModel f;
    registerSynthesizerAIControl(f.model->aiControl().registry(), f.model->synthesizer(), [] { return false; });
    // Starts from the opposite of what the command needs, with a microphone and a second input
    // chosen. The checks after the refusal can then show that the command itself switched the
    // sources over, and that it leaves them so when the recording fails to start.
    f.recorder().capturesAudioInput = true;
    f.recorder().selectedSecondAudioInputUID = std::string("usb-mic");
    // The system audio cannot be captured, so nothing records: the command refuses before playing.
    f.audio->captureFailure = std::string("The monitor is gone.");
    EXPECT_EQ(f.run("record_synth_sequence", {{"notes", AIJSONValue::array({})}}),
        "error: System-audio recording could not start.");
    EXPECT_TRUE(f.recorder().capturesSystemAudio.peek()) << "set up for system audio only";
    EXPECT_FALSE(f.recorder().capturesAudioInput.peek());
    EXPECT_EQ(f.recorder().selectedSecondAudioInputUID.peek(), "");

    // With the system audio there, the recording starts; the score the synthesizer refuses stops it.
    CommandModel g(true);
    registerSynthesizerAIControl(g.model->aiControl().registry(), g.model->synthesizer(), [] { return false; });
    const AIJSONValue::Object noNotes{{"notes", AIJSONValue::array({})}};
    // The synthesizer is asked directly first, and its whole answer becomes the expected text. The
    // recorder command must pass that refusal on word for word, so this test need not repeat the
    // full wording.
    const std::string refusal = testing::performAppToolCall(
        g.model->aiControl().router(), controlAppCall("synthesizer", "play_sequence", noNotes));
    ASSERT_TRUE(refusal.starts_with("error: Invalid app action: play received no notes.")) << refusal;
    EXPECT_EQ(g.run("record_synth_sequence", noNotes), refusal);
    EXPECT_NE(g.recorder().state.peek().kind, AudioRecorderState::Kind::recording);
    // Exactly one recording: the take had really begun before the score was refused, and it was
    // kept, not discarded.
    EXPECT_EQ(g.recorder().recordings.peek().size(), 1u) << "the take is stopped and saved";
}

// The user stops the chat turn while the synthesizer plays the sequence being recorded: the music
// ends, the take is stopped and saved, and the command ends with the stop.
TEST(AudioRecorderCommands, AStoppedTurnEndsTheSynthSequenceAndKeepsTheTake)
{
    CommandModel f(true);
    SynthesizerService& synthesizer = f.model->synthesizer();
    registerSynthesizerAIControl(f.model->aiControl().registry(), synthesizer, [] { return false; });
    AIJSONValue::Array notes;
    // Forty notes of one beat each at 120 BPM, half a second a beat, make twenty seconds of music.
    // That is far longer than the five seconds allowed after the stop, so a reply within that time
    // cannot come from the music ending by itself.
    for (int beat = 0; beat < 40; ++beat) {
        notes.push_back(AIJSONValue::object({{"note", AIJSONValue::string("C4")}, {"beat", AIJSONValue::number(beat)},
            {"duration", AIJSONValue::number(1)}}));
    }
    const AIJSONValue::Object arguments{{"bpm", AIJSONValue::number(120)}, {"notes", AIJSONValue::array(notes)}};
    CancellationSource turn;
    std::optional<AIAppControlRouter::Reply> reply;
    // The coroutine uses the captures stored in this lambda object, so the lambda must be a named
    // variable that outlives the call and not a temporary.
    const auto running = [&]() -> QCoro::Task<> {
        reply.emplace(co_await f.model->aiControl().router().performAppToolCall(
            controlAppCall("audioRecorder", "record_synth_sequence", arguments), {}, turn.token()));
    };
    // A QCoro task starts running at once, up to its first suspension. From there on it advances
    // only when events are processed, which the waiting loops below do.
    auto task = running();
    // An early reply ends the wait too, so a refused command fails at the next check straight away
    // and does not use up the ten seconds.
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return synthesizer.isPerformingAIScore() || reply.has_value();
        },
        10s));
    ASSERT_FALSE(reply.has_value()) << "the twenty seconds of music are still playing";
    EXPECT_EQ(f.recorder().state.peek().kind, AudioRecorderState::Kind::recording);

    turn.cancel();
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return reply.has_value();
        },
        5s))
        << "the command ends with its turn";
    // The outer optional is known to be filled by now; this tests the reply inside it, which must
    // hold an error.
    ASSERT_FALSE(*reply);
    EXPECT_EQ(errorDescription(reply->error()), "The command was stopped.");
    EXPECT_FALSE(synthesizer.isPerformingAIScore()) << "the music stopped";
    EXPECT_NE(f.recorder().state.peek().kind, AudioRecorderState::Kind::recording);
    EXPECT_EQ(f.recorder().recordings.peek().size(), 1u) << "the take is stopped and saved";
}

TEST(AudioRecorderCommands, TheVoiceSessionGetsTheProgressLinesAsStatusOrConversationLines)
{
    CommandModel f;
    // Both passes use one model. The recorder is idle each time, and `stop` still reports its two
    // progress lines, so no take is needed to see where they go.
    for (const bool withStatus : {true, false}) {
        SCOPED_TRACE(withStatus ? "status reporter" : "conversation only");
        std::vector<std::string> conversation;
        std::vector<std::string> statuses;
        std::optional<AIAppControlRouter::Reply> reply;
        const auto runner = [&]() -> QCoro::Task<> {
            reply.emplace(co_await f.model->aiControl().router().performVoiceAppToolCall(
                controlAppCall("audioRecorder", "stop"), [&](const std::string& line) { conversation.push_back(line); },
                withStatus ? std::function<void(const std::string&)>(
                    [&](const std::string& line) { statuses.push_back(line); })
                           : nullptr));
        };
        QCoro::waitFor(runner());
        ASSERT_TRUE(reply && *reply);
        EXPECT_EQ(reply->value(), "Audio Recorder is idle; system audio off, input on (Built-in Microphone).");
        // The same two lines are expected in both passes. Without a status reporter they go to the
        // conversation, each with "Voice" and a middle dot in front.
        const std::vector<std::string> lines{
            "Finalizing WAV headers and saving the recording\u2026", "Recording saved locally."};
        if (withStatus) {
            EXPECT_EQ(statuses, lines);
            EXPECT_TRUE(conversation.empty()) << "the status reporter writes the conversation's line itself";
        } else {
            EXPECT_EQ(conversation, (std::vector<std::string>{"Voice \u00B7 " + lines[0], "Voice \u00B7 " + lines[1]}));
        }
    }
}

// Channel 0 of a sound file through the sound-file layer, with its format.
struct SoundFileContents {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> channel0;
};
// Uses EXPECT because a function that returns a value cannot use ASSERT. If the file does not
// open, the result has zero channels and no samples, and the caller's own checks then fail as
// well.
SoundFileContents readSoundFile(const std::string& path)
{
    SoundFileContents contents;
    auto opened = SoundFiles::system().open(path);
    EXPECT_TRUE(opened) << (opened ? std::string() : opened.error());
    if (!opened)
        return contents;
    auto& reader = *opened.value();
    contents.channels = reader.channels();
    contents.sampleRate = reader.sampleRate();
    // Room for 4096 frames of every channel, 8192 values for stereo. The lower bound of one keeps
    // the buffer from being empty if a reader reports zero channels.
    std::vector<float> block(4096 * std::size_t(std::max(1, contents.channels)));
    while (true) {
        // The count is in frames, not single values. Zero means the end of the file; an error also
        // ends the loop and keeps what was read up to then.
        const auto read = reader.read(block.data(), 4096);
        if (!read || read.value() == 0)
            break;
        // The channels are interleaved, so channel 0 of frame f sits at f times the channel count:
        // in a stereo file, frame 3 is at index 6.
        for (std::size_t f = 0; f < read.value(); ++f)
            contents.channel0.push_back(block[f * std::size_t(contents.channels)]);
    }
    return contents;
}

// One chat turn drives the recorder, the clip editor and the DJ deck on a private sound server while a
// 120-BPM drum loop plays into its speakers: the scripted model records the system audio, imports the
// recording into the clip editor, trims and exports it, then puts the recording on DJ track 1 and a
// 126-BPM track the user picks on track 2 and matches their tempo.
TEST(AudioRecorderCommands, AScriptedModelRecordsEditsAndMixesThroughTheChat)
{
    const std::string pulseaudio = testing::findProgram("pulseaudio");
    if (pulseaudio.empty())
        SKIP_WITHOUT_PEER() << "pulseaudio is not installed: the private sound server cannot be started";
    recorder_test::application();
    testing::PrivateSoundServer server(pulseaudio, {true, true});
    ASSERT_TRUE(server.ready()) << "the private sound server did not start";
    // Made before the sound system, which is given no address itself, and kept to the end of the
    // test.
    testing::ServerAddress address(server.address());
    auto audio = std::make_shared<PulseAudioSystem>();
    // The device list is not filled at once when the sound system is created, and the model built
    // further down needs an input to choose.
    ASSERT_TRUE(testing::waitUntil([&] { return !audioInputDevices(*audio).empty(); }, 10s));
    djdeck_tracks::DrumPattern loop;
    // Four seconds at 120 BPM are eight whole beats, so the pattern can repeat without breaking
    // the rhythm. Its rate matches the stream's, so one sample is one frame.
    loop.seconds = 4;
    loop.sampleRate = 48000;
    const std::vector<float> drums = djdeck_tracks::drumPattern(loop);
    // Shared between the stream's callback, which advances it, and the test's thread, which waits
    // on it; hence atomic. It is declared before the stream so that it outlives it.
    std::atomic<std::size_t> rendered{0};
    auto speakers = audio->makeOutputStream(
        "Drum loop", AudioStreamFormat{48000, 2}, [&](float* const* channels, int channelCount, std::size_t frames) {
            for (std::size_t f = 0; f < frames; ++f) {
                // The position wraps at the end of the 192000 samples: with 191900 frames
                // rendered, frame 200 of the block takes sample 100.
                const float value = drums[(rendered + f) % drums.size()];
                for (int c = 0; c < channelCount; ++c)
                    channels[c][f] = value;
            }
            // Advanced after the whole block, because the loop above adds `f` to the count as it
            // stood at the block's start.
            rendered += frames;
        });
    ASSERT_EQ(speakers->start(), std::nullopt);
    // 24000 frames are half a second, enough to know the loop is really playing before the chat
    // begins to record it.
    ASSERT_TRUE(testing::waitUntil([&] { return rendered.load() > 24000; }, 10s)) << "the speakers do not play";

    testing::TemporaryDirectory support;
    djdeck_tracks::DrumPattern other;
    other.bpm = 126;
    other.seconds = 16;
    djdeck_tracks::writeWAV(support.file("next.wav"), djdeck_tracks::drumPattern(other), 44100);
    auto prompter = std::make_shared<testing::FakeAIMediaAccessPrompter>();
    // One answer and one file for the single request that the script makes, at `authorize_import`.
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {fs::path(support.file("next.wav"))};
    AppModelServices services = testing::isolatedModelServices(std::make_shared<SystemClock>(), support.path());
    services.audioSystem = audio;
    services.mediaAccessPrompter = prompter;
    auto model = std::make_unique<AppModel>(std::move(services));
    const fs::path workspace = fs::path(support.path()) / "AI Workspace";
    registerAudioRecorderAIControl(model->aiControl().registry(), *model);
    // The clip editor and the DJ deck both get the recorder, which is how their
    // `import_latest_recording` commands reach the take recorded earlier in the same turn.
    registerAudioClipEditorAIControl(model->aiControl().registry(), model->audioClipEditor(),
        {&model->aiFileAccessBroker(), &model->audioRecorder(), workspace});
    registerDJDeckAIControl(
        model->aiControl().registry(), model->djCoordinator(), {&model->aiFileAccessBroker(), &model->audioRecorder()});
    AudioRecorderService& recorder = model->audioRecorder();
    AudioClipEditorModel& editor = model->audioClipEditor();
    ASSERT_FALSE(recorder.availableAudioInputs.peek().empty());
    // The device's name comes from the server, so the expected status lines are built from it and
    // not written out.
    const std::string inputName = recorder.availableAudioInputs.peek().front().name;

    const std::string tokenPrefix = "Media access authorized. Token: ";
    testing::ScriptedAssistantTurn assistant;
    ASSERT_TRUE(assistant.listening());
    // Runs before the call with this index is handed to the model, with the text of the result
    // before it. The calls can still be changed here, which is how values that exist only during
    // the run get into the script.
    assistant.beforeAnswer = [&](std::size_t index, const std::string& result, auto& calls) {
        // Without this wait the stop would follow the start at once. Events keep being processed
        // while the recorder's own clock counts to eight seconds, for at most thirty.
        if (index == 2) // after the start: record eight seconds of the loop before the stop
            testing::ScriptedAssistantTurn::runFor(30s, [&] { return recorder.elapsedSeconds.peek() < 8; });
        // The clip gets its id when call 3 imports it, so the id can be filled in only now, for
        // the trim.
        if (index == 4 && editor.selectedClipID.peek()) // the model names the clip it read from the scope
            calls[4].arguments["id"] = editor.selectedClipID.peek()->toString();
        // The token is the 36 characters after the prefix, the length of a UUID in text form. If
        // access was refused the call goes out without one, and the check of `results[7]` below
        // reports it.
        if (index == 8 && result.starts_with(tokenPrefix))
            calls[8].arguments["token"] = result.substr(tokenPrefix.size(), 36);
    };
    // Each result has the index of its call: 0 to 2 are the recorder's, 3 to 5 the clip editor's,
    // 6 to 9 the deck's. Inserting a call shifts the indexes in `beforeAnswer` and in the checks
    // below.
    const auto results = assistant.run(*model, "Record the speakers, keep four seconds of it and mix it",
        {{"audioRecorder", "configure", {{"system_audio", true}, {"audio_input", false}}}, {"audioRecorder", "start"},
            {"audioRecorder", "Stop"}, {"audioClipEditor", "import_latest_recording"},
            {"audioClipEditor", "trim", {{"start", 1.0}, {"end", 5.0}}},
            {"audioClipEditor", "export", {{"filename", "Drum loop: take 1"}}}, {"djDeck", "import_latest_recording"},
            {"djDeck", "authorize_import", {{"reason", "Pick the second track"}}},
            {"djDeck", "import_authorized", {{"track", 2}}}, {"djDeck", "match_tempo", {{"track", 2}}}},
        120s);
    speakers->pause();
    // A turn this long is followed by the conversation's compaction request.
    ASSERT_GE(results.size(), 10u);
    const std::string sources = "system audio on, input off (" + inputName + ").";
    EXPECT_EQ(std::vector<std::string>(results.begin(), results.begin() + 3),
        (std::vector<std::string>{"Audio Recorder is idle; " + sources, "Audio Recorder is recording; " + sources,
            "Audio Recorder is idle; " + sources}));

    // The recording, read with the sound-file layer: the loop over the whole take.
    ASSERT_EQ(recorder.recordings.peek().size(), 1u);
    EXPECT_EQ(recorder.recordings.peek()[0].status, AudioRecordingStatus::complete);
    const auto file = latestRecordingTrackURL(recorder, AudioRecorderSource::systemAudio);
    ASSERT_TRUE(file) << file.error();
    const SoundFileContents recording = readSoundFile(file.value());
    EXPECT_EQ(recording.channels, 2);
    EXPECT_EQ(recording.sampleRate, 48000);
    // Eight seconds are 384000 frames at this rate; the bound allows a tenth of a second less.
    const double seconds = double(recording.channel0.size()) / 48000;
    EXPECT_GT(seconds, 7.9);
    // Silence would also give a file of the right length, so this looks for samples well above
    // zero.
    const auto loud = std::count_if(
        recording.channel0.begin(), recording.channel0.end(), [](float x) { return std::fabs(x) > 0.25F; });
    EXPECT_GT(loud, 0) << "the drums are in the recording";
    // The microphone was switched off for this take, so the same recording must have no track for
    // it.
    EXPECT_FALSE(latestRecordingTrackURL(recorder, AudioRecorderSource::audioInput));

    // The clip editor's export: four seconds of the take as a WAV file in the workspace.
    EXPECT_EQ(results[3], "Imported the latest system audio recording into the Audio Clip Editor.");
    ASSERT_TRUE(editor.selectedClipID.peek());
    // Trimming from 1.0 to 5.0 leaves the 4.00 seconds shown in the reply.
    EXPECT_EQ(results[4],
        "Audio Clip Editor: 1 clip(s), 4.00 seconds; selected " + editor.selectedClipID.peek()->toString() + ".");
    // The colon in the requested name becomes a hyphen and the extension is added, so "Drum loop:
    // take 1" is saved as "Drum loop- take 1.wav".
    EXPECT_EQ(results[5], "Audio export started: AI Workspace/Exports/Drum loop- take 1.wav.");
    // The reply says only that the export has started, so the file must not be read until the
    // editor has finished.
    testing::ScriptedAssistantTurn::runFor(30s, [&] { return editor.isExporting(); });
    ASSERT_FALSE(editor.isExporting());
    const std::string exported = (workspace / "Exports" / "Drum loop- take 1.wav").string();
    std::string header(12, '\0');
    std::ifstream(exported, std::ios::binary).read(header.data(), 12);
    // Bytes 0 to 3 and 8 to 11 of a WAV file spell RIFF and WAVE; the four between hold a size and
    // are skipped. If the file is not there the buffer keeps its zeros and the comparison fails.
    EXPECT_EQ(header.substr(0, 4) + header.substr(8, 4), "RIFFWAVE");
    const SoundFileContents trimmed = readSoundFile(exported);
    EXPECT_EQ(trimmed.channels, 2);
    EXPECT_NEAR(double(trimmed.channel0.size()) / trimmed.sampleRate, 4.0, 0.01);

    // The decks: the recording leads, the picked track follows at the lead's tempo.
    EXPECT_EQ(results[6], "Loaded the latest system audio recording on DJ track 1.");
    // Must be an ASSERT: the next check cuts the text after the prefix and token, which would
    // throw on a shorter reply.
    ASSERT_TRUE(results[7].starts_with(tokenPrefix)) << results[7];
    EXPECT_EQ(results[7].substr(tokenPrefix.size() + 36),
        ". File: next.wav. Access: this selected file only. Use djDeck import_authorized with this token.");
    EXPECT_EQ(prompter->reasons, std::vector<std::string>{"Pick the second track"});
    EXPECT_EQ(results[8], "Loaded next.wav on DJ track 2.");
    DJDeckPlayer& lead = model->djCoordinator().track1Deck();
    DJDeckPlayer& next = model->djCoordinator().track2Deck();
    ASSERT_TRUE(lead.detectedBPM.peek() && next.detectedBPM.peek());
    EXPECT_NEAR(*lead.detectedBPM.peek(), 120, 1);
    EXPECT_NEAR(*next.detectedBPM.peek(), 126, 1);
    // The rate is compared with the detected tempos and not with 120 and 126, so the tolerance can
    // be tiny even though detection may be off by up to 1 BPM. It comes to about 120 / 126, or
    // 0.952.
    EXPECT_NEAR(next.playbackRate.peek(), *lead.detectedBPM.peek() / *next.detectedBPM.peek(), 1e-9);
    EXPECT_EQ(results[9],
        "DJ track 2: next, paused, 0.00/16.00 seconds; BPM " + djDeckFixed2(*next.effectiveBPM()) + "; "
            + std::to_string(next.trackAnalysis.peek().snareTimes.size()) + " snare markers; AI mix idle.");
    // The model is taken down here, while the sound server and the speakers' stream still exist,
    // and its tasks must then end within ten seconds.
    model.reset();
    EXPECT_TRUE(TaskHandle::drain(10s));
}

} // namespace quillfen::recorder_commands_test
