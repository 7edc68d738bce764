// The voice conversation's tool calls in the chat window: where each action goes, the "Voice · "
// lines and records it leaves, failures handed back as descriptions, and the timeline sheet check.

#include "Quillfen/AIChatWindow/AIChatVoiceTools.h"

#include "Quillfen/AIControl/AIAppControlRouter.h"
#include "Quillfen/AppModel/AppModelAIControl.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "Quillfen/Synth/AISynthesizerControl.h"
#include "Quillfen/Synth/SynthesizerService.h"

#include "AIChatModuleTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace quillfen::voicetooltesting {

using quillfen::aichatmoduletesting::ChatModuleFixture;
using quillfen::testing::waitForTask;
using Kind = AIAgentDiagnosticEventKind;

// Either name may be std::nullopt, which leaves that field unset so the label fallback can be
// tested. The arguments start as an empty object, and a test whose command takes arguments
// replaces them afterwards.
AIWorkspaceToolCall controlCall(std::optional<std::string> module, std::optional<std::string> command)
{
    AIWorkspaceToolCall call;
    call.action = AIWorkspaceToolCall::Action::controlApp;
    call.module = std::move(module);
    call.command = std::move(command);
    call.arguments = AIJSONValue::Object{};
    return call;
}

// Sets the action alone; the test fills in whichever field that action reads, such as scope, path
// or content.
AIWorkspaceToolCall callOf(AIWorkspaceToolCall::Action action)
{
    AIWorkspaceToolCall call;
    call.action = action;
    return call;
}

TEST(VoiceToolActionLabel, NamesCommandAndModule)
{
    // The command is split at underscores and each word gets one capital, so "start_RECORDING"
    // reads "Start Recording", while the module is only trimmed and keeps its own case. Edge
    // underscores and spaces leave no empty words: " _stop_ " gives "Stop". With both names absent
    // the label falls back to "Action in Zentrova".
    const std::vector<std::tuple<std::optional<std::string>, std::optional<std::string>, std::string>> cases{
        {"visualizer", "set_volume", "Set Volume in visualizer"},
        {"notepad", "append", "Append in notepad"},
        {std::nullopt, std::nullopt, "Action in Zentrova"},
        {" audioRecorder\n", "start_RECORDING", "Start Recording in audioRecorder"},
        {"clock", " _stop_ ", "Stop in clock"},
    };
    for (const auto& [module, command, label] : cases) {
        EXPECT_EQ(voiceToolActionLabel(controlCall(module, command)), label);
    }
}

class VoiceToolsTest : public ChatModuleFixture {
protected:
    void SetUp() override
    {
        ChatModuleFixture::SetUp();
        // The turn id is read after the user's transcript is appended, because toolRecords()
        // expects the voice records to carry that same id.
        chat().appendVoiceTranscript(AIChatMessage::Role::user, "take a note");
        turnID = chat().activeVoiceTurnID();
        // A notepad that reports progress and appends, and fails on any other command.
        model->aiControl().registry().registerModuleCommands(
            DesktopModule::notepad, [this](const AIModuleCommand& command) -> QCoro::Task<AIModuleCommandResult> {
                if (command.commandKey != "append") {
                    co_return Failure(AIAppControlError::invalid("unknown notepad command"));
                }
                // The status callback is optional, so it is tested before use. Its text ends up in
                // progressTexts and, when a session is live, in a "Voice · " line as well.
                if (command.context.reportStatus) {
                    command.context.reportStatus("Saving the note…");
                }
                // Copied at call time, so a test can change noteResult between two calls and get
                // the new text.
                co_return std::string(noteResult);
            });
    }

    // Blocks until the call's task has finished, so lines, records and progress texts can be
    // checked as soon as it returns. The router and session are handed over as functions;
    // withSession = false makes the second one return null, as if the session had been released.
    Result<std::string, std::string> perform(AIWorkspaceToolCall call, bool withSession = true)
    {
        AIChatSessionModel* live = withSession ? &chat() : nullptr;
        AIAppControlRouter* router = &model->aiControl().router();
        return waitForTask(performVoiceTool(
            std::move(call), [this](const std::string& text) { progressTexts.push_back(text); },
            [router] { return router; }, [live] { return live; }));
    }

