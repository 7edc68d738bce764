/*
 * Keeps the launch-at-login setting as one file on disk: registering writes it, unregistering
 * deletes it, and `status` reads it afresh on each call, so a change made by another program shows
 * at the next query. The constructor fixes the program path and the folder, either of which may be
 * empty, and the operations test for that before they touch the file system. Writing first makes
 * the folder chain, then passes the text of `entryContents` to the atomic writer. File system
 * failures come back as sentences that hold the path and the system's reason.
 */
#include "platform/LoginItem/XdgAutostartLoginItemService.h"

#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

std::string inQuotes(const std::string& text)
{
    return "“" + text + "”";
}

// Text of blanks alone gives an empty string. The carriage return is in the set because
// `std::getline` removes only the line feed, so a file with CRLF line ends still parses.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Creates `folder` and its missing parents (mode 0700 for new ones, as XDG folders are private).
bool makeFolders(const std::string& folder, int& error)
{
    std::string partial;
    std::size_t position = 0;
    while (position != std::string::npos) {
        // Starting one past the last slash skips the leading one: "/a/b" gives "/a", then "/a/b",
        // where `find` returns `npos`, `substr` takes the whole path and the loop ends.
        position = folder.find('/', position + 1);
        partial = folder.substr(0, position);
        if (partial.empty()) {
            continue;
        }
        // An existing parent is the usual case and no error. `EEXIST` also comes for a plain file
        // of that name, so the `stat` after the loop checks that the result is a folder.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

} // namespace

XdgAutostartLoginItemService::XdgAutostartLoginItemService(std::string executablePath, std::string autostartFolder)
    : m_executable(std::move(executablePath))
    , m_folder(autostartFolder.empty() ? defaultAutostartFolder() : std::move(autostartFolder))
{
}

std::string XdgAutostartLoginItemService::defaultAutostartFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/') {
        return std::string(configHome) + "/autostart";
    }
    std::string home;
    // `HOME` goes first, so a changed environment is respected; the password database answers only
    // when the variable is unset or not absolute.
    if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.config/autostart";
}

std::string XdgAutostartLoginItemService::entryPath() const
{
    return m_folder + "/" + entryFileName;
}

// The two passes must run in this order, since the second also escapes the backslashes added by
// the first. For `/opt/a$b` the first pass gives `"/opt/a\$b"` and the second `"/opt/a\\$b"`; one
// backslash in the path ends up as four.
std::string XdgAutostartLoginItemService::quotedExecArgument(const std::string& path)
{
    // First the quoting of the command line: inside double quotes, `"`, `` ` ``, `$` and `\` take a
    // backslash; `%` would start a field code, so it is doubled.
    std::string argument = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            argument += '\\';
        } else if (c == '%') {
            argument += '%';
        }
        argument += c;
    }
    argument += '"';
    // Then the escapes of a string value in the file.
    std::string value;
    for (const char c : argument) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string XdgAutostartLoginItemService::entryContents(const std::string& executablePath)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zentrova\n"
           "Exec="
        + quotedExecArgument(executablePath)
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus XdgAutostartLoginItemService::status() const
{
    if (m_executable.empty() || m_folder.empty()) {
        return LoginItemStatus::notFound;
    }
    std::ifstream in(entryPath());
    // A file that cannot be opened, for whatever reason, counts as not registered.
    if (!in) {
        return LoginItemStatus::notRegistered;
    }
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (!line.empty() && line.front() == '[') {
            // Any other group header turns the flag off again, so a `Hidden` key in a later group
            // has no effect.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) {
            continue;
        }
        if (trimmed(line.substr(0, equals)) == "Hidden" && trimmed(line.substr(equals + 1)) == "true") {
            return LoginItemStatus::notRegistered;
        }
    }
    return LoginItemStatus::enabled;
}

Result<void, LoginItemError> XdgAutostartLoginItemService::registerItem()
{
    if (m_executable.empty() || m_folder.empty()) {
        return Failure(LoginItemError{"Zentrova could not find its own program file."});
    }
    int error = 0;
    if (!makeFolders(m_folder, error)) {
        return Failure(LoginItemError{
            "The folder " + inQuotes(m_folder) + " could not be created: " + std::strerror(error) + "."});
    }
    // The entry is written whole and has no `Hidden` key, so registering also brings back an entry
    // that had been hidden.
    if (!writeFileAtomically(entryPath(), entryContents(m_executable))) {
        // Copied first, because building the message allocates memory and may change `errno`.
        const int writeError = errno;
        return Failure(LoginItemError{
            "The login item " + inQuotes(entryPath()) + " could not be written: " + std::strerror(writeError) + "."});
    }
    return {};
}

Result<void, LoginItemError> XdgAutostartLoginItemService::unregisterItem()
{
    if (m_folder.empty()) {
        return Failure(LoginItemError{"Zentrova could not find its autostart folder."});
    }
    // A file that is already gone is the wanted result, so unregistering twice succeeds. The
    // program path is not needed here.
    if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT) {
        const int removeError = errno;
        return Failure(LoginItemError{
            "The login item " + inQuotes(entryPath()) + " could not be removed: " + std::strerror(removeError) + "."});
    }
    return {};
}

} // namespace quillfen
