#include "Quillfen/AIWorkspace/AIAgentDiagnosticStore.h"

#include "Quillfen/AIWorkspace/AIAgentDiagnosticRedaction.h"
#include "Quillfen/Foundation/JsonEncoder.h"

#include <QByteArrayView>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

namespace fs = std::filesystem;

namespace {

// The whole of `bytes` written to an open descriptor.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Appends to an existing file: opened, written at its end and closed (a failure to close is ignored).
Result<void, AIAgentDiagnosticError> appendToFile(const fs::path& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return Failure(AIAgentDiagnosticError::fileSystem("open", path, errno));
    }
    const bool written = writeAll(fd, bytes);
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        return Failure(AIAgentDiagnosticError::fileSystem("write", path, writeError));
    }
    return {};
}

Result<std::string, AIAgentDiagnosticError> readWholeFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failure(AIAgentDiagnosticError::fileSystem("read", path, errno));
    }
    std::string contents;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int readError = errno;
            ::close(fd);
            return Failure(AIAgentDiagnosticError::fileSystem("read", path, readError));
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return contents;
}

bool isValidUTF8(const std::string& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// Whether a folder entry exists; a failure to tell other than "not found" is the caller's error.
Result<bool, AIAgentDiagnosticError> entryExists(const fs::path& path, const char* action)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return false;
    }
    if (error) {
        return Failure(AIAgentDiagnosticError::fileSystem(action, path, error.message()));
    }
    return true;
}

// Reads one generation of the log into `events`; damaged lines are skipped.
Result<void, AIAgentDiagnosticError> readEventLog(const fs::path& path, std::vector<AIAgentDiagnosticEvent>& events)
{
    const auto exists = entryExists(path, "read");
    if (!exists) {
        return Failure(exists.error());
    }
    if (!exists.value()) {
        return {};
    }
    const auto contents = readWholeFile(path);
    if (!contents) {
        return Failure(contents.error());
    }
    const std::string& text = contents.value();
    if (!isValidUTF8(text)) {
        return Failure(AIAgentDiagnosticError{AIAgentDiagnosticError::Kind::invalidText, {}, path, {}});
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.empty()) {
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

std::string lowercasedASCII(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

AIAgentDiagnosticError AIAgentDiagnosticError::fileSystem(std::string action, fs::path path, std::string reason)
{
    return {Kind::fileSystem, std::move(action), std::move(path), std::move(reason)};
}

AIAgentDiagnosticError AIAgentDiagnosticError::fileSystem(std::string action, fs::path path, int errorNumber)
{
    return fileSystem(std::move(action), std::move(path), std::strerror(errorNumber > 0 ? errorNumber : EIO));
}

std::string AIAgentDiagnosticError::description() const
{
    const std::string name = "\u201C" + path.filename().string() + "\u201D";
    switch (kind) {
    case Kind::encoding:
        return "The diagnostic event couldn\u2019t be encoded: " + reason;
    case Kind::invalidText:
        return "The file " + name
            + " couldn\u2019t be opened because the text encoding of its contents can\u2019t be determined.";
    case Kind::fileSystem:
        break;
    }
    return "Couldn\u2019t " + action + " " + name + ": " + reason + ".";
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::writeFileAtomically(
    const fs::path& path, std::string_view bytes)
{
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())
        || !file.commit()) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return Failure(AIAgentDiagnosticError::fileSystem("write", path, reason));
    }
    return {};
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::ensureDiagnosticsDirectory() const
{
    std::error_code error;
    fs::create_directories(diagnosticsDirectory(), error);
    if (error) {
        return Failure(
            AIAgentDiagnosticError::fileSystem("create the folder", diagnosticsDirectory(), error.message()));
    }
    return {};
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::rotateEventLogIfNeeded() const
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(eventLogURL(), error);
    if (error || size < rotationThresholdBytes) {
        return {};
    }
    const auto previousExists = entryExists(previousEventLogURL(), "delete");
    if (!previousExists) {
        return Failure(previousExists.error());
    }
    if (previousExists.value() && !fs::remove(previousEventLogURL(), error)) {
        return Failure(AIAgentDiagnosticError::fileSystem("delete", previousEventLogURL(), error.message()));
    }
    fs::rename(eventLogURL(), previousEventLogURL(), error);
    if (error) {
        return Failure(AIAgentDiagnosticError::fileSystem("move", eventLogURL(), error.message()));
    }
    return {};
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::recordEvent(const AIAgentDiagnosticEvent& event) const
{
    if (auto created = ensureDiagnosticsDirectory(); !created) {
        return created;
    }
    if (auto rotated = rotateEventLogIfNeeded(); !rotated) {
        return rotated;
    }
    auto line = encodeJsonText(sanitizedEvent(event).toJson());
    if (!line) {
        return Failure(AIAgentDiagnosticError{AIAgentDiagnosticError::Kind::encoding, {}, eventLogURL(), line.error()});
    }
    std::string bytes = std::move(line).value();
    bytes.push_back('\n');

    const auto exists = entryExists(eventLogURL(), "write");
    if (!exists) {
        return Failure(exists.error());
    }
    return exists.value() ? appendToFile(eventLogURL(), bytes) : writeFileAtomically(eventLogURL(), bytes);
}

Result<std::vector<AIAgentDiagnosticEvent>, AIAgentDiagnosticError> AIAgentDiagnosticStore::eventsForConversation(
    const QUuid& conversationID) const
{
    std::vector<AIAgentDiagnosticEvent> events;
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
    const auto exists = entryExists(diagnosticsDirectory(), "delete");
    if (!exists) {
        return Failure(exists.error());
    }
    if (!exists.value()) {
        return {};
    }
    std::error_code error;
    fs::remove_all(diagnosticsDirectory(), error);
    if (error) {
        return Failure(AIAgentDiagnosticError::fileSystem("delete", diagnosticsDirectory(), error.message()));
    }
    return {};
}

Result<void, AIAgentDiagnosticError> AIAgentDiagnosticStore::pruneDebugReports() const
{
    std::error_code error;
    fs::directory_iterator entries(reportsDirectory(), error);
    if (error) {
        return Failure(AIAgentDiagnosticError::fileSystem("list", reportsDirectory(), error.message()));
    }
    std::vector<fs::path> reports;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) {
            return Failure(AIAgentDiagnosticError::fileSystem("list", reportsDirectory(), error.message()));
        }
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        std::error_code typeError;
        if (name.starts_with(".") || it->is_directory(typeError)) {
            continue;
        }
        if (lowercasedASCII(path.extension().string()) == ".md") {
            reports.push_back(path);
        }
    }
    if (error) {
        return Failure(AIAgentDiagnosticError::fileSystem("list", reportsDirectory(), error.message()));
    }
    std::stable_sort(reports.begin(), reports.end(), isNewerReport);
    for (std::size_t i = retainedReportCount; i < reports.size(); ++i) {
        if (!fs::remove(reports[i], error) && error) {
            return Failure(AIAgentDiagnosticError::fileSystem("delete", reports[i], error.message()));
        }
    }
    return {};
}

bool AIAgentDiagnosticStore::isNewerReport(const fs::path& first, const fs::path& second)
{
    const auto modified = [](const fs::path& path) {
        std::error_code error;
        const auto time = fs::last_write_time(path, error);
        return error ? fs::file_time_type::min() : time;
    };
    return modified(first) > modified(second);
}

} // namespace quillfen
