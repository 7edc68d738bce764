// The chat session model: its conversations on disk across restarts, selecting, deleting and
// resetting them, activity lines, the record cache and the failure channel.
#include "Quillfen/AIChat/AIChatSessionModel.h"

#include "AIChatSessionTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace quillfen;

namespace chat_session_model_test {

using quillfen::testing::message;
using quillfen::testing::SessionFixture;
using Role = AIChatMessage::Role;

using AIChatSessionModelTest = SessionFixture;

TEST_F(AIChatSessionModelTest, StartsLoadingAndOpensOneNewConversationInAnEmptyWorkspace)
{
    // Everything up to settle() checks the time between construction and the end of the load. The
    // model already has an active ID and provider names then, but its message list is empty and
    // isLoadingHistory is still true.
    auto session = makeSession();
    EXPECT_TRUE(session->isLoadingHistory.peek());
    EXPECT_FALSE(session->isSending.peek());
    EXPECT_TRUE(session->messages.peek().empty());
    EXPECT_EQ(session->activeVoiceProvider(), "xAI");
    EXPECT_EQ(session->activeVoiceModel(), "grok-voice-latest");
    EXPECT_FALSE(session->activeConversationID.peek().isNull());
    // Nothing is written before the event loop runs.
    EXPECT_FALSE(std::filesystem::exists(root.path() + "/Conversations"));
    // A save during the load is refused.
    EXPECT_FALSE(session->persistActiveConversation().ok());

    settle();
    EXPECT_FALSE(session->isLoadingHistory.peek());
    // ASSERT rather than EXPECT, because front() on an empty vector on the next line would be
    // undefined behaviour. The same pattern guards the other front() and index reads in these
    // tests.
    ASSERT_EQ(session->conversationHistory.peek().size(), 1u);
    const AIConversationSummary& only = session->conversationHistory.peek().front();
    EXPECT_EQ(only.title, "New Conversation");
    // The one new conversation must carry the same ID everywhere: as the active ID, in the history
    // list, in the record cache and in the name of its file.
    EXPECT_EQ(only.id, session->activeConversationID.peek());
    ASSERT_EQ(session->conversationCache().size(), 1u);
    EXPECT_EQ(session->conversationCache().front().id, only.id);
    EXPECT_TRUE(std::filesystem::exists(AIConversationStore(root.path()).fileURL(only.id)));
    EXPECT_EQ(session->errorMessage.peek(), std::nullopt);
}

TEST_F(AIChatSessionModelTest, ConversationsPersistAcrossARestart)
{
    QUuid first;
    QUuid second;
    {
        // The inner block ends the first session before the second is made. Only root and the
        // clock carry over, so what the second session knows about these conversations comes from
        // disk.
        auto session = makeSession();
        settle();
        first = session->activeConversationID.peek();
        session->messages
            = std::vector<AIChatMessage>{message(Role::user, "Plan the trip"), message(Role::assistant, "Where to?")};
        session->compactedSummary = std::string("Earlier: packing list.");
        ASSERT_TRUE(session->persistActiveConversation().ok());
        // The clock moves only by hand. These two steps give the saves different times, so the
        // second conversation's save is five seconds later than the last one of the first. Without
        // them the times would tie and "newest first" would decide nothing.
        clock->advance(std::chrono::seconds(5));
        session->saveAndStartNewConversation();
        second = session->activeConversationID.peek();
        session->messages = std::vector<AIChatMessage>{message(Role::user, "Second chat")};
        clock->advance(std::chrono::seconds(5));
        ASSERT_TRUE(session->persistActiveConversation().ok());
    }
    clock->advance(std::chrono::seconds(60));
    auto session = makeSession();
    settle();
    // The most recently saved conversation opens; both are listed, newest first.
    EXPECT_EQ(session->activeConversationID.peek(), second);
    ASSERT_EQ(session->messages.peek().size(), 1u);
    EXPECT_EQ(session->messages.peek().front().text, "Second chat");
    ASSERT_EQ(session->conversationHistory.peek().size(), 2u);
    EXPECT_EQ(session->conversationHistory.peek()[0].title, "Second chat");
    EXPECT_EQ(session->conversationHistory.peek()[1].title, "Plan the trip");

    // The older one is read from its file when selected.
    session->selectConversation(first);
    EXPECT_EQ(session->activeConversationID.peek(), first);
    ASSERT_EQ(session->messages.peek().size(), 2u);
    EXPECT_EQ(session->messages.peek()[1].text, "Where to?");
    EXPECT_EQ(session->compactedSummary.peek(), "Earlier: packing list.");
    // The conversation that was left was saved first and moved to the front.
    EXPECT_EQ(session->conversationHistory.peek()[0].id, second);
    // History and cache are ordered by different events. Leaving the second conversation saved it,
    // which puts it first in the history, while opening the first one puts that record at the
    // front of the cache.
    EXPECT_EQ(session->conversationCache().front().id, first);
}

TEST_F(AIChatSessionModelTest, AnUnreadableNewestConversationIsSetAsideAndTheStartSaysWhere)
{
    // The test writes through a store of its own before any session exists, so the session finds
    // these conversations on disk as if from an earlier run. The times 1000 and 2000 make "Newer"
    // the one to be opened first.
    AIConversationStore store(root.path());
    AIConversationRecord older;
    older.title = "Older";
    older.createdAt = older.updatedAt = Date::fromReference(1000);
    older.messages = {message(Role::user, "kept")};
    ASSERT_TRUE(store.save(older).ok());
    AIConversationRecord newer;
    newer.title = "Newer";
    newer.createdAt = newer.updatedAt = Date::fromReference(2000);
    ASSERT_TRUE(store.save(newer).ok());
    ASSERT_EQ(store.listConversations().value().size(), 2u); // the index now lists both
    // The file is damaged only after the listing, so the index still names this conversation as
    // the newest. The session therefore has to cope with an entry that looks good in the list but
    // fails when its file is read, and fall back to the older one.
    quillfen::testing::writeFile(store.fileURL(newer.id).string(), "{ not json");

    auto session = makeSession();
    settle();
    EXPECT_EQ(session->activeConversationID.peek(), older.id);
    EXPECT_EQ(session->messages.peek(), older.messages);
    const std::string unreadable = store.conversationsFolder().string() + "/Unreadable";
    EXPECT_EQ(session->errorMessage.peek(),
        "A saved conversation could not be read. It was set aside, as it was, in “" + unreadable + "”.");
    // The contents are compared, not the file names. That proves exactly one file was set aside
    // with its bytes unchanged, and leaves the naming inside the folder open.
    std::vector<std::string> kept;
    for (const auto& item : std::filesystem::directory_iterator(unreadable)) {
        kept.push_back(quillfen::testing::readFile(item.path()));
    }
    EXPECT_EQ(kept, std::vector<std::string>{"{ not json"});
    // The plural wording is checked directly with two paths. Both lie in the same folder, so the
    // message gives the count 2 and names that folder once instead of listing the files.
    EXPECT_EQ(AIChatSessionModel::unreadableConversationsMessage({unreadable + "/a.json", unreadable + "/b.json"}),
        "2 saved conversations could not be read. They were set aside, as they were, in “" + unreadable + "”.");
}

// An "Unreadable" folder that is not the program's own (a link out of the profile, a file): the damaged
// conversation stays where it was, nothing reaches the linked folder, and the chat says why.
TEST_F(AIChatSessionModelTest, AnUnreadableConversationThatCannotBeSetAsideStaysAndTheChatSaysWhy)
{
    // Target of the symbolic link in the first case. It is declared outside the loop and must
    // still be empty after each case.
    const quillfen::testing::TemporaryDirectory outside;
    // Each case has a label for failure output, a function that puts the obstacle at the given
    // path, and the one part of the error text that differs between the cases.
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string why;
    } cases[] = {
        {"a link out of the profile",
            [&](const std::string& path) { std::filesystem::create_symlink(outside.path(), path); },
            "is a link, not a folder of the program's own."},
        {"a regular file", [](const std::string& path) { quillfen::testing::writeFile(path, "x"); },
            "is not a folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the conversation and the obstacle of the previous case, so that the second case
        // can create a file at the path where the link was. remove_all deletes a symbolic link
        // itself and does not follow it into the outside folder.
        std::filesystem::remove_all(root.path());
        AIConversationStore store(root.path());
        AIConversationRecord damaged;
        damaged.title = "Damaged";
        ASSERT_TRUE(store.save(damaged).ok());
        const std::string file = store.fileURL(damaged.id).string();
        quillfen::testing::writeFile(file, "{ not json");
        const std::string unreadable = store.conversationsFolder().string() + "/Unreadable";
        // This must come after the save: the conversations folder has to exist before a link or
        // file can be made inside it, and the session must not yet have started its load.
        c.make(unreadable);

        auto session = makeSession();
        settle();
        EXPECT_EQ(session->errorMessage.peek(),
            "A saved conversation could not be read, and it could not be set aside: “" + unreadable + "” " + c.why
                + " It was left as it was in “" + store.conversationsFolder().string() + "”.");
        EXPECT_EQ(quillfen::testing::readFile(file), "{ not json");
        EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << "nothing left the profile";
    }
}

TEST_F(AIChatSessionModelTest, AFailedInitialLoadLeavesAnEmptyUsableSession)
{
    // A regular file at the path of the conversations folder makes the initial load fail.
    quillfen::testing::writeFile(root.path() + "/Conversations", "not a folder");
    auto session = makeSession();
    // The ID is read before the load runs. After the failure it must be the same one, so anything
    // bound to the conversation at construction still refers to it.
    const QUuid constructed = session->activeConversationID.peek();
    settle();
    EXPECT_FALSE(session->isLoadingHistory.peek());
    EXPECT_TRUE(session->errorMessage.peek().has_value());
    EXPECT_TRUE(session->conversationHistory.peek().empty());
    EXPECT_EQ(session->activeConversationID.peek(), constructed);

    // With the obstacle gone, the same session can save without a restart. The failed load ended
    // the loading state, during which saves are refused, and the conversation is stored under the
    // ID it was constructed with.
    std::filesystem::remove(root.path() + "/Conversations");
    session->messages = std::vector<AIChatMessage>{message(Role::user, "Hello again")};
    ASSERT_TRUE(session->persistActiveConversation().ok());
    ASSERT_EQ(session->conversationHistory.peek().size(), 1u);
    EXPECT_EQ(session->conversationHistory.peek().front().id, constructed);
}

TEST_F(AIChatSessionModelTest, TheFirstUserMessageGivesTheTitle)
{
    const std::string sixty(60, 'x');
    // Pairs of message text and expected title. Outer whitespace is trimmed, a line break becomes
    // one space even when it is \r\n, and the title is cut at 48 characters. The last case shows
    // that characters are counted, not bytes: "été " is 4 characters in 6 bytes, and 44 more make
    // 48 characters in 50 bytes.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  Plan\nthe trip  ", "Plan the trip"},
        {"  \n \n  ", "New Conversation"},
        {sixty, std::string(48, 'x')},
        {"one\r\ntwo", "one two"},
        {"\xC3\xA9t\xC3\xA9 " + std::string(50, 'e'), "\xC3\xA9t\xC3\xA9 " + std::string(44, 'e')},
    };
    auto session = makeSession();
    settle();
    for (const auto& [text, title] : cases) {
        SCOPED_TRACE(text);
        // A title stays once it is set, so each case needs a fresh conversation. Otherwise the
        // second case would still see the title of the first.
        session->startNewConversation();
        // The user text under test sits between an assistant line and a second user message.
        // Neither may supply the title: for the blank text the result is "New Conversation", not
        // "later".
        session->messages = std::vector<AIChatMessage>{
            message(Role::assistant, "Activity · ignored"), message(Role::user, text), message(Role::user, "later")};
        ASSERT_TRUE(session->persistActiveConversation().ok());
        EXPECT_EQ(session->conversationHistory.peek().front().title, title);
    }
    // Once titled, later saves keep the title.
    session->messages.mutate([](auto& messages) { messages[1].text = "Something else"; });
    ASSERT_TRUE(session->persistActiveConversation().ok());
    EXPECT_EQ(session->conversationHistory.peek().front().title, std::string(44, 'e').insert(0, "\xC3\xA9t\xC3\xA9 "));
}

