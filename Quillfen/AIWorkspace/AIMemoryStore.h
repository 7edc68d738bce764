#pragma once

#include "Quillfen/AIWorkspace/AIMemoryCandidate.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillfen {

class Clock;
class SerialExecutor;

enum class AIMemoryStatus { active, superseded };

inline constexpr auto aiMemoryStatusNames
    = RawValueTable<AIMemoryStatus, 2>::inDeclarationOrder({"active", "superseded"});

// Where ingested candidates come from. A rebuild from the stored conversations skips what the user
// forgot or edited away; what the user says anew is learned whatever was forgotten before.
enum class AIMemoryIngestSource { newMessage, storedHistory };

// One stored memory.
struct AIMemoryItem {
    QUuid id;
    AIMemoryKind kind = AIMemoryKind::profile;
    std::optional<std::string> key;
    std::string value;
    std::optional<QUuid> sourceConversationID;
    std::optional<QUuid> sourceMessageID;
    double confidence = 0;
    AIMemoryStatus status = AIMemoryStatus::active;
    bool isPinned = false;
    Date createdAt;
    Date updatedAt;
    std::optional<Date> expiresAt;

    bool operator==(const AIMemoryItem&) const = default;
};

struct AIMemoryStoreError {
    enum class Kind {
        queryFailed, // SQLite refused a statement; `message` is SQLite's
        openFailed, // the database could not be opened
        invalidMemory, // an edit was refused
        fileSystem, // a folder or file could not be created or written; `message` says why
    };
    Kind kind = Kind::queryFailed;
    std::string message;

    // The text shown to people (translated for the fixed cases).
    std::string description() const;
    bool operator==(const AIMemoryStoreError&) const = default;
};

// What one recall placed in the model's context.
struct AIMemoryRetrieval {
    std::vector<AIMemoryItem> items;
    std::string context;
    std::int64_t characterCount = 0;
    std::int64_t estimatedTokens = 0;

    // The result when nothing is recalled: no items, a note as context, both counts zero.
    static const AIMemoryRetrieval& empty();
    bool operator==(const AIMemoryRetrieval&) const = default;
};

// The memory statistics of the memory manager and the settings window.
struct AIMemoryDiagnostics {
    std::int64_t activeCount = 0;
    std::int64_t pinnedCount = 0;
    std::int64_t databaseBytes = 0;
    std::int64_t lastRetrievedCount = 0;
    std::int64_t lastContextCharacters = 0;
    std::int64_t lastEstimatedTokens = 0;

    bool operator==(const AIMemoryDiagnostics&) const = default;
};

// The full-text query for a user's text: up to 12 distinct search words (stop words and one-letter
// words left out; the first and last six of longer texts), widened by music terms when the text
// speaks of music, each a quoted prefix phrase, joined by OR. Only letters, digits and spaces
// reach the quotes, so whatever the user typed the query is well-formed. Empty when no word is left.
std::string memorySearchQuery(std::string_view text);

// The owner of one SQLite database handle; destroying it closes the handle.
class AIMemorySQLiteConnection {
public:
    explicit AIMemorySQLiteConnection(sqlite3* handle)
        : m_handle(handle)
    {
    }
    ~AIMemorySQLiteConnection();
    AIMemorySQLiteConnection(const AIMemorySQLiteConnection&) = delete;
    AIMemorySQLiteConnection& operator=(const AIMemorySQLiteConnection&) = delete;

    sqlite3* handle() const { return m_handle; }

private:
    sqlite3* m_handle;
};

// The assistant's cross-conversation memories about the user, in "Memories.sqlite3" inside the
// workspace folder, with a full-text index beside the table. One active row per fact; a new value
// for a kind and key supersedes the old one; the table is capped at 5,000 rows (pinned rows kept).
//
// Every operation opens the database on first use (no input or output before) and runs under the
// store's lock, one at a time, so a store may be shared by threads. The main thread does not call
// them directly (a locked file can hold an operation for the 2 s busy timeout): it awaits them with
// `performOnMemoryStore` (AIMemoryStoreTask.h), which runs them on the store's own thread. Failures
// come back as errors; nothing is thrown.
class AIMemoryStore {
public:
    using Error = AIMemoryStoreError;
    template <typename T> using Outcome = Result<T, AIMemoryStoreError>;

    static constexpr int maximumRows = 5000;
    static constexpr const char* databaseFileName = "Memories.sqlite3";
    static constexpr const char* historyFileName = "History.md";

