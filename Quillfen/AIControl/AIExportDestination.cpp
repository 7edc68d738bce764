#include "Quillfen/AIControl/AIExportDestination.h"

#include "Quillfen/AIWorkspace/AIWorkspaceFileSystem.h"
#include "core/PrivateFolder.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <cerrno>

namespace quillfen {

namespace {

constexpr std::size_t exportNameLimit = 80;
constexpr const char* exportsFolderName = "Exports";

bool isAllowedNameCharacter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_'
        || c == '-';
}

// The name with each character outside the allowed set made "-" (one for each character, however many
// bytes it takes in UTF-8), then trimmed of the spaces at its ends (the only blanks left) and cut to the
// limit; every character left is one byte.
std::string exportBaseName(const std::string& name)
{
    std::string base;
    for (const char byte : name) {
        const auto c = static_cast<unsigned char>(byte);
        // The continuation bytes of a UTF-8 sequence belong to the character its lead byte replaced.
        if ((c & 0xC0) == 0x80)
            continue;
        base += isAllowedNameCharacter(c) ? byte : '-';
    }
    const auto first = base.find_first_not_of(' ');
    if (first == std::string::npos)
        return "Export";
    base = base.substr(first, base.find_last_not_of(' ') - first + 1);
    base.resize(std::min(base.size(), exportNameLimit));
    return base;
}

} // namespace

Result<std::filesystem::path, std::string> exportDestinationPath(
    const std::filesystem::path& workspaceRoot, const std::string& name, const std::string& extension)
{
    const std::filesystem::path folder = workspaceRoot / exportsFolderName;
    std::error_code error;
    error = std::error_code(makeOwnerOnlyFolder(workspaceRoot.string()), std::generic_category());
    if (error)
        return Failure(error.message());
    // Like every tool of the workspace, below its root no symbolic link is followed: a linked
    // "Exports" would put the export outside the workspace.
    auto root = workspacefs::openFolderAtPath(workspaceRoot.string());
    if (!root)
        return Failure(std::generic_category().message(root.error()));
    if (const int made = workspacefs::makeFolder(root.value().get(), exportsFolderName); made != 0 && made != EEXIST)
        return Failure(std::generic_category().message(made));
    if (const auto status = workspacefs::entryStatus(root.value().get(), exportsFolderName);
        status && S_ISLNK(status.value().st_mode))
        return Failure(
            std::string("The AI Workspace's Exports folder is a symbolic link; nothing is exported through it."));
    if (auto exports = workspacefs::openFolder(root.value().get(), exportsFolderName); !exports)
        return Failure(std::generic_category().message(exports.error()));
    const std::string base = exportBaseName(name);
    std::filesystem::path candidate = folder / (base + "." + extension);
    // A dangling link counts as taken: writing through it would put the export somewhere else.
    for (int number = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, error)); ++number)
        candidate = folder / (base + " " + std::to_string(number) + "." + extension);
    return candidate;
}

} // namespace quillfen