TEST_F(AIChatSessionModelTest, SavingTwiceKeepsOneSummaryAtTheFront)
{
    auto session = makeSession();
    settle();
    const QUuid first = session->activeConversationID.peek();
    session->saveAndStartNewConversation();
    // Selecting the first conversation saves the second, which leaves the history as second,
    // first. The two saves that follow must move the existing summary to the front, giving first,
    // second, and not add a third or fourth entry.
    session->selectConversation(first);
    ASSERT_EQ(session->activeConversationID.peek(), first);
    ASSERT_TRUE(session->persistActiveConversation().ok());
    ASSERT_TRUE(session->persistActiveConversation().ok());
    const auto& history = session->conversationHistory.peek();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].id, first);
    EXPECT_NE(history[1].id, first);
}

TEST_F(AIChatSessionModelTest, SelectingIgnoresTheActiveAnUnknownAndABusyConversation)
{
    auto session = makeSession();
    settle();
    const QUuid first = session->activeConversationID.peek();
    session->saveAndStartNewConversation();
    const QUuid second = session->activeConversationID.peek();
    // A copy on purpose, unlike the reference in the previous test. A reference would follow the
    // model's list, and the comparison below would compare that list with itself.
    const auto history = session->conversationHistory.peek();
    // A marker that shows whether a selection was acted on. The three ignored ones must leave it
    // in place, while the successful one at the end clears it.
    session->errorMessage = std::string("shown");

    session->selectConversation(second);
    session->selectConversation(QUuid::createUuid());
    session->isSending = true;
    session->selectConversation(first);
    EXPECT_EQ(session->activeConversationID.peek(), second);
    EXPECT_EQ(session->conversationHistory.peek(), history);
    EXPECT_EQ(session->errorMessage.peek(), std::optional<std::string>("shown"));

    session->isSending = false;
    session->selectConversation(first);
    EXPECT_EQ(session->activeConversationID.peek(), first);
    EXPECT_EQ(session->errorMessage.peek(), std::nullopt);
}

