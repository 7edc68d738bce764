#include "core/power/SimulatedPowerBackend.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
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

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

struct AssertionLine {
    std::uint32_t id;
    std::string line;
};

std::vector<AssertionLine> parseAssertions(const std::string& text)
{
    std::vector<AssertionLine> result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        try {
            const unsigned long id = std::stoul(line.substr(0, tab));
            result.push_back({static_cast<std::uint32_t>(id), line});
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

bool exists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& contents)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

SimulatedPowerBackend::SimulatedPowerBackend(std::string directory)
    : m_directory(std::move(directory))
{
}

std::string SimulatedPowerBackend::path(const char* name) const
{
    return m_directory + "/" + name;
}

std::int32_t SimulatedPowerBackend::createAssertion(const std::string& type, const std::string& name, std::uint32_t& id)
{
    FileLock lock(path(".lock"));
    if (!lock.held()) {
        return PowerStatus::error;
    }
    auto lines = parseAssertions(readFile(path("assertions")));
    std::uint32_t next = 1;
    for (const auto& entry : lines) {
        if (entry.id >= next) {
            next = entry.id + 1;
        }
    }
    lines.push_back({next, std::to_string(next) + "\t" + type + "\t" + name});
    if (!writeFileAtomically(path("assertions"), joinAssertions(lines))) {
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
    auto lines = parseAssertions(readFile(path("assertions")));
    const auto before = lines.size();
    std::erase_if(lines, [id](const AssertionLine& entry) { return entry.id == id; });
    if (lines.size() == before) {
        return PowerStatus::notFound;
    }
    return writeFileAtomically(path("assertions"), joinAssertions(lines)) ? PowerStatus::success : PowerStatus::error;
}

Result<void, PowerControlError> SimulatedPowerBackend::setClosedLidSleepDisabled(bool disabled)
{
    if (exists(path("root-domain-unavailable"))) {
        return Failure(PowerControlError::rootDomainUnavailable());
    }
    if (!writeFileAtomically(path("closed-lid-sleep"), disabled ? "disabled\n" : "enabled\n")) {
        return Failure(PowerControlError::clamshellUpdateFailed(PowerStatus::error));
    }
    return {};
}

bool SimulatedPowerBackend::closedLidSleepDisabled() const
{
    const std::string text = readFile(path("closed-lid-sleep"));
    return text.rfind("disabled", 0) == 0;
}

} // namespace quillfen