    // Keeps the messages that begin with "Activity · " and strips that prefix: "Activity · Voice ·
    // Append in notepad…" is returned as "Voice · Append in notepad…". Other messages, such as the
    // transcript, are skipped.
    std::vector<std::string> activityLines() const
    {
        std::vector<std::string> lines;
        for (const auto& message : session_messages()) {
            if (message.text.rfind("Activity · ", 0) == 0) {
                lines.push_back(message.text.substr(std::string("Activity · ").size()));
            }
        }
        return lines;
    }
    // Returns a reference to the session's own list, not a copy, so iterators into it must not be
    // kept across another perform(), which may append messages.
    const std::vector<AIChatMessage>& session_messages() const
    {
        return const_cast<VoiceToolsTest*>(this)->chat().messages.peek();
    }
    // Pairs each tool event with its action for a call, or its detail for a result or error; an
    // absent value becomes "". If the store cannot be read the list is empty, so the callers' size
    // checks fail instead. The source and turn id are checked here for every test that asks for
    // records.
    std::vector<std::pair<Kind, std::string>> toolRecords()
    {
        auto stored = chat().diagnosticStore().eventsForConversation(chat().activeConversationID.peek());
        std::vector<std::pair<Kind, std::string>> records;
        for (const auto& event : stored.ok() ? stored.value() : std::vector<AIAgentDiagnosticEvent>{}) {
            if (event.kind == Kind::toolCall || event.kind == Kind::toolResult || event.kind == Kind::toolError) {
                EXPECT_EQ(event.source, "voice");
                EXPECT_EQ(event.turnID, turnID);
                records.emplace_back(
                    event.kind, event.kind == Kind::toolCall ? event.action.value_or("") : event.detail.value_or(""));
            }
        }
        return records;
    }

    std::optional<QUuid> turnID;
    std::string noteResult = "Appended to the note.";
    std::vector<std::string> progressTexts;
};

TEST_F(VoiceToolsTest, ControlCallIsMirroredAsVoiceLinesAndRecorded)
{
    auto result = perform(controlCall("notepad", "append"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value(), "Appended to the note.");
    EXPECT_EQ(activityLines(),
        (std::vector<std::string>{
            "Voice · Append in notepad…", "Voice · Saving the note…", "Voice · Completed: Append in notepad."}));
    // Only the handler's own status reaches the progress callback; the opening and completed lines
    // are written to the chat alone.
    EXPECT_EQ(progressTexts, std::vector<std::string>{"Saving the note…"});
    // The call is recorded under the general action "control_app", not the notepad command, and
    // the result record holds the same text the caller received.
    EXPECT_EQ(toolRecords(),
        (std::vector<std::pair<Kind, std::string>>{
            {Kind::toolCall, "control_app"}, {Kind::toolResult, result.value()}}));
}

TEST_F(VoiceToolsTest, ATimedNoteFromTheVoiceSessionEndsByItself)
{
    registerSynthesizerAIControl(model->aiControl().registry(), model->synthesizer(), [] { return false; });
    // The note's end is driven by moving this clock by hand, so the cast must succeed before the
    // test goes on.
    auto* clock = dynamic_cast<ManualClock*>(model->synthesizer().clock().get());
    ASSERT_NE(clock, nullptr);
    model->synthesizer().setActive(true);
    auto call = controlCall("synthesizer", "play_note");
    call.arguments = AIJSONValue::Object{{"note", AIJSONValue::string("A4")}, {"duration", AIJSONValue::number(2)}};
    auto result = perform(call);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value().rfind("Synthesizer: ", 0), 0u) << result.value();
    // A4 is MIDI note 69, and it must still be held after the call has returned.
    EXPECT_EQ(model->synthesizer().pressedPreviewNotes(), std::set<int>{69});
    EXPECT_EQ(activityLines().back(), "Voice · Completed: Play Note in synthesizer.");

    // The duration of 2 is in seconds: at 1999 ms the note still sounds, and one more millisecond
    // reaches 2000 and releases it. settle() follows each step so that pending work runs before
    // the check.
    clock->advance(std::chrono::milliseconds(1999));
    settle();
    EXPECT_EQ(model->synthesizer().pressedPreviewNotes(), std::set<int>{69});
    clock->advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_TRUE(model->synthesizer().pressedPreviewNotes().empty());
    model->synthesizer().setActive(false);
}

TEST_F(VoiceToolsTest, ReadAppDataIsRecordedWithoutLines)
{
    auto call = callOf(AIWorkspaceToolCall::Action::readAppData);
    call.scope = "clocks";
    auto result = perform(call);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(activityLines().empty());
    // One record for the call and one for its result, even though the chat shows no line.
    const auto records = toolRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], std::make_pair(Kind::toolResult, result.value()));
}