TEST_F(AIChatSessionModelTest, ASelectionWhoseSaveFailsKeepsTheConversation)
{
    auto session = makeSession();
    settle();
    const QUuid first = session->activeConversationID.peek();
    session->saveAndStartNewConversation();
    const QUuid second = session->activeConversationID.peek();
    // The conversations folder becomes a file: nothing can be written any more.
    std::filesystem::remove_all(root.path() + "/Conversations");
    quillfen::testing::writeFile(root.path() + "/Conversations", "blocked");

    session->selectConversation(first); // cached, so only the save fails
    // The active conversation is saved before the switch. When that save fails, the model stays
    // where it is and reports the error, so messages not yet on disk are not dropped from view.
    EXPECT_EQ(session->activeConversationID.peek(), second);
    EXPECT_TRUE(session->errorMessage.peek().has_value());
}

TEST_F(AIChatSessionModelTest, DeletingTheActiveConversationStartsANewOne)
{
    auto session = makeSession();
    settle();
    session->messages = std::vector<AIChatMessage>{message(Role::user, "Delete me")};
    ASSERT_TRUE(session->persistActiveConversation().ok());
    const QUuid deleted = session->activeConversationID.peek();

    // While a request is being sent, deletion is ignored and the active conversation stays.
    session->isSending = true;
    session->deleteActiveConversation();
    EXPECT_EQ(session->activeConversationID.peek(), deleted);
    session->isSending = false;

    session->deleteActiveConversation();
    EXPECT_NE(session->activeConversationID.peek(), deleted);
    EXPECT_TRUE(session->messages.peek().empty());
    ASSERT_EQ(session->conversationHistory.peek().size(), 1u);
    EXPECT_EQ(session->conversationHistory.peek().front().title, "New Conversation");
    // The record must leave the cache as well as the disk, since selecting a cached conversation
    // does not need its file.
    for (const auto& record : session->conversationCache()) {
        EXPECT_NE(record.id, deleted);
    }
    EXPECT_FALSE(std::filesystem::exists(AIConversationStore(root.path()).fileURL(deleted)));
}

