#include "core/power/SimulatedPowerBackend.h"

#include "core/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

// Holds an exclusive advisory lock on a file for its lifetime.
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) {
            ::close(m_fd); // closing drops the lock
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Larger files are not the machine's: no list of a few sessions' assertions comes near this.
constexpr std::size_t maximumFileSize = 1 << 20;

// A process as an assertion names its holder: its id and its start time in clock ticks after boot,
// so that a process that got a dead holder's id later is not taken for it.
struct Holder {
    long pid = 0;
    std::string startTime;
};

// The holder's state and start time from /proc/<pid>/stat; nothing when there is no such process.
std::optional<std::pair<char, std::string>> processState(long pid)
{
    std::string stat;
    if (readPlainFile("/proc/" + std::to_string(pid) + "/stat", 4096, stat) != PlainFileRead::read) {
        return std::nullopt;
    }
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so fields count from the last ")".
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    char state = 0;
    std::string startTime;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3) {
            state = field.empty() ? 0 : field.front();
        } else if (index == 22) {
            startTime = field;
        }
    }
    if (startTime.empty()) {
        return std::nullopt;
    }
    return std::make_pair(state, startTime);
}

std::optional<Holder> thisProcess()
{
    const long pid = static_cast<long>(::getpid());
    const auto state = processState(pid);
    if (!state) {
        return std::nullopt;
    }
    return Holder{pid, state->second};
}

// A holder is gone once its process has exited (a zombie holds nothing) or its id names another process.
bool holderIsGone(const Holder& holder)
{
    const auto state = processState(holder.pid);
    return !state || state->first == 'Z' || state->first == 'X' || state->second != holder.startTime;
}

bool isDecimal(const std::string& text)
{
    return !text.empty() && text.size() <= 20
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct AssertionLine {
    std::uint32_t id;
    std::string line;
    std::optional<Holder> holder;
};

std::vector<AssertionLine> parseAssertions(const std::string& text)
{
    std::vector<AssertionLine> result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find('\t') == std::string::npos) {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        try {
            const unsigned long id = std::stoul(fields[0]);
            std::optional<Holder> holder;
            if (fields.size() >= 5 && isDecimal(fields[3]) && isDecimal(fields[4]) && fields[3].size() < 10) {
                holder = Holder{std::stol(fields[3]), fields[4]};
            }
            result.push_back({static_cast<std::uint32_t>(id), line, holder});
        } catch (const std::exception&) {
            // a damaged line names no assertion: drop it
        }
    }
    return result;
}

std::string joinAssertions(const std::vector<AssertionLine>& lines)
{
    std::string text;
    for (const auto& entry : lines) {
        text += entry.line;
        text += '\n';
    }
    return text;
}

// The assertion list without the lines of holders that are gone; nothing when the file cannot be read.
// `pruned` tells whether any line was dropped.
std::optional<std::vector<AssertionLine>> readAssertions(const std::string& path, bool& pruned)
{
    std::string text;
    switch (readPlainFile(path, maximumFileSize, text)) {
    case PlainFileRead::missing:
        text.clear();
        break;
    case PlainFileRead::unreadable:
        return std::nullopt;
    case PlainFileRead::read:
        break;
    }
    auto lines = parseAssertions(text);
    const auto before = lines.size();
    std::erase_if(lines, [](const AssertionLine& entry) { return entry.holder && holderIsGone(*entry.holder); });
    pruned = lines.size() != before;
    return lines;
}

