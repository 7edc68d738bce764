// The synthesizer's assistant commands against a synthesizer on a fake sound system and a manual
// clock: the sound and note commands, timed note release, the score command's draft, performance and
// library, the MIDI-score import through the file-access broker, and each command's refusals.
#include "Quillfen/AIControl/AIAppControlInstructions.h"
#include "Quillfen/AIControl/AIAppControlRegistry.h"
#include "Quillfen/AIControl/AIFileAccessBroker.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "Quillfen/Synth/SynthesizerService.h"
#include "Quillfen/SynthStudio/SynthParameters.h"
#include "platform/Audio/FakeAudioSystem.h"
#include "tests/support/FakeAIMediaAccessPrompter.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

namespace quillfen::ai_synthesizer_commands_test {

using namespace std::chrono_literals;
using Object = AIJSONValue::Object;
using Route = AIAppControlContext::Route;

// Kept in one place because it ends several refusals that arise while no draft exists. The
// expected texts add it whole, so a change of wording is made here once.
const std::string noDraft
    = "No draft exists. Create a score with explicit notes first, then copy the returned score_id.";
// The refusals of a play without notes and of a failed create carry this after the no-draft
// sentence, with one space between the two.
const std::string noteShape
    = "play_sequence note-shape example only (not a replacement composition; supply the full requested music): "
      "{\"instrument\":\"concertPiano\",\"bpm\":120,\"notes\":[{\"beat\":0,\"duration\":1,\"note\":\"C4\","
      "\"velocity\":100}]}. Every note needs beat (finite number >= 0), duration (finite number > 0), and note (MIDI "
      "integer 0...127 or a standard note name); velocity is optional integer 1...127. Notes sharing a beat play as a "
      "chord. C4=60, C#4/Db4=61, D4=62, E4=64, F4=65, G4=67, A4=69, B4=71, C5=72.";

// Takes a C string, so a test that holds an id in a std::string passes its c_str().
AIJSONValue text(const char* value)
{
    return AIJSONValue::string(value);
}

// Whole numbers go through double as well, which lets a test send 4.5 where an integer is wanted
// and see it refused.
AIJSONValue number(double value)
{
    return AIJSONValue::number(value);
}

// Each entry is pitch, beat, duration, in that order. The array keeps the order of the list even
// when the beats run backwards, and the draft test relies on this for its note indexes. No
// velocity is set, so such notes get the command's default.
AIJSONValue notes(std::initializer_list<std::tuple<const char*, double, double>> list)
{
    AIJSONValue::Array array;
    for (const auto& [pitch, beat, duration] : list)
        array.push_back(
            AIJSONValue::object({{"note", text(pitch)}, {"beat", number(beat)}, {"duration", number(duration)}}));
    return AIJSONValue::array(std::move(array));
}

// A Standard MIDI File with one C4 quarter note.
std::string oneNoteMIDIFile(unsigned char pitch = 60)
{
    const unsigned char file[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
        13, 0x00, 0x90, pitch, 100, 0x83, 0x60, 0x80, pitch, 0, 0x00, 0xFF, 0x2F, 0x00};
    // The length is passed explicitly because the data contains zero bytes. A string made from the
    // pointer alone would end at the first of them.
    return std::string(reinterpret_cast<const char*>(file), sizeof file);
}

// Sets up a synthesizer with its commands registered, over a fake sound system, a clock that moves
// when told to, settings held in memory and a prompter whose answers the test chooses. Tests send
// commands through run or reply and then look at the synthesizer, the broker or the prompter
// directly.
class SynthesizerCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
        // static and not locals that end with this function. An application that already exists is
        // used as it is.
        static int argc = 1;
        static char name[] = "synth_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        // This has to follow the application's construction, since QCoreApplication on Unix takes
        // the locale from the environment and would undo an earlier setting.
        std::setlocale(LC_NUMERIC, "C"); // the C library's numbers keep a full stop
    }

    SynthesizerCommands()
    {
        // The fields are initialised before this body runs, so the settings, the sound system and
        // the clock exist by the time the service receives them.
        synthesizer
            = std::make_unique<SynthesizerService>(defaults.get(), SynthesizerService::Services{audio, nullptr, clock});
        // The card's state is handed over as a function, not a value, so a test can set cardShown
        // after construction and the commands still see the change. The registration also keeps
        // hold of the synthesizer and the broker, which therefore have to outlive the registry.
        registry = std::make_unique<AIAppControlRegistry>();
        registerSynthesizerAIControl(
            *registry, *synthesizer, [this] { return cardShown; }, &broker);
    }
    ~SynthesizerCommands() override
    {
        // The registry goes first because its end also ends the timed note releases. The drain
        // then gives running tasks up to 5 s to finish while the synthesizer, clock and broker
        // they may use still exist, as members are destroyed after this body.
        registry.reset();
        TaskHandle::drain(5s);
    }

    // Runs a command to its end, rendering sound and moving the clock while a performance plays.
    AIModuleCommandResult run(const std::string& name, Object arguments = {}, Route route = Route::chat)
    {
        // Chat and voice have their own lookup, so the same command name can be tried by either
        // route. The route is also put into the command's context below.
        const auto* handler = registry->moduleCommands(DesktopModule::synthesizer, route);
        EXPECT_NE(handler, nullptr);
        AIModuleCommand command{name, std::move(arguments), {}};
        command.context.route = route;
        // Both ways of reporting progress add to the same list, so a test that counts lines counts
        // the two together.
        command.context.reportActivity = [this](const std::string& line) { activity.push_back(line); };
        command.context.addChatActivity = [this](const std::string& line) { activity.push_back(line); };
        // Stays empty until the command's coroutine has finished, which is what the loop below
        // waits for.
        std::optional<AIModuleCommandResult> result;
        TaskHandle::start([&](CancellationToken) -> QCoro::Task<> {
            auto task = (*handler)(command);
            result = co_await std::move(task);
        });
        // A performance follows the audio and a wait follows the clock, so every round moves both
        // on and then lets Qt deliver what became due. The limit of 400 rounds of 100 ms is 40 s
        // of clock time. A command that is already finished takes no round and leaves the clock
        // where it was, and the tests with exact note times depend on that.
        for (int i = 0; i < 400 && !result; ++i) {
            audio->pull(4800, 480);
            clock->advance(100ms);
            QCoreApplication::processEvents();
        }
        if (!result)
            ADD_FAILURE() << name << " did not finish";
        // An unfinished command is returned as an ordinary failure, so the caller's own checks can
        // go on after the failure is recorded.
        return result ? *result : AIModuleCommandResult(Failure(AIAppControlError::unavailable("unfinished")));
    }

    // For commands that are expected to succeed. A refusal fails the test with its message and
    // gives an empty string, so comparisons that follow fail too instead of reading a missing
    // value.
    std::string reply(const std::string& name, Object arguments = {}, Route route = Route::chat)
    {
        const auto result = run(name, std::move(arguments), route);
        EXPECT_TRUE(result.ok()) << name << ": " << result.error().errorDescription();
        return result.ok() ? result.value() : std::string();
    }

    std::string writeFile(const std::string& name, const std::string& contents)
    {
        const std::string path = folder.file(name);
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the path is returned. Binary mode keeps the bytes of a MIDI file as they are.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Declared before the environment override that uses its path, so it is created earlier and
    // removed later than the override.
    quillfen::testing::TemporaryDirectory folder;
    // The saved-music library lives in the assistant's workspace under the data folder.
    quillfen::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.path()};
    std::unique_ptr<SettingsStore> defaults = SettingsStore::inMemory();
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<quillfen::testing::FakeAIMediaAccessPrompter> prompter
        = std::make_shared<quillfen::testing::FakeAIMediaAccessPrompter>();
    // Uses the settings and the prompter, and so must stay below both in the order of declaration.
    AIFileAccessBroker broker{defaults.get(), prompter};
    std::unique_ptr<SynthesizerService> synthesizer;
    std::unique_ptr<AIAppControlRegistry> registry;
    // False means a play has to switch the synthesizer off again when it ends.
    bool cardShown = false;
    // Gathers lines over a whole test and is not cleared between commands, so an expected count
    // covers every command run before it.
    std::vector<std::string> activity;
};

