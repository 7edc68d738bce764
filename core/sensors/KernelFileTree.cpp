/*
 * Resolves the sysfs and procfs roots and reads the small text files below them. Readers build on
 * one another: a path goes through readSmallFile, then parseInteger, and any failure on the way
 * comes out as an empty optional rather than an error code. Folder listings come out as an empty
 * list instead. Nothing is cached, so each call sees the files and environment as they are then.
 */
#include "core/sensors/KernelFileTree.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quillfen::kernelfiles {

namespace {

// An unset and an empty variable both give the fallback. Trailing slashes are cut because callers
// append "/..." themselves: "/tmp/sys//" becomes "/tmp/sys", while a lone "/" is kept.
std::string rootFromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    std::string root(value);
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

} // namespace

std::string sysfsRoot()
{
    return rootFromEnvironment("HALVANE_SYSFS_ROOT", "/sys");
}

std::string procfsRoot()
{
    return rootFromEnvironment("HALVANE_PROCFS_ROOT", "/proc");
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    // Kernel files are small; anything larger than this is not one and is not read.
    constexpr std::size_t maximumFileSize = 1 << 20;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string contents;
    std::array<char, 8192> buffer{};
    while (true) {
        // A short read does not mean the end of a kernel file, so reading goes on until read
        // returns 0. A folder can be opened but fails here, and so gives nothing.
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        contents.append(buffer.data(), static_cast<std::size_t>(count));
        if (contents.size() > maximumFileSize) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return contents;
}

std::optional<std::int64_t> parseInteger(const std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1])) {
        --end;
    }
    std::size_t position = 0;
    if (position < end && (text[position] == '-' || text[position] == '+')) {
        ++position;
    }
    if (position == end) {
        return std::nullopt;
    }
    // Checking the digits first rejects what strtoll would accept or skip, such as leading spaces.
    // "-5\n" passes as -5, while "5 0" and "+" do not.
    for (std::size_t i = position; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const std::string number = text.substr(0, end);
    // strtoll sets errno only on failure, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    char* stop = nullptr;
    const long long value = std::strtoll(number.c_str(), &stop, 10);
    if (errno == ERANGE || stop != number.c_str() + number.size()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> readInteger(const std::string& path)
{
    const auto text = readSmallFile(path);
    if (!text) {
        return std::nullopt;
    }
    return parseInteger(*text);
}

std::vector<std::string> sortedEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(directory);
    // readdir has no fixed order; sorting makes the first entry predictable. The order is
    // bytewise, so "BAT10" comes before "BAT2".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quillfen::kernelfiles
