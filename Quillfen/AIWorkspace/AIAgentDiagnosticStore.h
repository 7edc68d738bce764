#pragma once

#include "Quillfen/AIWorkspace/AIAgentDiagnosticEvent.h"
#include "Quillfen/AIWorkspace/AIConversationFiles.h"
#include "core/Date.h"
#include "core/Result.h"

#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillfen {

struct AIConversationRecord;

// Why an operation of the diagnostics store failed: a file operation, or an event that cannot be
// encoded (a number in its arguments that is not finite).
struct AIAgentDiagnosticError {
    enum class Kind { file, encoding };
    Kind kind = Kind::file;
    AIStoreFileError file; // for `file`
    std::string encodingMessage; // for `encoding`: the encoder's message

    static AIAgentDiagnosticError fromFile(AIStoreFileError error);
    static AIAgentDiagnosticError encoding(std::string message);

    // The sentence the chat shows as its error message.
    std::string description() const;
    bool operator==(const AIAgentDiagnosticError&) const = default;
};

// The agent timeline of every conversation, in an append-only log of JSON lines under the assistant
// workspace, with one older generation beside it, and the Markdown debug reports built from it:
//
//     <root>/Diagnostics/AgentEvents.jsonl            the current log
//     <root>/Diagnostics/AgentEvents.previous.jsonl   the previous generation
//     <root>/Diagnostics/Reports/                     debug reports, the newest 12
//
// Each line is one sanitized event (AIAgentDiagnosticRedaction.h) as compact JSON with its members
// sorted by name and its time in whole seconds. A log of 2,000,000 bytes or more becomes the previous
// generation before the next event is written.
//
// The store holds nothing but its root: every call works on the files directly and synchronously, on
// the caller's thread. Callers use it from one thread (the chat session's).
struct AIAgentDiagnosticStore {
    static constexpr std::uintmax_t rotationThresholdBytes = 2'000'000;
    static constexpr std::size_t retainedReportCount = 12;

    std::filesystem::path rootURL;

    std::filesystem::path diagnosticsDirectory() const { return rootURL / "Diagnostics"; }
    std::filesystem::path eventLogURL() const { return diagnosticsDirectory() / "AgentEvents.jsonl"; }
    std::filesystem::path previousEventLogURL() const { return diagnosticsDirectory() / "AgentEvents.previous.jsonl"; }
    std::filesystem::path reportsDirectory() const { return diagnosticsDirectory() / "Reports"; }

    // Appends the event's sanitized form as one line, with the known secrets (the keys the caller
    // holds) masked wherever they appear. The log's first line creates the file atomically; later
    // lines are appended in place.
    Result<void, AIAgentDiagnosticError> recordEvent(
        const AIAgentDiagnosticEvent& event, const std::vector<std::string>& knownSecrets = {}) const;

    // The stored events of one conversation from both generations, oldest first (events of the same
    // second in the order they were written). Damaged lines (among them lines that are not UTF-8) are
    // skipped; a log that cannot be read fails the whole call. No log at all gives an empty list.
    Result<std::vector<AIAgentDiagnosticEvent>, AIAgentDiagnosticError> eventsForConversation(
        const QUuid& conversationID) const;

    // Deletes the diagnostics folder with both logs and every report; nothing to delete is no error.
    Result<void, AIAgentDiagnosticError> removeAllDiagnostics() const;

    // Creates the diagnostics folder (and its parents) when it is missing.
    Result<void, AIAgentDiagnosticError> ensureDiagnosticsDirectory() const;

    // Moves a log of at least the threshold to the previous generation, replacing the older one. A
    // log whose size cannot be read is left alone.
    Result<void, AIAgentDiagnosticError> rotateEventLogIfNeeded() const;

    // Writes the debug report of a conversation into "Reports" (atomically, replacing a report of
    // the same name), keeps the newest 12 reports and returns the new file. `now` names the file.
    Result<std::filesystem::path, AIAgentDiagnosticError> writeDebugReport(const AIConversationRecord& record) const;
    Result<std::filesystem::path, AIAgentDiagnosticError> writeDebugReport(
        const AIConversationRecord& record, Date now) const;

    // The Markdown text of a report: the conversation's chat history, redacted, and its timeline.
    static std::string debugReportMarkdown(
        const AIConversationRecord& record, const std::vector<AIAgentDiagnosticEvent>& events);

    // "yyyyMMdd-HHmmss" in the current time zone.
    static std::string debugReportTimestamp(Date date);

    // Deletes the Markdown files of "Reports" beyond the newest 12 by modification date; hidden files,
    // other files and folders are never touched.
    Result<void, AIAgentDiagnosticError> pruneDebugReports() const;

    // Whether the first file was modified later than the second; a date that cannot be read counts as
    // the distant past.
    static bool isNewerReport(const std::filesystem::path& first, const std::filesystem::path& second);
};

} // namespace quillfen