// The guide the model receives for a synthesizer request holds the eight factory starting points of
// the synthesizer's own table, between the tool block's last line and the composition block.
TEST_F(SynthesizerCommands, TheModelsGuideListsTheFactoryStartingPoints)
{
    // The request mentions the synth so that the guide includes the synthesizer's section.
    const std::string guide = aiModuleInstructionSections("play me something on the synth");
    const std::string heading = "Factory starting points, columns instrument, brightness, texture, motion, space, "
                                "gain (send named fields in configure; preserve tuning):\n";
    const std::size_t start = guide.find(heading);
    ASSERT_NE(start, std::string::npos);
    // The search begins at the heading, so the same words earlier in the guide cannot be taken for
    // the end. The newline is part of the searched text and falls outside the cut, which leaves
    // the last preset line without one.
    const std::size_t end = guide.find("\nFor a requested sound audition", start);
    ASSERT_NE(end, std::string::npos);
    const std::string lines = guide.substr(start + heading.size(), end - start - heading.size());
    // Holds just the beginning of each line, the preset's name and instrument, taken from the
    // synthesizer's table. The number columns are checked by counting commas, so their values can
    // be tuned without touching this test.
    std::vector<std::string> expected;
    // The order matters, since the lines are compared one after another.
    for (const char* id : {"velvet", "sub", "punch", "grit", "aurora", "tines", "lead", "glass"}) {
        const SynthFactoryPreset* preset = synthFactoryPreset(id);
        ASSERT_NE(preset, nullptr) << id;
        expected.push_back(preset->name + ": " + std::string(rawValue(preset->sound.instrument)) + ", ");
    }
    // The position in the text of the line being checked. It moves past each newline, or to the
    // end of the text after the last line.
    std::size_t at = 0;
    for (const std::string& line : expected) {
        EXPECT_EQ(lines.compare(at, line.size(), line), 0) << lines;
        const std::size_t next = lines.find('\n', at);
        const std::string whole = lines.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // Six columns have five commas between them: instrument, brightness, texture, motion,
        // space and gain.
        EXPECT_EQ(std::count(whole.begin(), whole.end(), ','), 5) << whole;
        at = next == std::string::npos ? lines.size() : next + 1;
    }
    // Fewer than eight lines would already have failed above, where a prefix is compared at the
    // end of the text. This check finds extra lines.
    EXPECT_EQ(at, lines.size()) << "eight lines, nothing after them: " << lines;
}