TEST_F(AIChatSessionModelTest, ResettingAllHistoryKeepsTheUserMemoryFile)
{
    auto session = makeSession();
    settle();
    session->messages = std::vector<AIChatMessage>{message(Role::user, "My name is Ann. I like jazz")};
    ASSERT_TRUE(session->persistActiveConversation().ok());
    session->saveAndStartNewConversation();
    // Two kinds of memory are filled here. The reset must empty the session's own memory store,
    // but leave the file behind this user memory store alone.
    AIUserMemoryStore userMemory(root.path());
    ASSERT_TRUE(userMemory.append("Dog is called Rex", std::nullopt, Date::fromReference(0)).ok());
    ASSERT_TRUE(session->memoryStore()->ingest(memoryCandidates("My name is Ann. I like jazz")).ok());
    session->appendActivity("Reading notes", "text", std::nullopt);
    runToEnd([&] { return session->refreshMemoryState(); });
    // These two checks make sure there is something to delete. Without them the checks for
    // emptiness after the reset would also pass if the setup had produced nothing.
    ASSERT_FALSE(session->memoryItems.peek().empty());
    ASSERT_TRUE(std::filesystem::exists(session->diagnosticStore().diagnosticsDirectory()));

    session->deleteAllChatHistory();
    settle();
    ASSERT_EQ(session->conversationHistory.peek().size(), 1u);
    EXPECT_EQ(session->conversationHistory.peek().front().id, session->activeConversationID.peek());
    EXPECT_TRUE(session->messages.peek().empty());
    EXPECT_TRUE(session->memoryItems.peek().empty());
    EXPECT_TRUE(session->memoryStore()->activeMemories(10).value().empty());
    // A separate store reads the folder again, so this count comes from disk and not from the
    // lists the session holds in memory.
    EXPECT_EQ(AIConversationStore(root.path()).listConversations().value().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(session->diagnosticStore().diagnosticsDirectory()));
    EXPECT_TRUE(quillfen::testing::fileExists(userMemory.memoryFileURL().string()));
}

