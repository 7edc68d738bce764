/*
 * Builds awkward file system objects in a folder the caller gives, and pairs each with a closure
 * that checks it or puts it in place. The closures capture their paths by value, so they outlive
 * the function that made them, but they need the folder to remain. Kinds that the system refuses
 * to create, such as devices without the needed privilege, are left out of the lists, so callers
 * should loop over what they get. A small mounted file system stands in for a full disk.
 */
#include "tests/support/HostileFiles.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillfen::testing {

std::vector<LinkedTarget> hostileLinkTargets(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<LinkedTarget> targets;
    const std::string own = folder + "/your own file";
    // The mode is set explicitly after writing because the umask could otherwise yield something
    // other than the 0644 checked below.
    writeFile(own, "# a file of the user's\n");
    ::chmod(own.c_str(), 0644);
    targets.push_back({"a file of yours", own, [own] {
                           struct stat info { };
                           // lstat looks at the path itself, so a link put in the file's place
                           // fails the check even if it leads to identical text.
                           return ::lstat(own.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                               && (info.st_mode & 07777) == 0644 && readFile(own) == "# a file of the user's\n";
                       }});
    const std::string fifo = folder + "/fifo";
    if (::mkfifo(fifo.c_str(), 0600) == 0) {
        targets.push_back({"a FIFO", fifo, [fifo] {
                               struct stat info { };
                               return ::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
                           }});
    }
    const std::string device = folder + "/null-device";
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        targets.push_back({"a device", device, [device] {
                               struct stat info { };
                               return ::lstat(device.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
                           }});
    }
    const std::string foreign = folder + "/another user's file";
    writeFile(foreign, "not yours\n");
    // Giving a file away needs root. Otherwise the file is removed again, so the folder holds no
    // entry without a target in the list.
    if (::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0) {
        targets.push_back({"a file of another user", foreign, [foreign] {
                               struct stat info { };
                               return ::lstat(foreign.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                                   && info.st_uid == 65534 && readFile(foreign) == "not yours\n";
                           }});
    } else {
        std::filesystem::remove(foreign);
    }
    const std::string missing = folder + "/missing";
    targets.push_back({"a missing file", missing, [missing] {
                           struct stat info { };
                           // A save that followed the link would create this file, and lstat would
                           // then succeed. A dangling link here counts as a change too.
                           return ::lstat(missing.c_str(), &info) != 0;
                       }});
    return targets;
}

void makeLink(const std::string& target, const std::string& link)
{
    std::error_code error;
    // Removal acts on the link and not on its target, and a path that is already absent is no
    // error. The creation below has no error code, so its failure throws.
    std::filesystem::remove(link, error);
    std::filesystem::create_directories(std::filesystem::path(link).parent_path(), error);
    std::filesystem::create_symlink(target, link);
}

bool linksTo(const std::string& link, const std::string& target)
{
    std::error_code error;
    // The stored text is compared, not the resolved file: a relative link to the same target does
    // not match an absolute path.
    return std::filesystem::is_symlink(std::filesystem::symlink_status(link, error))
        && std::filesystem::read_symlink(link, error).string() == target;
}

std::vector<HostileStoredFile> hostileStoredFiles(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    // Frees the place and makes its parent folder. Errors are dropped here because the creation
    // that follows reports whether it worked.
    const auto clear = [](const std::string& path) {
        std::error_code error;
        std::filesystem::remove(path, error);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    };
    std::vector<HostileStoredFile> files;
    files.push_back({"a FIFO", [clear](const std::string& path) {
                         clear(path);
                         return ::mkfifo(path.c_str(), 0600) == 0;
                     }});
    const std::string zero = folder + "/zero-device";
    if (::mknod(zero.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0) {
        files.push_back({"a link to a zero device", [clear, zero](const std::string& path) {
                             clear(path);
                             return ::symlink(zero.c_str(), path.c_str()) == 0;
                         }});
    }
    files.push_back({"a 500 MB file", [clear](const std::string& path) {
                         clear(path);
                         const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                         // ftruncate sets the length to 524288000 bytes without writing data.
                         const bool made = fd >= 0 && ::ftruncate(fd, 500LL * 1024 * 1024) == 0;
                         if (fd >= 0) {
                             ::close(fd);
                         }
                         return made;
                     }});
    return files;
}

SmallFileSystem::SmallFileSystem(std::size_t bytes)
{
    // The default of 256 * 1024 gives "size=262144,mode=0700".
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", m_folder.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH detaches the mount even while a file in it is open. This body runs before
    // `m_folder` is destroyed, so the folder is no longer a mount point by then.
    if (m_mounted) {
        ::umount2(m_folder.path().c_str(), MNT_DETACH);
    }
}

// Needs `ok()` to be true, since it writes until the file system refuses.
void SmallFileSystem::fill()
{
    const int fd = ::open(file(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    const std::string block(4096, 'f');
    // Whole blocks go first, at most 64 of them in 262144 bytes; single bytes then use up any
    // remainder too small for a block.
    while (::write(fd, block.data(), block.size()) > 0) { }
    while (::write(fd, block.data(), 1) > 0) { }
    ::close(fd);
}

void SmallFileSystem::release()
{
    ::unlink(file(".filler").c_str());
}

mode_t permissionsOf(const std::string& path)
{
    struct stat info { };
    // A link reports its own bits, not its target's. The mask keeps the set-id and sticky bits,
    // and 0 can also mean an existing file with no permissions.
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

} // namespace quillfen::testing
