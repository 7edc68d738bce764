/*
 * Returns a path unchanged unless it lies under /proc/self/fd/ and stat succeeds, in which case
 * the file's status numbers are appended as text.
 */
#include "Quillfen/VideoEditor/Model/VideoEditorMediaIdentity.h"

#include <string_view>

#include <sys/stat.h>

namespace quillfen {

std::string videoEditorMediaIdentity(const std::string& path)
{
    constexpr std::string_view descriptors = "/proc/self/fd/";
    if (!path.starts_with(descriptors))
        return path;
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return path;
    // The separators keep neighbouring numbers apart: device 1 with inode 23 cannot read like
    // device 12 with inode 3.
    return path + "#" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":"
        + std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec) + "."
        + std::to_string(status.st_mtim.tv_nsec) + ":" + std::to_string(status.st_ctim.tv_sec) + "."
        + std::to_string(status.st_ctim.tv_nsec);
}

} // namespace quillfen
