// The assistant's clip editor commands through the model's router, the export names they choose,
// and a clip trimmed and exported by a scripted model through the chat session.
#include "ClipEditorTestSupport.h"

#include "Quillfen/AIChat/AIChatSessionModel.h"
#include "Quillfen/AppModel/AppModel.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/ClipEditor/AudioClipEditorAIControl.h"
#include "Quillfen/ClipEditor/AudioClipEditorModel.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Recorder/AudioRecordingLibrary.h"
#include "platform/Audio/AudioFileFormat.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/AppToolCalls.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/MediaCommandModel.h"
#include "tests/support/SavedRecording.h"
#include "tests/support/ScriptedAssistantTurn.h"
#include "tests/support/TestMediaFiles.h"
#include "tests/support/TestSkips.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quillfen::clipeditor_commands_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An application model with a saved recording (2 s of system audio) and the clip editor's commands.
struct CommandModel : testing::MediaCommandModel {
    // The recording is written before start(), so it is already in the library's folder when the
    // model comes up. The default clock is set 40000 s after the recording's date, which puts the
    // recording in the past.
    explicit CommandModel(std::shared_ptr<Clock> clock = std::make_shared<ManualClock>(Date::fromUnix(1772640000)))
    {
        clipeditor_test::application();
        // 96000 frames at 48000 per second give the 2 s on which the durations in the tests rest.
        testing::writeRecorderWAV(files.file("take.wav"), 48000, 2, 96000,
            [](std::size_t frame, int) { return 0.5 * std::sin(2 * M_PI * 440 * double(frame) / 48000); });
        testing::writeSavedRecording(AudioRecordingLibrary::defaultRootURL(support.path()),
            {{AudioRecorderSource::systemAudio, files.file("take.wav")}}, Date::fromUnix(1772600000));
        start(std::move(clock));
        // Registered after start(), because the registry, the broker and the editor all belong to
        // the model. The workspace is the folder below which exports are written.
        registerAudioClipEditorAIControl(model->aiControl().registry(), model->audioClipEditor(),
            {&model->aiFileAccessBroker(), &model->audioRecorder(), workspace()});
    }
    fs::path workspace() const { return fs::path(support.path()) / "AI Workspace"; }
    AudioClipEditorModel& editor() { return model->audioClipEditor(); }
    // Hides the base class's run() and fills in the tool's name. The qualified call is needed to
    // reach the hidden one.
    std::string run(std::string command, AIJSONValue::Object arguments = {})
    {
        return MediaCommandModel::run("audioClipEditor", std::move(command), std::move(arguments));
    }
    std::string status() { return run("status"); }
    // Returns an empty string with nothing selected. Tests use it to build the expected status,
    // since the ids of imported clips are not known beforehand.
    std::string selected() { return editor().selectedClipID.peek() ? editor().selectedClipID.peek()->toString() : ""; }
};

