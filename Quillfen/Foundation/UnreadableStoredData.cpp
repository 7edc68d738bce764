#include "Quillfen/Foundation/UnreadableStoredData.h"

#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include "Quillfen/Foundation/Logging.h"
#include "core/AtomicFile.h"
#include "core/PrivateFolder.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace quillfen {

namespace {

QUILLFEN_LOGGING_CATEGORY(lcStoredData, "StoredData")

QString unreadableStamp(Date now)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(now.unixTime())), Qt::UTC)
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

} // namespace

std::optional<std::string> keepUnreadableStoredData(
    const std::string& folder, const std::string& key, const std::string& data, Date now)
{
    if (folder.empty()) {
        return std::nullopt; // nowhere to keep it (a model made without a data folder)
    }
    const QString stamp = unreadableStamp(now);
    const QString directory = QString::fromStdString(folder) + QStringLiteral("/Unreadable");
    const QString path = directory + QLatin1Char('/') + QString::fromStdString(key) + QLatin1Char(' ') + stamp
        + QStringLiteral(".json");
    if (const int made = makeOwnerOnlyFolder(directory.toStdString()); made != 0) {
        qCWarning(lcStoredData) << "The unreadable" << key.c_str() << "could not be kept:" << std::strerror(made);
        return std::nullopt;
    }
    if (auto saved = saveFileAtomically(path.toStdString(), data, 0600); !saved) {
        qCWarning(lcStoredData) << "The unreadable" << key.c_str()
                                << "could not be kept:" << saved.error().message.c_str();
        return std::nullopt;
    }
    qCWarning(lcStoredData) << "The stored" << key.c_str() << "could not be read whole; it goes on with what did read"
                            << "and the stored data was kept in" << path;
    return path.toStdString();
}

std::optional<std::string> keepUnreadableStoredValue(
    const std::string& folder, const std::string& key, const SettingsValue& value, Date now)
{
    if (const SettingsData* data = value.asData()) {
        return keepUnreadableStoredData(folder, key, settingsDataString(*data), now);
    }
    return keepUnreadableStoredData(folder, key, settingsFileText(SettingsDictionary{{key, value}}), now);
}

std::optional<std::string> setAsideUnreadableItem(const std::string& path, const std::string& folder, Date now)
{
    if (folder.empty()) {
        return std::nullopt;
    }
    const std::string directory = folder + "/Unreadable";
    if (const int made = makeOwnerOnlyFolder(directory); made != 0) {
        qCWarning(lcStoredData) << "An unreadable item could not be set aside:" << std::strerror(made);
        return std::nullopt;
    }
    // The time goes before the extension ("Synth Studio <time>.quilloop"), when the name has one of
    // letters alone: what follows the last dot of "Recording 10.30" is no extension.
    const std::string name = std::filesystem::path(path).filename().string();
    std::string stem = name;
    std::string extension;
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0 && dot + 1 < name.size()
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(),
            [](unsigned char c) { return std::isalpha(c) != 0; })) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string base = directory + "/" + stem + " " + unreadableStamp(now).toStdString();
    for (int copy = 1; copy < 100; ++copy) {
        const std::string candidate = base + (copy == 1 ? std::string() : " " + std::to_string(copy)) + extension;
        std::error_code taken;
        if (std::filesystem::symlink_status(candidate, taken).type() != std::filesystem::file_type::not_found) {
            continue;
        }
        // Moved, never copied: a link stays a link, a FIFO is never opened.
        if (std::rename(path.c_str(), candidate.c_str()) != 0) {
            qCWarning(lcStoredData) << "An unreadable item could not be set aside:" << std::strerror(errno);
            return std::nullopt;
        }
        qCWarning(lcStoredData) << "An unreadable item was set aside in" << candidate.c_str();
        return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> readStoredStringList(
    SettingsStore& store, const std::string& key, const std::string& folder, Date now)
{
    std::vector<std::string> strings;
    const std::optional<SettingsValue> value = store.value(key);
    if (!value) {
        return strings;
    }
    const SettingsArray* array = value->asArray();
    bool complete = array != nullptr;
    if (array) {
        for (const SettingsValue& element : *array) {
            if (const std::string* text = element.asString()) {
                strings.push_back(*text);
            } else {
                complete = false;
            }
        }
    }
    // A registered default is never damaged: what does not read is the stored value. Once it is
    // kept, the strings that did read take its place.
    if (!complete && keepUnreadableStoredValue(folder, key, *value, now)) {
        store.setValue(key, SettingsValue(strings));
    }
    return strings;
}

} // namespace quillfen
