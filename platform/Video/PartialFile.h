#pragma once

// Files the media layer writes for the user (exports, stream copies) are written beside their
// destination under a hidden name and put in its place only once they are complete: a file already at
// the destination is replaced by a finished file or not at all. Header only, for the backend module
// and the features alike.

#include "core/NewFileMode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

// Makes a new empty file in the folder of `destination` for a file that is to take its place, as
// private as that folder (newFileModeFor); its path, or the failure's description in `error`.
inline std::optional<std::string> makePartialFileBeside(const std::string& destination, std::string& error)
{
    const std::filesystem::path path(destination);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const std::string pattern = (folder / ("." + path.filename().string() + ".partial-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    ::fchmod(descriptor, newFileModeFor(destination));
    ::close(descriptor);
    return std::string(name.data());
}

// Readies `path` for a writer that opens it by name (FFmpeg's file protocol keeps the mode of a file it
// empties): made, or emptied, without following a link in its place, refused unless it is a regular
// file, and given its folder's privacy (newFileModeFor) before any data is written. The failure's
// description, or none.
inline std::optional<std::string> prepareFileForWriter(const std::string& path)
{
    const mode_t mode = newFileModeFor(path);
    const int descriptor
        = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (descriptor < 0)
        return std::string(errno == ELOOP ? "a link stands in its place" : std::strerror(errno));
    struct stat status { };
    std::optional<std::string> failure;
    if (::fstat(descriptor, &status) != 0)
        failure = std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        failure = "it is not a regular file";
    else if (::fchmod(descriptor, mode) != 0)
        failure = std::strerror(errno);
    ::close(descriptor);
    return failure;
}

// Puts the complete file `partial` in the place of `destination` in one step; the failure's
// description, or none. The partial file is removed when it cannot be put in place.
inline std::optional<std::string> putPartialFileInPlace(const std::string& partial, const std::string& destination)
{
    std::error_code error;
    std::filesystem::rename(partial, destination, error);
    if (!error)
        return std::nullopt;
    std::remove(partial.c_str());
    return error.message();
}

} // namespace quillfen
