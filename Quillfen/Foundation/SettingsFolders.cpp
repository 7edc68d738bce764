/*
 * Works out the folders for configuration, data, shipped resources and documents from environment
 * variables, the home folder and the executable's place. The configuration and data folders share
 * one fallback chain, and nothing here creates a folder, so a returned path may not exist yet.
 */
#include "Quillfen/Foundation/SettingsFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>

namespace quillfen {

namespace {

constexpr const char* applicationFolderName = "com.quillfen.Halvane";

// A relative value such as "conf" counts as unset, so the result does not depend on the working
// folder; null covers an unset variable.
bool isAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

std::string temporaryFolder()
{
    // With an error code the lookup reports failure instead of throwing.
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

std::string applicationResourceFolder()
{
    if (const char* bundle = std::getenv("HALVANE_RESOURCE_BUNDLE"); bundle != nullptr && *bundle != '\0') {
        return bundle;
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::path() : executable.parent_path();
    // An executable in /opt/q/bin gives /opt/q/share/quillfen/Quillfen_Quillfen.bundle.
    const auto installed = folder.parent_path() / "share" / "quillfen" / "Quillfen_Quillfen.bundle";
    if (std::filesystem::is_directory(installed, error)) {
        return installed.string();
    }
    return (folder / "Quillfen_Quillfen.bundle").string();
}

std::string userDocumentsFolder()
{
    // Qt may name a folder that does not exist, hence the check on disk.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return documents.toStdString();
    }
    return userHomeFolder().value_or(QDir::homePath().toStdString());
}

} // namespace quillfen
