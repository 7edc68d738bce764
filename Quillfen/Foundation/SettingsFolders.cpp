#include "Quillfen/Foundation/SettingsFolders.h"

#include <cstdlib>
#include <filesystem>

namespace quillfen {

namespace {

constexpr const char* applicationFolderName = "com.quillfen.Halvane";

bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string temporaryFolder()
{
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

// `$<variable>`, else `<home>/<underHome>`, else the temporary folder; then the application's folder.
std::string applicationFolder(const char* variable, const char* underHome)
{
    if (const char* base = std::getenv(variable); isAbsolute(base))
        return std::string(base) + "/" + applicationFolderName;
    if (const auto home = userHomeFolder())
        return *home + "/" + underHome + "/" + applicationFolderName;
    return temporaryFolder() + "/" + applicationFolderName;
}

} // namespace

std::string applicationConfigFolder()
{
    return applicationFolder("XDG_CONFIG_HOME", ".config");
}

std::string applicationDataFolder()
{
    return applicationFolder("XDG_DATA_HOME", ".local/share");
}

} // namespace quillfen
