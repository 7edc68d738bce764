#pragma once

#include "Quillfen/AIWorkspace/AIConversationFiles.h"
#include "core/Date.h"
#include "core/Result.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// One thing the user explicitly asked the assistant to remember.
struct AIUserMemoryEntry {
    Date createdAt;
    std::optional<std::string> title;
    std::string content;

    bool operator==(const AIUserMemoryEntry&) const = default;
};

struct AIUserMemoryError {
    enum class Kind { invalidContent, missingQuery, invalidFile, fileTooLarge, fileSystem };

    Kind kind = Kind::invalidContent;
    // The failed file operation, for `fileSystem`.
    std::optional<AIStoreFileError> fileError;
    // For `invalidFile`: the file is a symbolic link, which is never followed.
    bool isLink = false;

    std::string description() const;
    bool operator==(const AIUserMemoryError&) const = default;
};

// What a request's memory context step gets: the entries used and the text that quotes them.
struct AIUserMemoryContext {
    std::vector<AIUserMemoryEntry> entries;
    std::string text;
};

inline constexpr std::size_t userMemoryFileByteLimit = 500000;
inline constexpr std::size_t userMemoryContentMinimumCharacters = 2;
inline constexpr std::size_t userMemoryContentMaximumCharacters = 2000;
inline constexpr std::size_t userMemoryTitleMaximumCharacters = 80;

// "User Memory.md" in the workspace root: the entries the user asked the assistant to keep, in the
// order they were saved, in a Markdown file that people may read and edit. The store only appends;
// every operation reads the whole file again (it is capped at 500,000 bytes). Operations are
// serialised on the store and may be called from any thread; each blocks on file input and output.
class AIUserMemoryStore {
public:
    explicit AIUserMemoryStore(std::filesystem::path rootURL);

    const std::filesystem::path& rootURL() const { return m_rootURL; }
    std::filesystem::path memoryFileURL() const;

    // Appends an entry dated `createdAt`; refuses content or titles that are empty, too long, look like
    // a credential or try to instruct the assistant, and entries that would take the file past its cap.
    Result<AIUserMemoryEntry, AIUserMemoryError> append(
        std::string_view content, const std::optional<std::string>& title, Date createdAt);
    // The newest `limit` entries (1 to 100), newest first.
    Result<std::vector<AIUserMemoryEntry>, AIUserMemoryError> recentEntries(int limit);
    // Entries matching the query, best first (at most `limit`, 1 to 50).
    Result<std::vector<AIUserMemoryEntry>, AIUserMemoryError> search(std::string_view query, int limit);
    // The entries relevant to a user's message, quoted within `budget` characters.
    Result<AIUserMemoryContext, AIUserMemoryError> relevantContext(
        std::string_view message, int limit, std::size_t budget);
    // The file's text; empty when there is no file.
    Result<std::string, AIUserMemoryError> readMemoryFile();

private:
    Result<std::string, AIUserMemoryError> readMemoryFileLocked() const;
    Result<std::vector<AIUserMemoryEntry>, AIUserMemoryError> recentEntriesLocked(int limit) const;
    Result<std::vector<AIUserMemoryEntry>, AIUserMemoryError> searchLocked(std::string_view query, int limit) const;

    std::filesystem::path m_rootURL;
    std::mutex m_mutex;
};

// Every run of white space and line breaks made one space, trimmed at both ends.
std::string normalizedUserMemoryText(std::string_view text);

// The title as stored: none for an absent or blank title, at most 80 characters; `invalidContent`
// for a title that looks like a credential or an instruction to the assistant.
Result<std::optional<std::string>, AIUserMemoryError> sanitizedUserMemoryTitle(const std::optional<std::string>& title);

// The entries of the file's text, in file order (hand edits tolerated).
std::vector<AIUserMemoryEntry> parseUserMemoryEntries(std::string_view text);

// The words of a lower-cased query that are worth searching for.
std::vector<std::string> userMemorySearchTerms(std::string_view lowercasedText);

// The heading's time stamp: UTC with milliseconds ("2025-01-02T03:04:05.678Z"), and its reading.
std::string formatUserMemoryTimestamp(Date date);
std::optional<Date> parseUserMemoryTimestamp(std::string_view text);

// The tool result that lists entries for the model.
std::string formatUserMemoryEntries(const std::vector<AIUserMemoryEntry>& entries);

} // namespace quillfen
