#pragma once

#include "core/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillfen {

// What the system reports of changes inside watched folders (inotify), whoever makes them on this
// computer: each change is queued as the call that makes it returns, and read without waiting when
// asked, so that whatever was done before a `takeChanges` is among the changes it gives.
class FolderChanges {
public:
    // Changes that name no entry of the folder: the folder itself changed, was removed or moved, or its
    // watch ended.
    static bool concernsTheFolderItself(std::uint32_t change);
    // Whether the watch that reports the change has ended with it (its folder removed, or unwatched).
    static bool watchEnded(std::uint32_t change);

    // Whether the system's reports can be had; the first call asks for them. Folders on a network
    // (NFS, SMB, FUSE, 9P, Ceph, AFS) are never watched: changes made on another computer are not
    // reported there.
    bool available();
    // Watches the folder at `path` (not followed if a link; a folder only) for entries made, removed or
    // renamed in it, files written or their permissions, owner, times or links changed, and the folder
    // itself removed or moved: its watch, or -1 when it cannot be watched (not a folder, on a network,
    // or the system's limit of watches reached). The same folder watched again gives the same watch.
    int watch(const std::string& path);
    // The same for the file at `path` (not followed if a link), whatever name it is written through.
    int watchFile(const std::string& path);
    void unwatch(int watch);

    // Every change reported since the last call, in order: `change(watch, mask, name)`, the name empty
    // for a change of the folder itself. False when the system dropped changes (its queue was full) or
    // its reports could not be read: anything may then have changed.
    bool takeChanges(const std::function<void(int, std::uint32_t, std::string_view)>& change);

private:
    UniqueFd m_fd;
    bool m_asked = false;
};

} // namespace quillfen