    // `clock` gives the current time (the system's when none is given) and must outlive the store.
    explicit AIMemoryStore(std::filesystem::path rootURL, const Clock* clock = nullptr);
    ~AIMemoryStore();
    AIMemoryStore(const AIMemoryStore&) = delete;
    AIMemoryStore& operator=(const AIMemoryStore&) = delete;

    const std::filesystem::path& rootURL() const { return m_rootURL; }

    // Opens the database once and creates the schema. A failure leaves the store unopened, so the
    // next operation tries again.
    Outcome<void> openDatabase();

    // Stores cleaned candidates in one transaction: a known fact is refreshed, a new value for a kind
    // and key supersedes the old one, then the table is pruned to its cap. Any failure rolls the
    // whole call back. The written items, in candidate order. Candidates from the stored history that
    // the user forgot (deleted, or edited to another text) are skipped.
    Outcome<std::vector<AIMemoryItem>> ingest(const std::vector<AIMemoryCandidate>& candidates,
        const std::optional<QUuid>& sourceConversationID = std::nullopt,
        const std::optional<QUuid>& sourceMessageID = std::nullopt,
        AIMemoryIngestSource source = AIMemoryIngestSource::newMessage);

    // Active, unexpired memories, pinned first, newest update first; `limit` is held to 1…5,000.
    Outcome<std::vector<AIMemoryItem>> activeMemories(int limit);

    // Replaces one memory's text (trimmed, at least 3 characters, nothing like a credential); the text
    // it replaces counts as forgotten.
    Outcome<void> updateMemory(const QUuid& id, std::string_view value);
    Outcome<void> setPinned(bool pinned, const QUuid& id);
    // Deletes one memory and keeps a digest of its text as forgotten.
    Outcome<void> deleteMemory(const QUuid& id);
    // Empties the store, what was forgotten included.
    Outcome<void> deleteAllMemories();

    // The memories related to the user's text, as a context block of at most `limit` items and
    // `characterBudget` characters; memories learned in `excludingConversationID` are left out.
    Outcome<AIMemoryRetrieval> retrieveMemories(
        std::string_view query, const std::optional<QUuid>& excludingConversationID, int limit, int characterBudget);

    Outcome<AIMemoryDiagnostics> diagnostics(const AIMemoryRetrieval& lastRetrieval);

    // Regenerates "History.md" in the workspace folder from the active memories (replaced
    // atomically; a failed write leaves the previous file) and gives its text.
    Outcome<std::string> writeHistoryFile();

    // Runs `job` on the store's own thread after the jobs posted before it; the thread starts with
    // the first job. Jobs still queued when the store goes run before it is gone.
    void post(std::function<void()> job);
    // Returns once every job posted before has run (at once when none was ever posted).
    void finishPosted();

private:
    class Statement;

    Outcome<void> openLocked();
    Outcome<void> execute(const char* sql);
    Outcome<Statement> prepare(const char* sql);
    AIMemoryStoreError queryFailed() const;
    template <typename Body> auto inTransaction(Body&& body) -> decltype(body());
    template <typename Bind> Outcome<void> run(const char* sql, Bind&& bind);

    Outcome<std::optional<AIMemoryItem>> findActiveMemory(
        AIMemoryKind kind, const std::optional<std::string>& key, const std::string& normalizedValue);
    Outcome<std::optional<AIMemoryItem>> memory(const QUuid& id);
    Outcome<void> supersedeActiveMemories(AIMemoryKind kind, const std::string& key);
    Outcome<void> upsert(const AIMemoryItem& item, const std::string& normalizedValue);
    Outcome<void> pruneUnpinnedMemories();
    Outcome<void> deleteRow(const std::string& idText);
    Outcome<void> rememberForgotten(const std::string& normalizedValue);
    Outcome<bool> isForgotten(const std::string& normalizedValue);
    Outcome<std::vector<AIMemoryItem>> activeMemoriesLocked(int limit);
    static AIMemoryItem decodeMemory(sqlite3_stmt* statement);

    Date now() const;

    std::filesystem::path m_rootURL;
    const Clock* m_clock;
    std::unique_ptr<AIMemorySQLiteConnection> m_connection;
    std::mutex m_mutex;
    std::mutex m_executorMutex;
    std::unique_ptr<SerialExecutor> m_executor; // last: ends (running its queue) before the rest goes
};

} // namespace quillfen
