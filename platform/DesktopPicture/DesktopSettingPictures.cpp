// The desktops' own picture settings: GNOME through gsettings, Xfce through xfconf-query.
#include "platform/DesktopPicture/DesktopPictureBackends.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <sstream>

namespace quillfen {

namespace {

constexpr const char* gnomeSchema = "org.gnome.desktop.background";
// GNOME reads the second key in its dark style, so setting just the first would leave the old
// picture there.
constexpr const char* gnomeKeys[] = {"picture-uri", "picture-uri-dark"};
constexpr const char* xfceChannel = "xfce4-desktop";

// Removes the line end that the tools print after a value, which would otherwise add an empty line
// to a snapshot. Leading spaces stay.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A GVariant string literal of `text` as gsettings reads it.
std::string variantString(const std::string& text)
{
    // Quotes and backslashes get a backslash in front, so that they don't end or alter the
    // literal: it's becomes 'it\'s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

std::string fileURI(const std::string& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded).toStdString();
}

DesktopPictureError toolFailure(const char* tool)
{
    return DesktopPictureError{std::string("The desktop's settings could not be changed (") + tool + " failed)."};
}

} // namespace

DesktopSettingsTool systemDesktopSettingsTool()
{
    return [](const std::string& program, const std::vector<std::string>& arguments) -> std::optional<std::string> {
        QStringList list;
        for (const auto& argument : arguments) {
            list << QString::fromStdString(argument);
        }
        QProcess process;
        // Keeps warnings on standard error out of the returned text, which snapshots store and
        // `imageProperties` parses.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QString::fromStdString(program), list);
        // Blocks the calling thread, with a separate limit for each wait. After the kill, a short
        // wait lets the child end before `process` is destroyed.
        if (!process.waitForStarted(5000) || !process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(1000);
            return std::nullopt;
        }
        // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            return std::nullopt;
        }
        return process.readAllStandardOutput().left(64 * 1024).toStdString();
    };
}

GnomeDesktopPicture::GnomeDesktopPicture(std::string stateFile, DesktopSettingsTool tool)
    : RememberingDesktopPicture(std::move(stateFile))
    , m_tool(std::move(tool))
{
}

// Writes one line for each key: the key, a tab and the value in the quoted form gsettings prints.
// If either key cannot be read there is no snapshot at all, so half a setting is never remembered.
std::optional<std::string> GnomeDesktopPicture::snapshot()
{
    std::string text;
    for (const char* key : gnomeKeys) {
        const auto value = m_tool("gsettings", {"get", gnomeSchema, key});
        if (!value) {
            return std::nullopt;
        }
        text += std::string(key) + "\t" + trimmed(*value) + "\n";
    }
    return text;
}

// The screen name is ignored because the setting holds for every screen. The first key that fails
// ends the call, and a key set before it keeps the new picture.
QCoro::Task<DesktopPictureResult> GnomeDesktopPicture::show(std::string, std::string file)
{
    const std::string uri = variantString(fileURI(file));
    for (const char* key : gnomeKeys) {
        if (!m_tool("gsettings", {"set", gnomeSchema, key, uri})) {
            co_return Failure(toolFailure("gsettings"));
        }
    }
    co_return DesktopPictureResult::success();
}

XfceDesktopPicture::XfceDesktopPicture(std::string stateFile, DesktopSettingsTool tool)
    : RememberingDesktopPicture(std::move(stateFile))
    , m_tool(std::move(tool))
{
}

// Returns an empty list both when the tool fails and when no property matches.
std::vector<std::string> XfceDesktopPicture::imageProperties()
{
    std::vector<std::string> properties;
    const auto listed = m_tool("xfconf-query", {"-c", xfceChannel, "-l"});
    if (!listed) {
        return properties;
    }
    std::istringstream lines(*listed);
    std::string line;
    const std::string suffix = "/last-image";
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // Accepts paths such as /backdrop/screen0/monitorHDMI-1/workspace0/last-image. The size
        // test comes before the subtraction, which would wrap around on a line shorter than the
        // suffix.
        if (line.rfind("/backdrop/", 0) == 0 && line.size() > suffix.size()
            && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            properties.push_back(line);
        }
    }
    return properties;
}

// A property that cannot be read is left out, and the others still make a snapshot; there is none
// only when nothing was read.
std::optional<std::string> XfceDesktopPicture::snapshot()
{
    std::string text;
    for (const auto& property : imageProperties()) {
        if (const auto value = m_tool("xfconf-query", {"-c", xfceChannel, "-p", property})) {
            text += property + "\t" + trimmed(*value) + "\n";
        }
    }
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

QCoro::Task<DesktopPictureResult> XfceDesktopPicture::show(std::string screenName, std::string file)
{
    // The closing slash keeps a name from matching a longer one: /monitorDP-1/ is not found in a
    // path with /monitorDP-10/.
    const std::string monitor = "/monitor" + screenName + "/";
    bool any = false;
    for (const auto& property : imageProperties()) {
        if (property.find(monitor) == std::string::npos) {
            continue;
        }
        // No stop at the first match: a monitor can have a property for each workspace, and all of
        // them get the picture.
        any = true;
        if (!m_tool("xfconf-query", {"-c", xfceChannel, "-p", property, "-s", file})) {
            co_return Failure(toolFailure("xfconf-query"));
        }
    }
    if (!any) {
        // `monitor` brings its own slashes, so HDMI-1 gives
        // /backdrop/screen0/monitorHDMI-1/workspace0/last-image. The property may not exist yet,
        // hence -n to create it and -t for its type. A failed listing also leads here.
        const std::string property = "/backdrop/screen0" + monitor + "workspace0/last-image";
        if (!m_tool("xfconf-query", {"-c", xfceChannel, "-p", property, "-n", "-t", "string", "-s", file})) {
            co_return Failure(toolFailure("xfconf-query"));
        }
    }
    co_return DesktopPictureResult::success();
}

} // namespace quillfen
