#pragma once

// The mode a file the program makes gets: owner read-write, and read for the group and for others only
// where the folder it is made in lets them in. A file in a private folder (everything under the
// profile) is private; a file exported into a folder everybody reads stays readable, as before. Header
// only, for the backend modules as well.

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace quillfen {

// The mode for a new file at `path`; owner-only when its folder cannot be looked at.
inline mode_t newFileModeFor(const std::string& path)
{
    const std::filesystem::path file(path);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : std::string(".");
    struct stat status { };
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return 0600;
    return 0600 | (status.st_mode & 0044);
}

} // namespace quillfen
