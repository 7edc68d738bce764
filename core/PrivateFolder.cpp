#include "core/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

Result<void, std::string> refused(const std::string& folder, const char* why)
{
    return Failure("The folder " + folder + " " + why + ".");
}

// The user's private group (the group of the user's own name, with no other members, that Debian and
// others give each user): a folder that only it may write to is still the user's alone.
bool isPrivateGroup(gid_t gid)
{
    if (gid != ::getegid())
        return false;
    std::vector<char> userBuffer(16384);
    std::vector<char> groupBuffer(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    group entry{};
    group* foundGroup = nullptr;
    return ::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &foundUser) == 0
        && foundUser != nullptr && ::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) == 0
        && foundGroup != nullptr && std::strcmp(foundGroup->gr_name, foundUser->pw_name) == 0
        && (foundGroup->gr_mem == nullptr || foundGroup->gr_mem[0] == nullptr);
}

Result<void, std::string> checkExisting(const std::string& folder, const struct stat& info)
{
    if (!S_ISDIR(info.st_mode))
        return refused(folder, "is not a folder");
    if (info.st_uid != ::geteuid())
        return refused(folder, "belongs to another user");
    if ((info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && !isPrivateGroup(info.st_gid)))
        return refused(folder, "can be changed by other users");
    return {};
}

} // namespace

std::optional<std::string> userHomeFolder()
{
    if (const char* home = std::getenv("HOME"); isAbsolute(home))
        return std::string(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int status = 0;
    while ((status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
        && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (status == 0 && found != nullptr && isAbsolute(found->pw_dir))
        return std::string(found->pw_dir);
    return std::nullopt;
}

int makeOwnerOnlyFolder(const std::string& folder)
{
    // Owner only, and so is every missing folder on its way: the folders hold the user's own notes,
    // calendar entries, recordings and history.
    const std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    std::filesystem::path partial;
    for (auto part = path.begin(); part != path.end() && std::next(part) != path.end(); ++part) {
        partial /= *part;
        if (!part->empty() && *part != "/" && *part != "." && *part != "..")
            (void)::mkdir(partial.c_str(), 0700);
    }
    if (::mkdir(folder.c_str(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

Result<void, std::string> checkPrivateFolder(const std::string& folder)
{
    struct stat info { };
    if (::stat(folder.c_str(), &info) == 0)
        return checkExisting(folder, info);
    if (errno != ENOENT)
        return {}; // a path that cannot be a folder yet: saving there fails and says so
    const std::string parent = std::filesystem::path(folder).parent_path().string();
    struct stat parentInfo { };
    if (parent.empty() || ::stat(parent.c_str(), &parentInfo) != 0 || !S_ISDIR(parentInfo.st_mode)
        || (parentInfo.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return {};
    }
    return ensurePrivateFolder(folder);
}

Result<void, std::string> ensurePrivateFolder(const std::string& folder)
{
    // Something else in the folder's place is refused below by what it is.
    if (const int error = makeOwnerOnlyFolder(folder); error != 0 && error != ENOTDIR)
        return Failure("The folder " + folder + " could not be made: " + std::strerror(error) + ".");
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0)
        return Failure("The folder " + folder + " could not be made: " + std::strerror(errno) + ".");
    return checkExisting(folder, info);
}

} // namespace quillfen