TEST_F(AIChatSessionModelTest, TheCacheKeepsTheFourMostRecentRecords)
{
    auto session = makeSession();
    settle();
    std::vector<AIConversationRecord> records(5);
    for (auto& record : records) {
        session->cacheConversationRecord(record);
    }
    ASSERT_EQ(session->conversationCache().size(), 4u);
    // Caching records 0 to 4 in turn leaves 4, 3, 2, 1 and drops 0, the oldest. Caching record 2
    // again then moves it to the front without pushing another one out, so the size stays 4.
    EXPECT_EQ(session->conversationCache().front().id, records[4].id);
    EXPECT_EQ(session->conversationCache().back().id, records[1].id);
    session->cacheConversationRecord(records[2]);
    ASSERT_EQ(session->conversationCache().size(), 4u);
    EXPECT_EQ(session->conversationCache().front().id, records[2].id);
}

TEST_F(AIChatSessionModelTest, ActivityLinesAreTrimmedLoggedAndSaved)
{
    auto session = makeSession();
    settle();
    const QUuid turn = QUuid::createUuid();
    session->appendActivity(" \n ", "text", turn);
    EXPECT_TRUE(session->messages.peek().empty());
    // Text that is blank after trimming leaves no trace at all: no chat line, no event, and not
    // even a log file.
    EXPECT_FALSE(std::filesystem::exists(session->diagnosticStore().eventLogURL()));

    auto progress = session->activityProgressCallback("text", turn);
    progress("  Opening the synthesizer\n");
    ASSERT_EQ(session->messages.peek().size(), 1u);
    // The chat line has the "Activity · " prefix, with the middle dot written as its two UTF-8
    // bytes. The logged event further down holds only the trimmed text.
    EXPECT_EQ(session->messages.peek().front().text, "Activity \xC2\xB7 Opening the synthesizer");
    EXPECT_EQ(session->messages.peek().front().role, Role::assistant);
    const auto events = session->diagnosticStore().eventsForConversation(session->activeConversationID.peek());
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events.value().size(), 1u);
    EXPECT_EQ(events.value().front().kind, AIAgentDiagnosticEventKind::toolProgress);
    EXPECT_EQ(events.value().front().detail, std::optional<std::string>("Opening the synthesizer"));
    EXPECT_EQ(events.value().front().turnID, std::optional<QUuid>(turn));
    // Reading the conversation through a new store shows that the activity line was saved by the
    // callback itself, as the test never calls persistActiveConversation().
    const auto stored = AIConversationStore(root.path()).load(session->activeConversationID.peek());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().messages, session->messages.peek());

    // A callback that outlives its session does nothing.
    session.reset();
    // There is nothing left to inspect, so the check is that this call returns without touching
    // the destroyed session.
    progress("late");
}