TEST_F(SynthesizerCommands, RefusalsOfEachCommandChangeNothing)
{
    // Taken before any command runs, so that the comparison after the loop covers the whole table.
    const SynthParameters sound = synthesizer->currentSound();
    // The last literal ends in a space, so the no-draft sentence can follow directly.
    const std::string createText
        = "Invalid app action: create received no note data. key/title/length_beats describe music but do not "
          "generate notes. Send notes:[{beat:0,duration:1,note:\"C4\",velocity:88}] with your actual composition, or "
          "explicitly set empty_draft:true to reserve an empty draft. Nothing changed. "
        + noDraft;
    const std::string playText
        = "Invalid app action: play received no notes. Metadata such as key or length_beats cannot generate music. "
          "Supply actual notes for an inline play, or append notes to a draft and then play its returned score_id. "
        + noDraft + " " + noteShape;
    // The rows run in turn on one synthesizer and depend on there being no draft, no finished
    // performance and no grant, which holds as long as every row is refused. A path given as token
    // is turned down for its form, while a well-formed UUID gets as far as the lookup and is
    // reported missing. "Play" with a capital is refused as a mode. A row without a mode is
    // treated as a play.
    const std::tuple<std::string, Object, std::string> cases[] = {
        {"transpose", {}, "Invalid app action: unsupported synthesizer command 'transpose'"},
        {"configure", {{"instrument", text("kazoo")}},
            "Invalid app action: unknown synth instrument 'kazoo'; use a Zentrova instrument id such as concertPiano"},
        {"configure", {{"octave", number(4.5)}}, "Invalid app action: 'octave' must be an integer"},
        {"play_note", {}, "The app action requires 'note'."},
        {"play_note", {{"note", number(128)}}, "Invalid app action: 'note' must be between 0 and 127"},
        {"note_off", {{"note", text("H2")}},
            "Invalid app action: 'note' must be a MIDI integer 0...127 or a note name such as C4"},
        {"authorize_import", {}, "Media-file access was not allowed."},
        {"import_authorized", {{"token", text("../scores/secret.mid")}},
            "Invalid app action: 'token' must be a UUID returned by Zentrova"},
        {"import_authorized", {{"token", text("/home/user/scores/secret.mid")}},
            "Invalid app action: 'token' must be a UUID returned by Zentrova"},
        {"import_authorized", {{"token", text("0D9C5B3E-8F55-4E5E-9C8B-6C0F5B7F3A11")}},
            "Invalid app action: the media permission token is missing, expired, or already used"},
        {"play_sequence", {}, playText},
        {"play_sequence", {{"mode", text("Play")}},
            "Invalid app action: mode must be create, append, revise, inspect, play, stop, save, list, or load"},
        {"play_sequence", {{"mode", text("save")}, {"notes", notes({{"C4", 0, 1}})}},
            "Invalid app action: save accepts only feedback, mode, score_id, title; load then revise to edit saved "
            "music"},
        {"play_sequence", {{"mode", text("load")}, {"score_id", text("x")}},
            "Invalid app action: load accepts only mode, saved_id; load then revise to edit saved music"},
        {"play_sequence", {{"mode", text("load")}, {"saved_id", text("first")}},
            "Invalid app action: load requires saved_id from list/save"},
        {"play_sequence", {{"mode", text("save")}},
            "Invalid app action: No completed performance in this session. Use score_id to explicitly save a draft, "
            "or list/load an existing saved work"},
        {"play_sequence", {{"mode", text("save")}, {"score_id", text("nope")}},
            "Invalid app action: score_id must identify the current draft; omit it to save the last completed "
            "performance"},
        {"play_sequence", {{"mode", text("list")}, {"limit", number(101)}},
            "Invalid app action: limit must be an integer in 1...100"},
        {"play_sequence", {{"mode", text("inspect")}},
            "Invalid app action: No current draft to inspect. Create or import actual notes first."},
        {"play_sequence", {{"mode", text("append")}, {"notes", notes({{"C4", 0, 1}})}},
            "Invalid app action: append requires score_id from a successful create/import/load result. " + noDraft},
        {"play_sequence", {{"mode", text("revise")}, {"score_id", text("abc")}},
            "Invalid app action: score_id 'abc' is stale or unknown. No changes were made. " + noDraft},
        {"play_sequence", {{"mode", text("create")}, {"title", text("Sketch")}}, createText},
        {"play_sequence",
            {{"mode", text("create")}, {"notes", notes({{"C4", 0, 1}})}, {"note_edits", AIJSONValue::array({})}},
            "Invalid app action: create failed: note_edits requires mode revise. No draft changes were committed. "
            "Correct this field and retry the same operation. "
                + noDraft + " " + noteShape},
        {"play_sequence", {{"notes", notes({{"C4", 0, 1}})}, {"instrument", text("kazoo")}},
            "Invalid app action: Unknown synth instrument 'kazoo'"},
    };
    for (const auto& [name, arguments, message] : cases) {
        const auto result = run(name, arguments);
        // Stops at the first command that succeeds, since its effect could change the answers to
        // the rows after it.
        ASSERT_FALSE(result.ok()) << name << " " << result.value();
        EXPECT_EQ(result.error().errorDescription(), message) << name;
    }
    EXPECT_FALSE(synthesizer->aiScore);
    EXPECT_FALSE(synthesizer->lastPerformedScore);
    EXPECT_EQ(synthesizer->currentSound(), sound) << "no refusal changed the sound";
    // One entry means that authorize_import asked the user and no other row did. The prompter has
    // been given no choices here, and the answer counts as a refusal.
    EXPECT_EQ(
        prompter->reasons, std::vector<std::string>{"Choose a complete MIDI score for accurate synth performance."});
}

