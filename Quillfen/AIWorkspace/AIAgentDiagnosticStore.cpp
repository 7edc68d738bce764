/*
 * Appends agent events to a log of JSON lines kept in two generations, and reads them back for one
 * conversation. A write makes sure of the folder, rotates a full log, encodes the event, then
 * appends it or creates the file; a failing step ends the call with its error. A read goes through
 * the older generation, then the current one, and filters and sorts what it found. No state is
 * kept in memory between calls, so each call finds out anew what is on disk. Report pruning works
 * apart from the logs, on file dates alone.
 */
#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"

#include "Quillfen/AIWorkspace/AIAgentDiagnosticRedaction.h"
#include "Quillfen/Foundation/JsonEncoder.h"
#include "core/RegularFile.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace fs = std::filesystem;

namespace {

using Operation = AIStoreFileError::Operation;

// A code of zero or below is no errno value, so EIO takes its place and the error still carries a
// usable code.
Failure<AIAgentDiagnosticError> fileFailure(Operation operation, int code, const fs::path& path)
{
    return Failure(AIAgentDiagnosticError::fromFile({operation, code > 0 ? code : EIO, path.string()}));
}

// Carries a result of the shared file helpers over to this store's error type, so callers can
// return it directly. The void case needs its own branch because there is no value to move out.
template <typename T> Result<T, AIAgentDiagnosticError> diagnosticResult(Result<T, AIStoreFileError> result)
{
    if (!result) {
        return Failure(AIAgentDiagnosticError::fromFile(result.error()));
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(result).value();
    }
}

// Appends to an existing file: opened, written at its end and closed (a failure to close is ignored).
// Like every file of the stores, the log is never a link nor anything but a regular file: one is
// refused at once rather than written through (a FIFO would block the chat session's thread).
Result<void, AIAgentDiagnosticError> appendToFile(const fs::path& path, std::string_view bytes)
{
    // O_APPEND moves to the end of the file before every write, so the loop below keeps no offset
    // of its own.
    const auto file = openRegularFile(path.string(), O_WRONLY | O_APPEND | O_NOFOLLOW);
    if (!file) {
        return fileFailure(Operation::write, file.error(), path);
    }
    // The descriptor is only borrowed: `file` has to stay in scope until the loop is done.
    const int fd = file.value().fd.get();
    // One write may take fewer bytes than asked. If 200 of 300 bytes go out, the view shrinks to
    // the last 100 and the loop goes round again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return fileFailure(Operation::write, errno, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Whether anything is at the path (a link is not followed); a failure to tell other than "nothing
// there" is the caller's error.
Result<bool, AIAgentDiagnosticError> entryExists(const fs::path& path, Operation operation)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // Tested before the error code, because a missing path may set that code as well. In the other
    // order the absence of a log could count as a failure.
    if (status.type() == fs::file_type::not_found) {
        return false;
    }
    if (error) {
        return fileFailure(operation, error.value(), path);
    }
    return true;
}

// Stateless matters here: a sequence cut off at the end of the bytes counts as an error instead of
// being held back for a next call.
bool isValidUTF8(std::string_view bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work only on conversion to QString. With `auto` here nothing would be
    // decoded and hasError() would have nothing to report.
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// Reads one generation of the log into `events`; damaged lines (not UTF-8, not JSON, not an event)
// are skipped. A line that is not UTF-8 (cut short in the middle of a character by a crash, or spoilt
// on disk) costs only itself, like any other damaged line, rather than failing the whole read: the
// conversation's other events still make its debug report.
Result<void, AIAgentDiagnosticError> readEventLog(const fs::path& path, std::vector<AIAgentDiagnosticEvent>& events)
{
    const auto exists = entryExists(path, Operation::read);
    if (!exists) {
        return Failure(exists.error());
    }
    if (!exists.value()) {
        return {};
    }
    const auto contents = diagnosticResult(readStoreFile(path.string()));
    if (!contents) {
        return Failure(contents.error());
    }
    const std::string& text = contents.value();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its newline. For "a\nb" the second search finds none, so end
        // becomes 3, start becomes 4 and the loop stops after "b".
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty() || !isValidUTF8(line)) {
            continue;
        }
        const auto json = parseJSONText(line);
        if (!json) {
            continue;
        }
        auto event = AIAgentDiagnosticEvent::fromJson(json.value());
        if (event) {
            events.push_back(std::move(event).value());
        }
    }
    return {};
}

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can give for non-ASCII bytes.
std::string lowercasedASCII(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

AIAgentDiagnosticError AIAgentDiagnosticError::fromFile(AIStoreFileError error)
{
    return {Kind::file, std::move(error), {}};
}

AIAgentDiagnosticError AIAgentDiagnosticError::encoding(std::string message)
{
    return {Kind::encoding, {}, std::move(message)};
}

// The encoder's own message stays in encodingMessage and is not part of this text.
std::string AIAgentDiagnosticError::description() const
{
    if (kind == Kind::encoding) {
        return "The data couldn\u2019t be written because it isn\u2019t in the correct format.";
    }
    return file.description();
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::ensureDiagnosticsDirectory() const
{
    return diagnosticResult(createStoreFolder(diagnosticsDirectory().string()));
}

// A log of 1,999,999 bytes stays and one of 2,000,000 moves. Afterwards nothing is at the current
// path, which makes recordEvent create a new file.
Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::rotateEventLogIfNeeded() const
{
    const auto attributes = storeFileAttributes(eventLogURL().string());
    if (!attributes || static_cast<std::uintmax_t>(attributes->size) < rotationThresholdBytes) {
        return {};
    }
    if (auto removed = diagnosticResult(removeStoreItem(previousEventLogURL().string())); !removed) {
        return removed;
    }
    if (::rename(eventLogURL().c_str(), previousEventLogURL().c_str()) != 0) {
        return fileFailure(Operation::write, errno, previousEventLogURL());
    }
    return {};
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::recordEvent(
    const AIAgentDiagnosticEvent& event, const std::vector<std::string>& knownSecrets) const
{
    if (auto created = ensureDiagnosticsDirectory(); !created) {
        return created;
    }
    // Has to run before the existence check below, since a rotation changes its answer. The size
    // is taken without the new line, so a log may pass the threshold by one event before it moves.
    if (auto rotated = rotateEventLogIfNeeded(); !rotated) {
        return rotated;
    }
    // Masking works on the event's fields, before JSON escaping could change how a secret is
    // spelled.
    auto line = encodeJsonText(sanitizedEvent(event, knownSecrets).toJson());
    if (!line) {
        return Failure(AIAgentDiagnosticError::encoding(line.error()));
    }
    std::string bytes = std::move(line).value();
    // JSON escapes line breaks inside strings, so this newline is the only one and readEventLog
    // can split on it.
    bytes.push_back('\n');

    const auto exists = entryExists(eventLogURL(), Operation::write);
    if (!exists) {
        return Failure(exists.error());
    }
    if (exists.value()) {
        return appendToFile(eventLogURL(), bytes);
    }
    return diagnosticResult(replaceStoreFileAtomically(eventLogURL().string(), bytes));
}

Result<std::vector<AIAgentDiagnosticEvent>, AIAgentDiagnosticError> AIAgentDiagnosticStore::eventsForConversation(
    const QUuid& conversationID) const
{
    std::vector<AIAgentDiagnosticEvent> events;
    // Older generation first: the stable sort below then keeps the written order for equal
    // timestamps, even across a rotation.
    for (const fs::path& log : {previousEventLogURL(), eventLogURL()}) {
        if (auto read = readEventLog(log, events); !read) {
            return Failure(read.error());
        }
    }
    std::erase_if(events, [&](const AIAgentDiagnosticEvent& event) { return event.conversationID != conversationID; });
    std::stable_sort(events.begin(), events.end(),
        [](const AIAgentDiagnosticEvent& a, const AIAgentDiagnosticEvent& b) { return a.timestamp < b.timestamp; });
    return events;
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::removeAllDiagnostics() const
{
    return diagnosticResult(removeStoreItem(diagnosticsDirectory().string()));
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::pruneDebugReports() const
{
    const auto names = diagnosticResult(listStoreFolder(reportsDirectory().string()));
    if (!names) {
        return Failure(names.error());
    }
    std::vector<fs::path> reports;
    for (const std::string& name : names.value()) {
        const fs::path path = reportsDirectory() / name;
        const auto attributes = storeFileAttributes(path.string());
        // Anything neither regular nor a link counts as a folder here. A file whose attributes
        // cannot be read does not, so it stays a candidate and sorts last.
        const bool isFolder = attributes && !attributes->isRegularFile && !attributes->isSymbolicLink;
        if (!isFolder && lowercasedASCII(path.extension().string()) == ".md") {
            reports.push_back(path);
        }
    }
    std::stable_sort(reports.begin(), reports.end(), isNewerReport);
    // With 14 reports, indexes 12 and 13 are removed; with 12 or fewer the loop does not run.
    for (std::size_t i = retainedReportCount; i < reports.size(); ++i) {
        if (auto removed = diagnosticResult(removeStoreItem(reports[i].string())); !removed) {
            return removed;
        }
    }
    return {};
}

// Two unreadable dates are both minus infinity, so neither file is newer and the ordering stays
// valid for the sort.
bool AIAgentDiagnosticStore::isNewerReport(const fs::path& first, const fs::path& second)
{
    const auto modified = [](const fs::path& path) {
        const auto attributes = storeFileAttributes(path.string());
        return attributes ? attributes->modifiedAt : Date::fromReference(-std::numeric_limits<double>::infinity());
    };
    return modified(first) > modified(second);
}

} // namespace quillfen