TEST_F(AIChatSessionModelTest, AFailedRecordingStopStillSaysSo)
{
    auto session = makeSession();
    settle();
    std::vector<AIWorkspaceToolCall> calls;
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // Both `failing` and `calls` therefore stay in scope until runToEnd() has finished the task.
    AIAppActionHandler failing = [&calls](const AIWorkspaceToolCall& call, const AIAppActionProgress&,
                                     CancellationToken) -> QCoro::Task<Result<std::string, std::string>> {
        calls.push_back(call);
        co_return Failure(std::string("The recorder is not running."));
    };
    runToEnd([&] { return session->stopAIStartedRecording(failing); });
    // One call only: the failed stop is not tried again, and the activity line below is written
    // all the same.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front().action, AIWorkspaceToolCall::Action::controlApp);
    EXPECT_EQ(calls.front().module, std::optional<std::string>("audioRecorder"));
    EXPECT_EQ(calls.front().command, std::optional<std::string>("stop"));
    ASSERT_EQ(session->messages.peek().size(), 1u);
    EXPECT_EQ(session->messages.peek().front().text,
        "Activity \xC2\xB7 Stopped and saved the AI-started recording after the task ended early.");
    const auto events = session->diagnosticStore().eventsForConversation(session->activeConversationID.peek());
    ASSERT_TRUE(events.ok());
    ASSERT_EQ(events.value().size(), 1u);
    EXPECT_EQ(events.value().front().source, "text");
    // The stop belongs to no particular turn, so its event has no turn ID, unlike the progress
    // event in the previous test.
    EXPECT_EQ(events.value().front().turnID, std::nullopt);
}

