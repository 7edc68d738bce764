#pragma once

// Files the media layer writes for the user (exports, stream copies) are written beside their
// destination under a hidden name and put in its place only once they are complete: a file already at
// the destination is replaced by a finished file or not at all. Header only, for the backend module
// and the features alike.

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

// Makes a new empty file, readable by all, in the folder of `destination` for a file that is to take
// its place; its path, or the failure's description in `error`.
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
    ::fchmod(descriptor, 0644);
    ::close(descriptor);
    return std::string(name.data());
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