TEST_F(VoiceToolsTest, FailuresComeBackAsDescriptions)
{
    auto failed = perform(controlCall("notepad", "erase_all"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Invalid app action: unknown notepad command");
    EXPECT_EQ(activityLines(),
        (std::vector<std::string>{
            "Voice · Erase All in notepad…", "Voice · Could not complete Erase All in notepad: " + failed.error()}));

    // A file action is no control call: only its tool_error record shows it.
    auto write = callOf(AIWorkspaceToolCall::Action::writeFile);
    write.path = "a.md";
    auto refused = perform(write);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("unsupported tool route"), std::string::npos);
    // Still the two lines of the failed notepad command; the refused write added none.
    EXPECT_EQ(activityLines().size(), 2u);
    const auto records = toolRecords();
    // Two records for the failed command and two for the refused write, so index 3 is the last
    // error.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3], std::make_pair(Kind::toolError, refused.error()));

    // Without the application nothing is recorded or written.
    auto gone = waitForTask(performVoiceTool(
        controlCall("notepad", "append"), {}, [] { return static_cast<AIAppControlRouter*>(nullptr); },
        [this] { return &chat(); }));
    // The session is live here, so the null router alone causes this failure.
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "Zentrova is no longer available.");
    EXPECT_EQ(toolRecords().size(), 4u);
    EXPECT_EQ(activityLines().size(), 2u);
}

TEST_F(VoiceToolsTest, MemoryActionsGoToTheSessionWhileItExists)
{
    auto append = callOf(AIWorkspaceToolCall::Action::appendUserMemory);
    append.content = "Prefers tea.";
    auto saved = perform(append);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved.value(), "Saved one entry to User Memory.md.");
    // Listing through a second call shows that the entry was really stored, not just reported as
    // saved.
    auto listed = perform(callOf(AIWorkspaceToolCall::Action::listUserMemories));
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_NE(listed.value().find("Prefers tea."), std::string::npos);
    EXPECT_TRUE(activityLines().empty());

    // Once the session is released memory calls fail; control keeps working, without lines.
    auto orphaned = perform(callOf(AIWorkspaceToolCall::Action::searchUserMemories), false);
    ASSERT_FALSE(orphaned);
    EXPECT_EQ(orphaned.error(), "The Zentrova AI session is no longer available.");
    // Control needs only the router, so with a null session it still succeeds and its status still
    // reaches the progress callback.
    auto control = perform(controlCall("notepad", "append"), false);
    ASSERT_TRUE(control) << control.error();
    EXPECT_EQ(progressTexts, std::vector<std::string>{"Saving the note…"});
    EXPECT_TRUE(activityLines().empty());
}

TEST_F(VoiceToolsTest, TimelineSheetIsShownBeforeTheCompletedLine)
{
    const std::filesystem::path sheet = chat().workspaceRootURL() / "Inspections" / "sheet.png";
    // QImage::save does not create folders, so the folder is made first.
    std::filesystem::create_directories(sheet.parent_path());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(sheet.string())));
    // The second line of the result names the picture by its path relative to the workspace root,
    // which is why the sheet was written below workspaceRootURL().
    noteResult = "Sheet saved.\nHALVANE_VISUAL_ATTACHMENT:Inspections/sheet.png";

    auto result = perform(controlCall("notepad", "append"));
    ASSERT_TRUE(result) << result.error();
    // The voice model gets the result without the attachment line.
    EXPECT_EQ(result.value(),
        "Sheet saved. The contact sheet is visible in chat. AI visual analysis is unavailable with the current "
        "connection.");
    const auto& messages = session_messages();
    const auto sheetMessage = std::find_if(messages.begin(), messages.end(),
        [](const AIChatMessage& m) { return m.text == "Voice video timeline inspection"; });
    ASSERT_NE(sheetMessage, messages.end());
    ASSERT_TRUE(sheetMessage->attachments.has_value());
    EXPECT_EQ(sheetMessage->attachments->size(), 1u);
    // Order matters here: the asking line comes directly before the sheet's message, and the
    // completed line is last.
    EXPECT_EQ(messages.back().text, "Activity · Voice · Completed: Append in notepad.");
    EXPECT_EQ(std::prev(sheetMessage)->text, "Activity · Voice · Asking AI to inspect the derived timeline sheet…");

    // A sheet that cannot be loaded is said in the result, not thrown.
    noteResult = "Sheet saved.\nHALVANE_VISUAL_ATTACHMENT:Inspections/missing.png";
    auto missing = perform(controlCall("notepad", "append"));
    ASSERT_TRUE(missing) << missing.error();
    // Only the beginning is compared, as the reason after the colon is left open.
    EXPECT_EQ(missing.value().rfind("Sheet saved. Visual verification failed: ", 0), 0u) << missing.value();
}

} // namespace quillfen::voicetooltesting