TEST(AudioClipEditorCommands, ImportsTheLatestRecordingAndAGrantedFileOnce)
{
    CommandModel f;
    EXPECT_EQ(f.status(), "Audio Clip Editor: 0 clip(s), 0.00 seconds; selected none.");
    // The source must match exactly, capitals included. "audio-input" in the next call is
    // understood and fails for another reason: the recording holds system audio alone.
    EXPECT_EQ(f.run("import_latest_recording", {{"source", AIJSONValue::string("Audio-Input")}}),
        "error: Invalid app action: source must be system-audio, audio-input, or audio-input-2");
    EXPECT_EQ(f.run("import_latest_recording", {{"source", AIJSONValue::string("audio-input")}}),
        "error: The latest recording has no input 1 track.");
    EXPECT_EQ(
        f.run("import-latest recording"), "Imported the latest system audio recording into the Audio Clip Editor.");
    ASSERT_EQ(f.editor().clips.peek().size(), 1u);
    EXPECT_EQ(f.status(), "Audio Clip Editor: 1 clip(s), 2.00 seconds; selected " + f.selected() + ".");

    // The scripted user's answer: allow once, and pick this file. It is set anew before each grant
    // below.
    f.prompter->choices = {AIMediaAccessChoice::allowOnce};
    f.prompter->files = {fs::path(f.files.file("take.wav"))};
    const std::string granted = f.run("authorize_import", {{"reason", AIJSONValue::string("Add my take")}});
    const std::string prefix = "Media access authorized. Token: ";
    ASSERT_TRUE(granted.starts_with(prefix)) << granted;
    // The token is a UUID in text form, 36 characters long. What follows it is checked separately,
    // as the token itself differs on each run.
    const std::string token = granted.substr(prefix.size(), 36);
    EXPECT_EQ(granted.substr(prefix.size() + 36),
        ". File: take.wav. Access: this selected file only. Use audioClipEditor import_authorized with this token.");
    EXPECT_EQ(f.prompter->reasons, std::vector<std::string>{"Add my take"});
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(token)}}),
        "Imported take.wav into the Audio Clip Editor.");
    EXPECT_EQ(f.status(), "Audio Clip Editor: 2 clip(s), 4.00 seconds; selected " + f.selected() + ".");
    // A token is good for one import, so repeating the call must not add a third clip.
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(token)}}),
        "error: Invalid app action: the media permission token is missing, expired, or already used");

    // A granted file that is no audio spends its token too.
    std::ofstream(f.files.file("notes.wav")) << "not audio";
    f.prompter->choices = {AIMediaAccessChoice::allowOnce};
    f.prompter->files = {fs::path(f.files.file("notes.wav"))};
    // No reason is passed here, which the command accepts.
    const std::string second = f.run("authorize_import").substr(prefix.size(), 36);
    EXPECT_TRUE(f.run("import_authorized", {{"token", AIJSONValue::string(second)}}).starts_with("error: "));
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(second)}}),
        "error: Invalid app action: the media permission token is missing, expired, or already used");
    EXPECT_EQ(f.editor().clips.peek().size(), 2u);

    // Another file put in place of the picked one after the grant is refused; the token is spent.
    f.prompter->choices = {AIMediaAccessChoice::allowOnce};
    f.prompter->files = {fs::path(f.files.file("take.wav"))};
    const std::string third = f.run("authorize_import").substr(prefix.size(), 36);
    // The copy has the same bytes and ends up at the same path, yet it is a different file. A
    // check of the name or the contents would not notice, so the refusal shows that the grant is
    // tied to the file's identity.
    fs::copy_file(f.files.file("take.wav"), f.files.file("copy.wav"));
    fs::rename(f.files.file("copy.wav"), f.files.file("take.wav"));
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(third)}}),
        "error: Media-file access was not allowed.");
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(third)}}),
        "error: Invalid app action: the media permission token is missing, expired, or already used");
    EXPECT_EQ(f.editor().clips.peek().size(), 2u);
}

// A file put in the picked one's place after the broker checked it, before the editor reads it, is not
// what the clip holds: the editor reads the very file that was checked, and still names it by its place.
TEST(AudioClipEditorCommands, AFileSwappedInAfterTheCheckIsNotTheOneRead)
{
    CommandModel f;
    // 24000 frames make 0.5 s, so the length of whatever gets read tells this file from the 2 s
    // take.
    testing::writeRecorderWAV(f.files.file("short.wav"), 48000, 2, 24000, [](std::size_t, int) { return 0.25; });
    f.prompter->choices = {AIMediaAccessChoice::allowOnce};
    f.prompter->files = {fs::path(f.files.file("take.wav"))};
    const std::string granted = f.run("authorize_import");
    const std::string prefix = "Media access authorized. Token: ";
    ASSERT_TRUE(granted.starts_with(prefix)) << granted;
    // The observer runs between the broker's check and the editor's read. Renaming puts another
    // file at the path without overwriting the bytes of the checked one.
    f.model->aiFileAccessBroker().setCheckedFileObserver(
        [&f](const fs::path& place) { fs::rename(f.files.file("short.wav"), place); });
    EXPECT_EQ(f.run("import_authorized", {{"token", AIJSONValue::string(granted.substr(prefix.size(), 36))}}),
        "Imported take.wav into the Audio Clip Editor.");
    ASSERT_EQ(f.editor().clips.peek().size(), 1u);
    const AudioTimelineClip clip = f.editor().clips.peek().front();
    EXPECT_NEAR(clip.duration, 2.0, 0.01) << "the checked 2 s take, not the 0.5 s file";
    EXPECT_EQ(clip.title, "take");
    // The clip keeps the path that the user picked, although the file now at that path is the
    // short one. Reading the sound therefore has to go through readablePath().
    EXPECT_EQ(audioClipLocalPath(clip.sourceURL), f.files.file("take.wav"));
    // The timeline's close-up waveform reads where the clip's sound is read: the checked take.
    const auto shown = readAudioFileFormat(f.editor().readablePath(clip));
    ASSERT_TRUE(shown.ok());
    EXPECT_NEAR(shown.value().duration(), 2.0, 0.01) << "the checked 2 s take, not the 0.5 s file";

    // Its export reads the checked take as well, not the file at its place now.
    EXPECT_EQ(f.run("export", {{"filename", AIJSONValue::string("Checked")}}),
        "Audio export started: AI Workspace/Exports/Checked.wav.");
    // The command returns once the export has started, so the test waits while it runs, for at
    // most 30 s. The assertion after it catches an export that did not finish.
    testing::ScriptedAssistantTurn::runFor(30s, [&f] { return f.editor().isExporting(); });
    ASSERT_FALSE(f.editor().isExporting());
    const auto written = readAudioFileFormat((f.workspace() / "Exports" / "Checked.wav").string());
    ASSERT_TRUE(written.ok()) << f.editor().feedback.peek().value_or("");
    EXPECT_NEAR(written.value().duration(), 2.0, 0.01) << "the checked 2 s take, not the 0.5 s file";
}

