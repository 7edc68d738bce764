// Every file the assistant's workspace keeps, replaced by a FIFO: each store refuses it at once instead
// of waiting for a writer or a reader that never comes.
#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"
#include "Quillfen/AIWorkspace/AIConversationStore.h"
#include "Quillfen/AIWorkspace/AIMemoryStore.h"
#include "Quillfen/AIWorkspace/AIUserMemoryStore.h"
#include "Quillfen/Foundation/ManualClock.h"
#include "core/Iso8601.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillfen;

namespace workspace_stored_files_test {

namespace fs = std::filesystem;

const char* const conversationID = "00000000-0000-4000-8000-00000000000A";

AIConversationRecord conversation()
{
    AIConversationRecord record;
    record.id = *uuidFromText(conversationID);
    record.title = "Pipes";
    record.createdAt = *parseIso8601("2026-01-01T00:00:00Z");
    record.updatedAt = record.createdAt;
    AIChatMessage message;
    message.text = "Hello";
    record.messages.push_back(message);
    return record;
}

AIAgentDiagnosticEvent diagnosticEvent()
{
    AIAgentDiagnosticEvent event;
    event.conversationID = *uuidFromText(conversationID);
    event.timestamp = *parseIso8601("2026-01-01T00:00:00Z");
    event.source = "text";
    event.kind = AIAgentDiagnosticEventKind::toolProgress;
    return event;
}

// Runs `operation` on a thread of its own and gives its answer, or nothing when it is still blocked
// after a bound far beyond any open of a file. A blocked operation is then let go by opening the FIFO
// from here (so that the test ends), and the test fails.
std::optional<bool> answerWithoutBlocking(const fs::path& fifo, const std::function<bool()>& operation)
{
    auto answer = std::async(std::launch::async, operation);
    if (answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        return answer.get();
    }
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int partner = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    answer.wait_for(std::chrono::seconds(1));
    ::close(partner); // a reader waiting for data now reads the end of the file
    answer.wait();
    std::signal(SIGPIPE, previous);
    return std::nullopt;
}

struct StoredFileCase {
    const char* what;
    const char* file; // relative to the workspace root
    // Uses the file with the stores under `root`; true when the operation succeeded.
    std::function<bool(const fs::path& root)> operation;
    bool succeeds; // whether the operation succeeds without the file (it does without reading it)
};

} // namespace workspace_stored_files_test

using namespace workspace_stored_files_test;

TEST(AIWorkspaceStoredFiles, AFifoInPlaceOfAnyStoredFileIsRefusedAtOnce)
{
    const ManualClock clock(*parseIso8601("2026-01-01T00:00:00Z"));
    const std::vector<StoredFileCase> cases{
        {"recording a diagnostic event", "Diagnostics/AgentEvents.jsonl",
            [](const fs::path& root) { return AIAgentDiagnosticStore{root}.recordEvent(diagnosticEvent()).ok(); },
            false},
        {"reading the timeline", "Diagnostics/AgentEvents.jsonl",
            [](const fs::path& root) {
                return AIAgentDiagnosticStore{root}.eventsForConversation(*uuidFromText(conversationID)).ok();
            },
            false},
        {"reading the previous timeline", "Diagnostics/AgentEvents.previous.jsonl",
            [](const fs::path& root) {
                return AIAgentDiagnosticStore{root}.eventsForConversation(*uuidFromText(conversationID)).ok();
            },
            false},
        {"loading a conversation", "Conversations/00000000-0000-4000-8000-00000000000A.json",
            [](const fs::path& root) { return AIConversationStore(root).load(*uuidFromText(conversationID)).ok(); },
            false},
        {"listing the conversations", "Conversations/00000000-0000-4000-8000-00000000000A.json",
            [](const fs::path& root) {
                const auto listed = AIConversationStore(root).listConversations();
                return listed.ok() && listed.value().empty();
            },
            true},
        // The index is only a cache: the listing goes on without it and the save replaces it.
        {"listing with the summaries index", "Conversations/.summaries-index.json",
            [](const fs::path& root) { return AIConversationStore(root).listConversations().ok(); }, true},
        {"saving with the summaries index", "Conversations/.summaries-index.json",
            [](const fs::path& root) { return AIConversationStore(root).save(conversation()).ok(); }, true},
        {"reading the user memory", "User Memory.md",
            [](const fs::path& root) { return AIUserMemoryStore(root).readMemoryFile().ok(); }, false},
        {"adding to the user memory", "User Memory.md",
            [](const fs::path& root) {
                return AIUserMemoryStore(root)
                    .append("Likes tea in the morning", std::nullopt, *parseIso8601("2026-01-01T00:00:00Z"))
                    .ok();
            },
            false},
        {"opening the memory database", AIMemoryStore::databaseFileName,
            [&clock](const fs::path& root) {
                AIMemoryStore store(root, &clock);
                return store.openDatabase().ok() && store.activeMemories(10).ok();
            },
            false},
        // Generated from the database: written anew through a file beside it.
        {"writing the history file", AIMemoryStore::historyFileName,
            [&clock](const fs::path& root) { return AIMemoryStore(root, &clock).writeHistoryFile().ok(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " with a FIFO at " + c.file);
        quillfen::testing::TemporaryDirectory folder;
        const fs::path root = fs::path(folder.path()) / "AI Workspace";
        const fs::path fifo = root / c.file;
        fs::create_directories(fifo.parent_path());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

        const auto answer = answerWithoutBlocking(fifo, [&] { return c.operation(root); });
        ASSERT_TRUE(answer.has_value()) << "the operation waited on the FIFO";
        EXPECT_EQ(*answer, c.succeeds);
        struct stat status { };
        if (::lstat(fifo.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
            continue; // left where it was
        }
        EXPECT_TRUE(c.succeeds) << "only a file the store makes anew from other data is replaced";
    }
}
