/*
 * Works out which platform plugins would be tried, in order, from the command line, the
 * environment or the session type, and probes each display server by opening a connection and
 * closing it again. A probe reports its result as a string: empty means usable, anything else is
 * the reason for the failure. The first usable platform, or the first that needs no display
 * server, ends the check with nothing. When every candidate fails, the collected reasons go to
 * standard error and the exit status is 1.
 */
#include "Quillfen/App/GraphicalSession.h"

#include <QLibraryInfo>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quillfen {

namespace {

// An unset variable and one set to nothing both give an empty string, so callers cannot and need
// not tell them apart.
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The value of a Qt command-line option ("-platform NAME", "--platform=NAME"), or nothing.
std::optional<std::string> option(int argc, char** argv, std::string_view name)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // With one dash dropped, "--platform" and "-platform" go through the same comparison.
        if (argument.rfind("--", 0) == 0) {
            argument.remove_prefix(1);
        }
        // The size test comes first: it guards argument[0] and the substr calls against an empty
        // or short argument. This compares only the beginning, so "-platformtheme" also passes for
        // "platform"; its rest, "theme", is neither empty nor begins with "=", and the loop moves
        // on.
        if (argument.size() < name.size() + 1 || argument[0] != '-' || argument.substr(1, name.size()) != name) {
            continue;
        }
        const std::string_view rest = argument.substr(1 + name.size());
        if (rest.empty() && i + 1 < argc) {
            return std::string(argv[i + 1]);
        }
        if (!rest.empty() && rest.front() == '=') {
            return std::string(rest.substr(1));
        }
    }
    return std::nullopt;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator, find gives npos, which is cut to the text's size so that
        // the last part is taken and the loop ends. For "xcb;" the first turn stores "xcb" and
        // sets start to 4, the second finds nothing between 4 and 4, and start becomes 5. Empty
        // parts are dropped this way.
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Whether a platform plugin whose file starts with `filePrefix` ("libqxcb") is installed where Qt
// looks for platform plugins. When none of those folders can be read, it is taken to be there.
bool pluginInstalled(const std::string& filePrefix)
{
    std::vector<std::string> folders;
    for (const std::string& entry : split(environment("QT_QPA_PLATFORM_PLUGIN_PATH"), ':')) {
        folders.push_back(entry);
    }
    for (const std::string& entry : split(environment("QT_PLUGIN_PATH"), ':')) {
        folders.push_back(entry + "/platforms");
    }
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    bool anyReadable = false;
    for (const std::string& folder : folders) {
        std::error_code error;
        // With the error code given, a folder that cannot be opened yields an empty range instead
        // of an exception, and the next one is tried.
        for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
            anyReadable = true;
            // Only the beginning of the name is compared, so "libqwayland" is found in
            // "libqwayland-egl.so" as well as in "libqwayland-generic.so".
            if (file.path().filename().string().rfind(filePrefix, 0) == 0) {
                return true;
            }
        }
    }
    return !anyReadable;
}

std::string inQuotes(const std::string& text)
{
    return "\"" + text + "\"";
}

// Why the X server cannot be used; empty when it can.
std::string xcbProblem(const std::optional<std::string>& displayArgument)
{
    const std::string display = displayArgument.value_or(environment("DISPLAY"));
    const std::string shown = displayArgument ? "the display " + inQuotes(display) : "DISPLAY=" + inQuotes(display);
    if (display.empty()) {
        return displayArgument ? "the -display argument is empty" : "DISPLAY is not set";
    }
    if (!pluginInstalled("libqxcb")) {
        return "the \"xcb\" platform plugin is not installed (" + shown + ")";
    }
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect does not return null on failure but a connection in an error state, so the state
    // has to be asked for, and a failed connection has to be released too.
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    return failed ? "no X server answers at " + shown : std::string();
}

// Why the Wayland compositor cannot be used; empty when it can.
std::string waylandProblem(const std::string& plugin)
{
    const std::string name = environment("WAYLAND_DISPLAY");
    const std::string display = name.empty() ? "wayland-0" : name; // the Wayland library's default
    const std::string shown = name.empty() ? "WAYLAND_DISPLAY is not set" : "WAYLAND_DISPLAY=" + inQuotes(name);
    if (!pluginInstalled("libqwayland")) {
        return "the " + inQuotes(plugin) + " platform plugin is not installed (" + shown + ")";
    }
    std::string path = display;
    // The name is never empty here, so front() is valid. An absolute name is the socket path
    // itself; "wayland-0" with the run-time folder "/run/user/1000" becomes
    // "/run/user/1000/wayland-0".
    if (display.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return shown + ", but XDG_RUNTIME_DIR is not set";
        }
        path = runtime + "/" + display;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal size is refused as well, because the copy below includes the terminating null.
    if (path.size() >= sizeof address.sun_path) {
        return shown + ", but its socket path is too long";
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The socket file's existence is not enough: connecting succeeds only while a process listens
    // on it.
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected ? std::string() : "no Wayland compositor answers at " + inQuotes(path) + " (" + shown + ")";
}

} // namespace

std::optional<int> checkGraphicalSession(int argc, char** argv)
{
    // Kept as an optional because the final message names the source of the choice, argument or
    // variable.
    const auto platformArgument = option(argc, argv, "platform");
    const std::string chosen = platformArgument.value_or(environment("QT_QPA_PLATFORM"));
    // Unset, Qt tries Wayland first in a Wayland session and X11 otherwise or after it.
    std::vector<std::string> platforms = split(chosen, ';');
    if (platforms.empty()) {
        if (environment("XDG_SESSION_TYPE") == "wayland") {
            platforms.push_back("wayland");
        }
        platforms.push_back("xcb");
    }

    std::vector<std::string> tried;
    for (const std::string& entry : platforms) {
        const std::string plugin = entry.substr(0, entry.find(':')); // "xcb:option=value"
        std::string problem;
        if (plugin == "xcb") {
            problem = xcbProblem(option(argc, argv, "display"));
        } else if (plugin.rfind("wayland", 0) == 0) {
            // The prefix test also takes variants such as "wayland-egl"; the plugin's full name is
            // kept for the message.
            problem = waylandProblem(plugin);
        } else {
            return std::nullopt; // no display server to check (offscreen, minimal, vnc, eglfs, ...)
        }
        if (problem.empty()) {
            // One usable platform is enough: for "wayland;xcb" with only an X server running, the
            // Wayland reason is collected and then discarded here.
            return std::nullopt;
        }
        tried.push_back("platform plugin " + inQuotes(plugin) + ": " + problem);
    }

    std::string message = "Zentrova needs a graphical session, and none could be reached.\n";
    for (const std::string& line : tried) {
        message += "  Tried the " + line + ".\n";
    }
    message += chosen.empty() ? "  (QT_QPA_PLATFORM is not set.)\n"
                              : "  (The platform was chosen by "
            + std::string(platformArgument ? "the -platform argument" : "QT_QPA_PLATFORM") + "=" + inQuotes(chosen)
            + ".)\n";
    message += "Start Zentrova from a desktop session, or point DISPLAY at a running X server (under Wayland, "
               "XWayland's).\n";
    std::fputs(message.c_str(), stderr);
    return 1;
}

} // namespace quillfen
