/*
 * Builds the error values of the temperature history and words them for the user. Each factory
 * fills the shared code, path and message fields as its kind needs, and problem() reads them back
 * by kind, so a factory and its case in problem() must change together. description() adds the
 * note about a file set aside.
 */
#include "core/history/TemperatureHistoryError.h"

#include <cerrno>
#include <cstring>

namespace quillfen {

namespace {

std::string fileName(const std::string& path)
{
    // A path without a slash is returned whole.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int knownCode(int code)
{
    // Zero or a negative number isn't a usable errno, and strerror(0) would describe a success.
    return code > 0 ? code : EIO;
}

} // namespace

TemperatureHistoryError::TemperatureHistoryError(Kind kind, int code, std::string path, std::string message)
    : m_kind(kind)
    , m_code(code)
    , m_path(std::move(path))
    , m_message(std::move(message))
{
}

TemperatureHistoryError TemperatureHistoryError::fileSystem(int code, std::string action, std::string path)
{
    return {Kind::fileSystem, knownCode(code), std::move(path), std::move(action)};
}

TemperatureHistoryError TemperatureHistoryError::lock(int code, std::string path)
{
    // The message stays empty because problem() words a lock failure from the code and path alone.
    return {Kind::lock, knownCode(code), std::move(path), {}};
}

TemperatureHistoryError TemperatureHistoryError::decoding(std::string message, std::string path)
{
    return {Kind::decoding, 0, std::move(path), std::move(message)};
}

TemperatureHistoryError TemperatureHistoryError::corruptFile(std::string path, std::string where)
{
    return {Kind::corruptFile, 0, std::move(path), std::move(where)};
}

TemperatureHistoryError TemperatureHistoryError::readOnly(int code, std::string path)
{
    return {Kind::readOnly, knownCode(code), std::move(path), {}};
}

TemperatureHistoryError TemperatureHistoryError::unsafeFolder(std::string folder, std::string refusal)
{
    return {Kind::unsafeFolder, 0, std::move(folder), std::move(refusal)};
}

TemperatureHistoryError TemperatureHistoryError::setAside(std::string setAsidePath) const
{
    // Works on a copy, so the original error keeps its own set-aside path.
    TemperatureHistoryError error = *this;
    error.m_setAsidePath = std::move(setAsidePath);
    return error;
}

std::string TemperatureHistoryError::description() const
{
    std::string text = problem();
    if (!m_setAsidePath.empty()) {
        text += " The file was kept as \u201C" + fileName(m_setAsidePath)
            + "\u201D; the samples that could be read were kept and recording goes on.";
    }
    return text;
}

std::string TemperatureHistoryError::problem() const
{
    const std::string name = "\u201C" + fileName(m_path) + "\u201D";
    switch (m_kind) {
    case Kind::fileSystem:
        // The message is the action and must fit after "Could not": "read" gives "Could not read
        // “a.json”: …".
        return "Could not " + m_message + " " + name + ": " + std::strerror(m_code) + ".";
    case Kind::lock:
        return "Could not lock " + name + " (POSIX error " + std::to_string(m_code) + ": " + std::strerror(m_code)
            + ").";
    case Kind::decoding:
        // Nothing follows the message, so it has to bring its own full stop.
        return "The data in " + name + " couldn\u2019t be read: " + m_message;
    case Kind::corruptFile:
        return "The file " + name + " couldn\u2019t be opened because it isn\u2019t in the correct format"
            + (m_message.empty() ? std::string(".") : " (" + m_message + ").");
    case Kind::readOnly:
        return "The folder of " + name + " can\u2019t be written (" + std::strerror(m_code)
            + "): the temperature history is shown, but recording is off.";
    case Kind::unsafeFolder:
        // Here the message is a complete sentence, and the quoted name is not used.
        return m_message + " The temperature history is neither read nor recorded there.";
    }
    // Reached only if the kind is none of the enumerators, since each case returns.
    return {};
}

} // namespace quillfen