TEST(AudioClipEditorCommands, EditsGoToTheNamedOrSelectedClipAndStopAtTheFirstBadArgument)
{
    CommandModel f;
    ASSERT_EQ(
        f.run("import_latest_recording"), "Imported the latest system audio recording into the Audio Clip Editor.");
    const std::string id = f.selected();
    // Returns a copy of the first clip as it is at the time of the call, so each check sees the
    // latest edit. It needs at least one clip in the editor.
    const auto clip = [&f] { return f.editor().clips.peek().front(); };
    // A well-formed id that no clip has, unlike "clip-1" below, which is refused for its form.
    const std::string unknown = Uuid::random().toString();
    struct Case {
        const char* command;
        AIJSONValue::Object arguments;
        std::string reply; // "status": the status text
    };
    const std::vector<Case> refusals{
        {"normalize", {}, "error: Invalid app action: unsupported audio editor command 'normalize'"},
        {"gain", {}, "error: The app action requires 'value'."},
        {"gain", {{"value", AIJSONValue::number(1)}}, "error: The app action requires 'id'."},
        {"gain", {{"value", AIJSONValue::string("loud")}, {"id", AIJSONValue::string(id)}},
            "error: Invalid app action: 'value' must be a finite number"},
        {"select", {{"id", AIJSONValue::string("clip-1")}},
            "error: Invalid app action: 'id' must be a UUID returned by Zentrova"},
        {"seek", {}, "error: The app action requires 'seconds'."},
        {"fades", {{"id", AIJSONValue::string(id)}, {"in", AIJSONValue::string("yes")}},
            "error: Invalid app action: 'in' must be true or false"},
        {"import_authorized", {}, "error: The app action requires 'token'."},
        {"authorize_import", {{"reason", AIJSONValue::number(1)}},
            "error: Invalid app action: 'reason' must be a string"},
        {"export", {{"filename", AIJSONValue::number(1)}}, "error: Invalid app action: 'filename' must be a string"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(f.run(c.command, c.arguments), c.reply);
    }
    // The refused gain commands must have left the clip at its initial gain.
    EXPECT_EQ(clip().gain, 1.0F);
    EXPECT_TRUE(f.prompter->reasons.empty()) << "a bad reason asks the user nothing";

    // The gain is limited to 2 without an error. A successful edit replies with the status, which
    // does not mention the gain, so both sides agree in whichever order they are evaluated.
    EXPECT_EQ(f.run("gain", {{"value", AIJSONValue::number(3)}, {"id", AIJSONValue::string(id)}}), f.status());
    EXPECT_EQ(clip().gain, 2.0F);
    // An id that names no clip: the values go to the clip already selected.
    f.run("trim", {{"id", AIJSONValue::string(unknown)}, {"start", AIJSONValue::number(0.5)}});
    EXPECT_EQ(clip().selection.start, 0.5);
    EXPECT_EQ(f.run("trim",
                  {{"id", AIJSONValue::string(id)}, {"start", AIJSONValue::number(0.25)},
                      {"end", AIJSONValue::boolean(true)}}),
        "error: Invalid app action: 'end' must be a finite number");
    // Arguments are applied one after another, with no undo: 0.25 was stored before the end was
    // found to be a boolean, and the end stays at 2.0.
    EXPECT_EQ(clip().selection, (AudioClipSelection{0.25, 2.0})) << "the start before the refusal stays";
    EXPECT_EQ(f.run("fades", {{"id", AIJSONValue::string(id)}, {"out", AIJSONValue::boolean(true)}}), f.status());
    // Only "out" was passed. A missing "in" leaves that fade as it was.
    EXPECT_FALSE(clip().usesFadeIn);
    EXPECT_TRUE(clip().usesFadeOut);
    f.run("seek", {{"seconds", AIJSONValue::number(1)}});
    EXPECT_EQ(f.editor().timelinePlayhead.peek(), 1);
    // A negative position is held at the start of the timeline and is not an error.
    f.run("seek", {{"seconds", AIJSONValue::number(-4)}});
    EXPECT_EQ(f.editor().timelinePlayhead.peek(), 0);
    EXPECT_EQ(f.run("remove", {{"id", AIJSONValue::string(id)}}),
        "Audio Clip Editor: 0 clip(s), 0.00 seconds; selected none.");
    // The empty timeline is noticed before the export folder is created.
    EXPECT_EQ(f.run("export"), "error: The audio timeline is empty.");
    EXPECT_FALSE(fs::exists(f.workspace() / "Exports")) << "nothing made for a refused export";
}

// The assistant imports the newest recording, trims it to its second half and exports it; the file is
// read back with ffprobe.
TEST(AudioClipEditorCommands, AScriptedModelTrimsAClipAndExportsIt)
{
    if (testing::findProgram("ffprobe").empty())
        SKIP_WITHOUT_PEER() << "ffprobe is not installed";
    // This test waits for real work in the chat session, so it needs a clock that runs by itself.
    // A manual clock moves only when a test advances it.
    CommandModel f(std::make_shared<SystemClock>());
    testing::ScriptedAssistantTurn assistant;
    ASSERT_TRUE(assistant.listening());
    // The clip's id exists only after the import has run, so the script below cannot contain it.
    // The calls come by reference, and the trim, at index 1, gets its id just before it is sent.
    assistant.beforeAnswer = [&f](std::size_t index, const std::string&, auto& calls) {
        if (index == 1) // the import's result: the model names the clip it read from the scope
            calls[1].arguments["id"] = f.selected();
    };
    // The calls run in this order, each building on the one before: the trim needs the imported
    // clip and the export needs the trimmed one.
    const auto results = assistant.run(*f.model, "Keep the second half of my recording",
        {{"audioClipEditor", "import_latest_recording"}, {"audioClipEditor", "trim", {{"start", 1.0}, {"end", 1.8}}},
            {"audioClipEditor", "export", {{"filename", "Second half"}}}},
        60s);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], "Imported the latest system audio recording into the Audio Clip Editor.");
    // The part from 1.0 to 1.8 of the 2 s take leaves 0.80 s on the timeline.
    EXPECT_EQ(results[1], "Audio Clip Editor: 1 clip(s), 0.80 seconds; selected " + f.selected() + ".");
    EXPECT_EQ(results[2], "Audio export started: AI Workspace/Exports/Second half.wav.");
    // The third result says only that the export has started. Probing the file before it ends
    // could find it incomplete.
    testing::ScriptedAssistantTurn::runFor(30s, [&f] { return f.editor().isExporting(); });
    ASSERT_FALSE(f.editor().isExporting());
    EXPECT_EQ(f.editor().feedback.peek(), std::optional<std::string>("Clip exported."));
    const auto probed = testing::ffprobe((f.workspace() / "Exports" / "Second half.wav").string());
    EXPECT_EQ(probed.audioStreams, 1);
    // The written file must hold the selection, not the whole 2 s source. The tolerance allows for
    // small differences in how the length is reported.
    EXPECT_NEAR(probed.duration, 0.8, 0.01);
}

} // namespace quillfen::clipeditor_commands_test