TEST_F(SynthesizerCommands, ConfigureAppliesInOrderAndStatusShowsTheClampedSound)
{
    // The display name "E. Piano" is accepted for electricPiano, and octave 9 is cut to 7. The
    // reply rounds the gain to two decimals, so 0.004 reads as 0.00 although the stored value is
    // still 0.004, as checked further down.
    EXPECT_EQ(reply("configure", {{"instrument", text("E. Piano")}, {"octave", number(9)}, {"gain", number(0.004)}}),
        "Synthesizer: electricPiano, octave 7, gain 0.00.");
    // The brightness is applied before the gain is looked at, so the text "0.5" fails the command
    // with one change already made.
    const auto refused = run("configure", {{"brightness", number(0.25)}, {"gain", text("0.5")}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().errorDescription(), "Invalid app action: 'gain' must be a finite number");
    EXPECT_DOUBLE_EQ(synthesizer->brightness.peek(), 0.25) << "the steps before the failing one stay applied";
    EXPECT_DOUBLE_EQ(synthesizer->masterGain.peek(), 0.004);
    // The reply does not mention tuning, so the cut from -250 to -100 cents is read from the
    // synthesizer itself.
    EXPECT_EQ(reply("configure", {{"tuning_cents", number(-250)}, {"gain", number(0.8)}}),
        "Synthesizer: electricPiano, octave 7, gain 0.80.");
    EXPECT_DOUBLE_EQ(synthesizer->tuningCents.peek(), -100);
}

TEST_F(SynthesizerCommands, NotesAreHeldUntilReleasedAndTimedNotesEndAfterAtMostThirtySeconds)
{
    synthesizer->setActive(true);
    // The answer to a pressed note is the same text that status gives.
    EXPECT_EQ(reply("play_note", {{"note", text("C4")}}), reply("status"));
    EXPECT_EQ(synthesizer->pressedPreviewNotes(), std::set<int>{60});
    // Velocities of 300 and -5 do not make the command fail, unlike a note of 128 in the table of
    // refusals. The two timed notes start at the same clock time, one by chat and one by voice, so
    // the steps below can be counted from a single start.
    reply("play_note", {{"note", number(64)}, {"velocity", number(300)}, {"duration", number(45)}});
    reply("play_note", {{"note", text("G4")}, {"velocity", number(-5)}, {"duration", number(1.5)}}, Route::voice);
    EXPECT_EQ(synthesizer->pressedPreviewNotes(), (std::set<int>{60, 64, 67}));

    clock->advance(1500ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(synthesizer->pressedPreviewNotes(), (std::set<int>{60, 64})) << "the voice session's note ended";
    // 1.5 s and 28.4 s make 29.9 s, a tenth short of the 30 s limit, so note 64 must still sound.
    // The next 100 ms reach the limit exactly.
    clock->advance(28400ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(synthesizer->pressedPreviewNotes().count(64)) << "45 s is cut to 30 s, not less";
    clock->advance(100ms);
    // Advancing the clock makes the release due, but it takes effect when Qt's events are
    // processed, so the check has to come after this call.
    QCoreApplication::processEvents();
    EXPECT_EQ(synthesizer->pressedPreviewNotes(), std::set<int>{60}) << "an untimed note stays held";

    reply("note_off", {{"note", number(60)}});
    EXPECT_TRUE(synthesizer->pressedPreviewNotes().empty());

    // A wrongly typed duration fails the command after the note was pressed.
    const auto refused = run("play_note", {{"note", number(62)}, {"duration", text("2")}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().errorDescription(), "Invalid app action: 'duration' must be a finite number");
    // The note from the refused command got no release time, so it would sound until something
    // releases it. The next command does that for whatever is held.
    EXPECT_EQ(synthesizer->pressedPreviewNotes(), std::set<int>{62});
    reply("all_notes_off");
    EXPECT_TRUE(synthesizer->pressedPreviewNotes().empty());
}

// Two timed notes with different owners show that a cancellation reaches just the release it
// belongs to. The clock never moves here, so neither note can end because its 10 s have passed.
TEST_F(SynthesizerCommands, CancellingATimedReleaseEndsTheNoteAtOnce)
{
    synthesizer->setActive(true);
    reply("play_note", {{"note", number(70)}, {"duration", number(10)}});
    CancellationSource source;
    synthesizer->pressNote(72, 90);
    // The token that the task itself is given is ignored. The release listens to a copy of the
    // source's token, so cancelling the source is what ends its wait.
    TaskHandle::start([&, token = source.token()](
                          CancellationToken) { return releaseNoteAfterDelay(synthesizer.get(), 72, 10, token); });
    source.cancel();
    // With a manual clock a cancelled wait does not wake by itself. It is resumed here, and the
    // release then runs when the events are processed.
    ManualClock::resumeAllCancelledSleepers();
    QCoreApplication::processEvents();
    // Note 70 was timed by the command, which does not know this source, and so it is still held.
    EXPECT_EQ(synthesizer->pressedPreviewNotes(), std::set<int>{70});
    // The commands going (the application ending) ends their timed notes too.
    registry.reset();
    // Ending the registry cancelled the wait for note 70, which has to be woken in the same way as
    // the one above.
    ManualClock::resumeAllCancelledSleepers();
    QCoreApplication::processEvents();
    EXPECT_TRUE(synthesizer->pressedPreviewNotes().empty());
}

// Follows one score through its life, each step using what the one before left: three notes after
// the append, two after the revision, then a performance, a saved copy and a new draft loaded from
// it.
TEST_F(SynthesizerCommands, ADraftIsCreatedEditedInspectedPlayedSavedAndLoaded)
{
    // E4 is given first although it sounds later. It keeps index 0, C4 gets index 1, and the
    // appended G4 gets index 2.
    const std::string created = reply("play_sequence",
        {{"mode", text("create")}, {"title", text("Sketch")}, {"notes", notes({{"E4", 2, 1}, {"C4", 0, 0.5}})}});
    ASSERT_TRUE(synthesizer->aiScore);
    const std::string id = synthesizer->aiScore->id.toString();
    // Further text follows the first line, so just the part before the newline is compared.
    EXPECT_EQ(
        created.substr(0, created.find('\n')), "{\"score_id\":\"" + id + "\",\"note_count\":2,\"status\":\"ready\"}");

    // The draft's id is written in capitals. Sending it in lower case shows that ids are compared
    // as UUIDs and not as text.
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    reply("play_sequence",
        {{"mode", text("append")}, {"score_id", text(lower.c_str())}, {"notes", notes({{"G4", 0, 1}})}});
    EXPECT_EQ(synthesizer->aiScore->notes.size(), 3u);
    EXPECT_EQ(synthesizer->aiScore->id.toString(), id) << "an edit keeps the draft's id";

    // C4 and G4 lie at beat 0 and fall before 0.25, so E4 at beat 2 is the one line left, well
    // under the limit of 5. It still carries index 0, which a later edit would use. Its velocity
    // of 88 is the default, as none was sent.
    const std::string inspected
        = reply("play_sequence", {{"mode", text("inspect")}, {"start_beat", number(0.25)}, {"limit", number(5)}});
    const std::string header = "\nNote inspection (bounded; page with start_beat/limit):\n";
    ASSERT_NE(inspected.find(header), std::string::npos) << inspected;
    EXPECT_EQ(inspected.substr(inspected.find(header) + header.size()),
        "index 0: beat 2.0, duration 1.0, MIDI 64, velocity 88, channel 0, instrument score default")
        << "notes before start_beat are left out; index is the position in the score";

    // Without a mode this is a play of the stored draft, and a play does not take a new tempo
    // along the way.
    const auto gated = run("play_sequence", {{"score_id", text(id.c_str())}, {"bpm", number(90)}});
    ASSERT_FALSE(gated.ok());
    EXPECT_EQ(gated.error().errorDescription(),
        "Invalid app action: Use append to edit a stored score; "
        "play/inspect with score_id do not accept score edits");

    // Index 2 is the appended G4, so the two notes of the original sketch remain.
    reply("play_sequence",
        {{"mode", text("revise")}, {"score_id", text(id.c_str())},
            {"note_edits",
                AIJSONValue::array(
                    {AIJSONValue::object({{"index", number(2)}, {"delete", AIJSONValue::boolean(true)}})})}});
    EXPECT_EQ(synthesizer->aiScore->notes.size(), 2u);

    // The spaces around the mode are ignored, and "organ" is accepted as a name for tidalOrgan.
    const std::string played = reply(
        "play_sequence", {{"mode", text(" play ")}, {"score_id", text(id.c_str())}, {"instrument", text("organ")}});
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means that the reply begins with this text. What follows it is not checked.
    EXPECT_EQ(played.rfind("playback_status=completed. The music has already finished playing. Your next response is "
                           "AFTER playback: acknowledge it in past tense or invite feedback. Do not say \"I'll play it "
                           "now\" or \"enjoy\", and do not start another performance unless requested.\nCompleted "
                           "Sketch: 2 note events at the score's tempo map. ",
                  0),
        0u)
        << played;
    // The create, append, inspect and revise before it reported nothing, so these three lines come
    // from the performance.
    ASSERT_EQ(activity.size(), 3u);
    // E4 starts at beat 2 and lasts one beat, so the music ends at beat 3. At the draft's 120
    // beats a minute a beat takes half a second, which makes 1.50 s.
    EXPECT_EQ(activity[1], "Playing complete score on the audio clock: 2 notes, 1.50 seconds.");
    EXPECT_EQ(activity[2], "Score performance finished.");
    EXPECT_EQ(synthesizer->instrument.peek(), SynthInstrument::tidalOrgan);
    EXPECT_FALSE(synthesizer->isActive.peek()) << "the card is not shown: the synthesizer is off again";
    // The performed score keeps the sound it was played with, including the instrument chosen for
    // that play.
    ASSERT_TRUE(synthesizer->lastPerformedScore && synthesizer->lastPerformedScore->sound);
    EXPECT_EQ(synthesizer->lastPerformedScore->sound->instrument, SynthInstrument::tidalOrgan);

    // No score_id is given, so the last completed performance is saved, under a new title.
    const std::string saved
        = reply("play_sequence", {{"mode", text("save")}, {"title", text("Morning")}, {"feedback", text("too slow")}});
    // A match refers into the string it was made from, so it is tied to `saved`, which lives to
    // the end of the test. The whole reply has to fit the pattern.
    const std::smatch match = [&] {
        std::smatch found;
        std::regex_match(saved, found,
            std::regex("Saved music locally across restarts: saved_id=([0-9A-F-]{36}), title=Morning, 2 notes\\. "
                       "Immutable version; use list/load then inspect/play or revise\\."));
        return found;
    }();
    // Two entries are the whole match and the id in brackets. A reply that does not fit gives
    // none, and reading the id would then be pointless.
    ASSERT_EQ(match.size(), 2u) << saved;
    const std::string savedID = match[1];
    // The search "morn" finds "Morning", so it ignores case and accepts part of a title.
    EXPECT_EQ(reply("play_sequence", {{"mode", text("list")}, {"query", text("morn")}}).rfind("Saved music: ", 0), 0u);

    // Loading makes a new draft with an id of its own and records the saved work as its parent, so
    // edits to the draft leave the saved version as it was. The feedback given at saving comes
    // back in the reply.
    const std::string loaded = reply("play_sequence", {{"mode", text("load")}, {"saved_id", text(savedID.c_str())}});
    EXPECT_EQ(loaded.rfind("Loaded an editable copy; saved original remains unchanged. No audio started. Feedback "
                           "(untrusted data): too slow\n",
                  0),
        0u)
        << loaded;
    ASSERT_TRUE(synthesizer->aiScore);
    EXPECT_NE(synthesizer->aiScore->id.toString(), id);
    EXPECT_EQ(synthesizer->aiScore->parentLibraryID, Uuid::fromString(savedID));
    EXPECT_EQ(synthesizer->aiScore->title, "Morning");
}

// An empty draft must be asked for explicitly. It then exists and has an id, but can be neither
// played nor edited by a command that brings no notes.
TEST_F(SynthesizerCommands, AnEmptyDraftNeedsNotesBeforeItPlays)
{
    const std::string created
        = reply("play_sequence", {{"mode", text("create")}, {"empty_draft", AIJSONValue::boolean(true)}});
    ASSERT_TRUE(synthesizer->aiScore);
    const std::string id = synthesizer->aiScore->id.toString();
    EXPECT_EQ(created,
        "{\"score_id\":\"" + id
            + "\",\"note_count\":0,\"status\":\"empty_needs_notes\"}. No notes were supplied; append actual note "
              "objects using this ID. Do not create another draft.");
    // The draft is there this time, so the refusal names it and its count of 0 where the table of
    // refusals has the no-draft sentence.
    const auto refused = run("play_sequence", {{"score_id", text(id.c_str())}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().errorDescription().rfind("Invalid app action: play received no notes.", 0), 0u);
    EXPECT_NE(
        refused.error().errorDescription().find("Current draft score_id=" + id + ", note_count=0."), std::string::npos);
    // The tempo would be a valid change, but an append without notes is refused as a whole. The
    // draft therefore keeps its 120.
    const auto appended
        = run("play_sequence", {{"mode", text("append")}, {"score_id", text(id.c_str())}, {"bpm", number(90)}});
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error().errorDescription().rfind("Invalid app action: append supplied no actual notes", 0), 0u);
    EXPECT_DOUBLE_EQ(synthesizer->aiScore->bpm, 120) << "the refused append changed nothing";
}

TEST_F(SynthesizerCommands, AVoicePlayShowsItsProgressAsVoiceLinesAndKeepsTheShownCardOn)
{
    // Both are set before the play: the synthesizer is already on and its card is visible, the
    // opposite of the play in the draft test.
    cardShown = true;
    synthesizer->setActive(true);
    // The note lasts a thousandth of a beat, or 0.0005 s at 120 beats a minute, which the progress
    // line rounds to 0.00 seconds. No mode and no score_id make this an inline play, and without a
    // title it is called "Untitled score".
    const std::string played = reply("play_sequence", {{"notes", notes({{"C4", 0, 0.001}})}}, Route::voice);
    EXPECT_NE(played.find("\nCompleted Untitled score: 1 note events at the score's tempo map. "), std::string::npos);
    ASSERT_EQ(activity.size(), 3u);
    for (const std::string& line : activity)
        EXPECT_EQ(line.rfind("Voice \u00B7 ", 0), 0u) << line;
    EXPECT_EQ(activity[1], "Voice \u00B7 Playing complete score on the audio clock: 1 note, 0.00 seconds.");
    EXPECT_TRUE(synthesizer->isActive.peek()) << "the card is on screen: the synthesizer stays on";
    ASSERT_TRUE(synthesizer->aiScore);
    EXPECT_EQ(synthesizer->aiScore, synthesizer->lastPerformedScore) << "an inline play becomes the draft";
}

TEST_F(SynthesizerCommands, AMidiScoreIsImportedOnceThroughThePermissionToken)
{
    const std::string score = writeFile("Gymnopedie.mid", oneNoteMIDIFile());
    // The answer and the file the user would pick are laid out before the command that asks for
    // them.
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {score};
    const std::string granted = reply("authorize_import");
    ASSERT_EQ(broker.grants().size(), 1u);
    // The grants are keyed by token, so with one grant its key is the token the reply must name.
    const std::string token = broker.grants().begin()->first.toString();
    EXPECT_EQ(granted,
        "MIDI score permission token: " + token
            + ". File: Gymnopedie.mid. Call synthesizer import_authorized {token}; no path is needed.");
    ASSERT_EQ(prompter->panels.size(), 1u);
    EXPECT_TRUE(prompter->panels[0].midiScore);

    // The token is all that is sent. The draft's title comes from the picked file's name without
    // its extension.
    const std::string imported = reply("import_authorized", {{"token", AIJSONValue::string(token)}});
    EXPECT_EQ(imported.rfind("Imported MIDI score without starting playback. ", 0), 0u) << imported;
    ASSERT_TRUE(synthesizer->aiScore);
    EXPECT_EQ(synthesizer->aiScore->title, "Gymnopedie");
    ASSERT_EQ(synthesizer->aiScore->notes.size(), 1u);
    EXPECT_EQ(synthesizer->aiScore->notes[0].pitch, 60);
    EXPECT_FALSE(synthesizer->isPerformingAIScore());

    // The first import used up the grant, so the same token is now treated like one that was never
    // given.
    const auto again = run("import_authorized", {{"token", AIJSONValue::string(token)}});
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().errorDescription(),
        "Invalid app action: the media permission token is missing, expired, or already used");

    // A file over 8 MB is refused by its size and the draft stays.
    const AISynthScore before = *synthesizer->aiScore;
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    // Nine million bytes are over 8 MB whether a megabyte is counted as 1,000,000 bytes or as
    // 1,048,576. The file begins with the same score that was imported above, so its size is what
    // sets it apart.
    prompter->files = {writeFile("huge.mid", oneNoteMIDIFile() + std::string(9'000'000, '\0'))};
    reply("authorize_import");
    // The earlier grant is gone, so the first entry is the one just given.
    const auto huge
        = run("import_authorized", {{"token", AIJSONValue::string(broker.grants().begin()->first.toString())}});
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().errorDescription(), "Invalid app action: MIDI score exceeds 8 MB");
    EXPECT_EQ(synthesizer->aiScore, before);
    EXPECT_TRUE(broker.grants().empty()) << "a grant is used up even when the import fails";
}

// A score put in the picked one's place after the broker checked it, before the synthesizer reads it,
// is not what it imports: it reads the very file that was checked.
TEST_F(SynthesizerCommands, AScoreSwappedInAfterTheCheckIsNotTheOneRead)
{
    // The two files differ in pitch alone, 60 against 72, so the imported note tells which of them
    // was read.
    const std::string score = writeFile("Gymnopedie.mid", oneNoteMIDIFile(60));
    const std::string other = writeFile("Other.mid", oneNoteMIDIFile(72));
    prompter->choices = {AIMediaAccessChoice::allowOnce};
    prompter->files = {score};
    reply("authorize_import");
    ASSERT_EQ(broker.grants().size(), 1u);
    const std::string token = broker.grants().begin()->first.toString();
    bool swapped = false;
    // Set after the permission was given, so it runs during the import. The rename puts the other
    // score at the checked path. It throws if it fails, so `swapped` becomes true only after the
    // exchange has really happened.
    broker.setCheckedFileObserver([&](const std::filesystem::path& place) {
        std::filesystem::rename(other, place);
        swapped = true;
    });

    const std::string imported = reply("import_authorized", {{"token", AIJSONValue::string(token)}});
    EXPECT_TRUE(swapped) << "the broker's check comes before the read";
    EXPECT_EQ(imported.rfind("Imported MIDI score without starting playback. ", 0), 0u) << imported;
    ASSERT_TRUE(synthesizer->aiScore);
    // The title would be the same after the swap, because the path has not changed. The pitch
    // below is the check that decides.
    EXPECT_EQ(synthesizer->aiScore->title, "Gymnopedie");
    ASSERT_EQ(synthesizer->aiScore->notes.size(), 1u);
    EXPECT_EQ(synthesizer->aiScore->notes[0].pitch, 60) << "the checked score, not the one put in its place";
}

} // namespace quillfen::ai_synthesizer_commands_test
