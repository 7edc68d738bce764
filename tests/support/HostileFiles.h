#pragma once

// What a hostile profile or a full disk does to the files the program keeps, made for one test inside
// folders of its own, so that nothing of the machine is touched.

#include "tests/support/TestSupport.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quillfen::testing {

// What a hostile profile puts where the program keeps a file, linked from the file's place: each is
// made inside a folder of the test, so that a save that wrongly follows the link harms nothing of the
// machine. `untouched` says whether the thing is still as it was made.
struct LinkedTarget {
    std::string what; // "a file of yours", "a FIFO", "a device", "a file of another user", "a missing file"
    std::string path;
    std::function<bool()> untouched;
};
// A regular file of the user's (a document or a dotfile outside the profile), a FIFO and a missing
// file always; as root also a character device (a twin of /dev/null) and a
// file that belongs to another user, the ways a user without root meets a link to a device or to a
// file outside what is theirs.
std::vector<LinkedTarget> hostileLinkTargets(const std::string& folder);
// Makes `link` a symbolic link to `target` (replacing whatever is at `link`); whether `link` still
// leads there is `linksTo`.
void makeLink(const std::string& target, const std::string& link);
bool linksTo(const std::string& link, const std::string& target);
// What a hostile profile puts in place of a file that the program reads at its start: a FIFO without
// a writer (an open that waits would wait for ever), a link to an endless device (a twin of /dev/zero
// made in the test's folder; root only) and a 500 MB file (sparse, so it costs no disk). `place` puts
// one at `path` (replacing what is there) and says whether it could.
struct HostileStoredFile {
    std::string what; // "a FIFO", "a link to a zero device", "a 500 MB file"
    std::function<bool(const std::string& path)> place;
};
std::vector<HostileStoredFile> hostileStoredFiles(const std::string& folder);

// A full disk for one test: a small file system of its own (tmpfs, which needs root; `ok()` says whether
// it could be mounted) at `path()`, unmounted with everything in it when the object goes. `fill()` takes
// every byte that is left, `release()` gives the room back.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes = 256 * 1024);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& path() const { return m_folder.path(); }
    std::string file(const std::string& name) const { return m_folder.file(name); }
    void fill();
    void release();

private:
    TemporaryDirectory m_folder;
    bool m_mounted = false;
};

// The permission bits of `path` (0 when it is missing).
mode_t permissionsOf(const std::string& path);

} // namespace quillfen::testing