// A temporary of writeFileAtomically() for one of the machine's files: "<file>.XXXXXX".
bool isTemporaryOf(const std::string& name, const std::string& file)
{
    constexpr std::size_t suffixLength = 6;
    if (name.size() != file.size() + 1 + suffixLength || name.compare(0, file.size(), file) != 0
        || name[file.size()] != '.') {
        return false;
    }
    return std::all_of(name.end() - suffixLength, name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool exists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

PlainFileRead readPlainFile(const std::string& path, std::size_t maximumSize, std::string& contents)
{
    contents.clear();
    // Non-blocking, so that opening a FIFO in the file's place returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? PlainFileRead::missing : PlainFileRead::unreadable;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > maximumSize) {
        ::close(fd);
        return PlainFileRead::unreadable;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 || contents.size() + static_cast<std::size_t>(count) > maximumSize) {
            ::close(fd);
            contents.clear();
            return PlainFileRead::unreadable;
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return PlainFileRead::read;
}

SimulatedPowerBackend::SimulatedPowerBackend(std::string directory)
    : m_directory(std::move(directory))
{
}

std::string SimulatedPowerBackend::path(const char* name) const
{
    return m_directory + "/" + name;
}

void SimulatedPowerBackend::tidy() const
{
    // Every writer holds the machine's lock from its temporary to its rename: a temporary seen under
    // the lock was left by a writer that was killed.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory, error)) {
        const std::string name = entry.path().filename().string();
        if (isTemporaryOf(name, "assertions") || isTemporaryOf(name, "closed-lid-sleep")) {
            ::unlink(entry.path().c_str());
        }
    }
}

std::int32_t SimulatedPowerBackend::createAssertion(const std::string& type, const std::string& name, std::uint32_t& id)
{
    FileLock lock(path(".lock"));
    if (!lock.held()) {
        return PowerStatus::error;
    }
    tidy();
    bool pruned = false;
    auto lines = readAssertions(path("assertions"), pruned);
    const auto holder = thisProcess();
    if (!lines || !holder) {
        return PowerStatus::error;
    }
    std::uint32_t next = 1;
    for (const auto& entry : *lines) {
        if (entry.id >= next) {
            next = entry.id + 1;
        }
    }
    lines->push_back({next,
        std::to_string(next) + "\t" + type + "\t" + name + "\t" + std::to_string(holder->pid) + "\t"
            + holder->startTime,
        holder});
    if (!writeFileAtomically(path("assertions"), joinAssertions(*lines))) {
        return PowerStatus::error;
    }
    id = next;
    return PowerStatus::success;
}

std::int32_t SimulatedPowerBackend::releaseAssertion(std::uint32_t id)
{
    FileLock lock(path(".lock"));
    if (!lock.held()) {
        return PowerStatus::error;
    }
    tidy();
    bool pruned = false;
    auto lines = readAssertions(path("assertions"), pruned);
    if (!lines) {
        return PowerStatus::error;
    }
    const auto before = lines->size();
    std::erase_if(*lines, [id](const AssertionLine& entry) { return entry.id == id; });
    if (lines->size() == before) {
        if (pruned) {
            (void)writeFileAtomically(path("assertions"), joinAssertions(*lines));
        }
        return PowerStatus::notFound;
    }
    return writeFileAtomically(path("assertions"), joinAssertions(*lines)) ? PowerStatus::success : PowerStatus::error;
}

Result<void, PowerControlError> SimulatedPowerBackend::setClosedLidSleepDisabled(bool disabled)
{
    if (exists(path("root-domain-unavailable"))) {
        return Failure(PowerControlError::rootDomainUnavailable());
    }
    FileLock lock(path(".lock"));
    if (!lock.held()) {
        return Failure(PowerControlError::clamshellUpdateFailed(PowerStatus::error));
    }
    tidy();
    bool pruned = false;
    if (const auto lines = readAssertions(path("assertions"), pruned); lines && pruned) {
        (void)writeFileAtomically(path("assertions"), joinAssertions(*lines));
    }
    // As on the real machine, asking for the lid behaviour already in force changes nothing (and
    // writes nothing: every start asks for closed-lid sleep back).
    const std::string wanted = disabled ? "disabled\n" : "enabled\n";
    std::string current;
    if (readPlainFile(path("closed-lid-sleep"), maximumFileSize, current) == PlainFileRead::read && current == wanted) {
        return {};
    }
    if (!writeFileAtomically(path("closed-lid-sleep"), wanted)) {
        return Failure(PowerControlError::clamshellUpdateFailed(PowerStatus::error));
    }
    return {};
}

bool SimulatedPowerBackend::closedLidSleepDisabled() const
{
    std::string text;
    return readPlainFile(path("closed-lid-sleep"), maximumFileSize, text) == PlainFileRead::read
        && text.rfind("disabled", 0) == 0;
}

} // namespace quillfen