TEST_F(AIChatSessionModelTest, ExportAndRevealCommandsShowTheirFiles)
{
    std::vector<std::filesystem::path> revealed;
    bool fileManagerAnswers = true;
    AIChatSessionServices services;
    // The lambda holds references to the locals, so the test can change fileManagerAnswers after
    // the services have moved into the session. Each path is recorded before the answer is given,
    // which lets revealed.back() name the report even when it could not be shown.
    services.revealInFileManager
        = [&](const std::vector<std::filesystem::path>& paths, const std::function<void()>& notShown) {
              revealed.insert(revealed.end(), paths.begin(), paths.end());
              if (!fileManagerAnswers) {
                  notShown();
              }
          };
    auto session = makeSession(true, std::move(services));
    settle();
    session->revealDiagnosticLogs();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed.back(), session->diagnosticStore().diagnosticsDirectory());
    EXPECT_TRUE(std::filesystem::is_directory(revealed.back()));

    session->messages = std::vector<AIChatMessage>{message(Role::user, "Report this")};
    session->exportCurrentDebugReport();
    ASSERT_EQ(revealed.size(), 2u);
    EXPECT_EQ(revealed.back().parent_path(), session->diagnosticStore().reportsDirectory());
    EXPECT_NE(quillfen::testing::readFile(revealed.back().string()).find("Report this"), std::string::npos);

    runToEnd([&] { return session->revealWorkspaceInFinder(); });
    ASSERT_EQ(revealed.size(), 3u);
    EXPECT_EQ(revealed.back(), session->workspaceRootURL());
    EXPECT_TRUE(std::filesystem::is_directory(root.path() + "/Projects"));
    // Three reveals that worked must leave no error behind, so the texts checked below can only
    // come from the failures that follow.
    EXPECT_EQ(session->errorMessage.peek(), std::nullopt);

    // Nothing on the desktop can show the report: the session says where it is.
    fileManagerAnswers = false;
    session->exportCurrentDebugReport();
    ASSERT_EQ(revealed.size(), 4u);
    EXPECT_EQ(session->errorMessage.peek(),
        "The debug report is saved as “" + revealed.back().string() + "”; no file manager could show it.");
    // Failing to show the report does not remove it. This has to be checked before the next
    // reveal, which adds another path and changes what revealed.back() means.
    EXPECT_TRUE(std::filesystem::exists(revealed.back()));
    session->revealDiagnosticLogs();
    EXPECT_EQ(session->errorMessage.peek(),
        "No file manager could open the diagnostics folder “"
            + session->diagnosticStore().diagnosticsDirectory().string() + "”.");
}

TEST_F(AIChatSessionModelTest, ANewErrorTextRecordsOneChatErrorEvent)
{
    std::vector<Date> recorded;
    AIChatSessionServices services;
    services.recordChatErrorEvent = [&](Date date) { recorded.push_back(date); };
    auto session = makeSession(true, std::move(services));
    // Each step gives a new error value and the running total of events. Repeating a text adds
    // nothing and clearing it adds nothing, but the same text after clearing counts as new, so the
    // totals go 1, 1, 1, 2, 3.
    const std::vector<std::pair<std::optional<std::string>, std::size_t>> steps{{"Provider error 500", 1},
        {"Provider error 500", 1}, {std::nullopt, 1}, {"Provider error 500", 2}, {"Another", 3}};
    for (const auto& [value, expected] : steps) {
        session->errorMessage = value;
        // Checked right after the assignment and without settle(), so the event must be recorded
        // during the assignment itself.
        EXPECT_EQ(recorded.size(), expected);
    }
    EXPECT_EQ(recorded.front(), clock->now());
}

TEST_F(AIChatSessionModelTest, SettingTheSameDraftNotifiesNobody)
{
    auto session = makeSession();
    int notified = 0;
    const auto connection = session->draft.observe([&] { ++notified; });
    session->draft = std::string("hello");
    session->draft = std::string("hello");
    // Only the first assignment changes the value; the second finds "hello" already there and must
    // not call the observer.
    EXPECT_EQ(notified, 1);
    // Cancelling with no request running must be harmless and leave the session idle.
    session->cancelActiveRequest();
    EXPECT_FALSE(session->requestTask().isValid());
    EXPECT_FALSE(session->isSending.peek());
}

} // namespace chat_session_model_test
