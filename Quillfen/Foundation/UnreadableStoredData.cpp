#include "Quillfen/Foundation/UnreadableStoredData.h"

#include "Quillfen/Foundation/SettingsFileFormat.h"
#include "Quillfen/Foundation/SettingsStore.h"

#include "Quillfen/Foundation/Clock.h"
#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Foundation/TaskHandle.h"
#include "core/AtomicFile.h"
#include "core/PrivateFolder.h"
#include "core/UniqueFd.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace {

QUILLFEN_LOGGING_CATEGORY(lcStoredData, "StoredData")

constexpr const char* unreadableFolderName = "Unreadable";

QString unreadableStamp(Date now)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(now.unixTime())), Qt::UTC)
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

std::string quotedPath(const std::string& path)
{
    return "\u201C" + path + "\u201D";
}

// Opens "<folder>/Unreadable", made owner-only when it is missing. It is the program's own folder:
// opened without following a link, and only a folder of this user that nobody else can change, so
// that nothing set aside ever leaves the profile. The failure is a sentence that names the folder.
Result<UniqueFd, std::string> openSetAsideFolder(const std::string& folder)
{
    const std::string directory = folder + "/" + unreadableFolderName;
    if (const int made = makeOwnerOnlyFolder(folder); made != 0) {
        return Failure("The folder " + quotedPath(folder) + " could not be made: " + std::strerror(made) + ".");
    }
    const UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid()) {
        return Failure("The folder " + quotedPath(folder) + " could not be opened: " + std::strerror(errno) + ".");
    }
    if (::mkdirat(parent.get(), unreadableFolderName, 0700) != 0 && errno != EEXIST) {
        return Failure("The folder " + quotedPath(directory) + " could not be made: " + std::strerror(errno) + ".");
    }
    UniqueFd opened(::openat(parent.get(), unreadableFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info { };
    if (!opened.valid()) {
        const int code = errno;
        if (::fstatat(parent.get(), unreadableFolderName, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode)) {
                return Failure(quotedPath(directory) + " is a link, not a folder of the program's own.");
            }
            if (!S_ISDIR(info.st_mode)) {
                return Failure(quotedPath(directory) + " is not a folder.");
            }
        }
        return Failure("The folder " + quotedPath(directory) + " could not be opened: " + std::strerror(code) + ".");
    }
    if (::fstat(opened.get(), &info) != 0) {
        return Failure("The folder " + quotedPath(directory) + " could not be read: " + std::strerror(errno) + ".");
    }
    if (info.st_uid != ::geteuid()) {
        return Failure(quotedPath(directory) + " belongs to another user.");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Failure(quotedPath(directory) + " can be changed by other users.");
    }
    return opened;
}

// Keeps `data` as keepUnreadableStoredData does (`folder` not empty), saying nothing: the kept file's
// path, or why it could not be kept.
Result<std::string, std::string> keptCopy(
    const std::string& folder, const std::string& key, const std::string& data, Date now)
{
    const auto directory = openSetAsideFolder(folder);
    if (!directory) {
        return Failure(directory.error());
    }
    const std::string base = key + " " + unreadableStamp(now).toStdString();
    std::string name;
    int code = EEXIST;
    for (int copy = 1; copy < 100 && code == EEXIST; ++copy) {
        name = base + (copy == 1 ? std::string() : " " + std::to_string(copy)) + ".json";
        code = saveFileAtomicallyAt(directory.value().get(), name, data, 0600, /*replace=*/false);
    }
    if (code != 0) {
        return Failure(std::string(std::strerror(code)));
    }
    return folder + "/" + unreadableFolderName + "/" + name;
}

void warnNotKept(const std::string& key, const std::string& reason)
{
    qCWarning(lcStoredData) << "The unreadable" << key.c_str() << "could not be kept:" << reason.c_str();
}

void sayKept(const std::string& key, const std::string& path)
{
    qCWarning(lcStoredData) << "The stored" << key.c_str() << "could not be read whole; it goes on with what did read"
                            << "and the stored data was kept in" << path.c_str();
}

} // namespace

std::optional<std::string> keepUnreadableStoredData(
    const std::string& folder, const std::string& key, const std::string& data, Date now)
{
    if (folder.empty()) {
        return std::nullopt; // nowhere to keep it (a model made without a data folder)
    }
    auto kept = keptCopy(folder, key, data, now);
    if (!kept) {
        warnNotKept(key, kept.error());
        return std::nullopt;
    }
    sayKept(key, kept.value());
    return std::move(kept).value();
}

namespace {

// What is kept of a stored value: a data value's bytes, any other value's entry in the settings file.
std::string keptText(const std::string& key, const SettingsValue& value)
{
    if (const SettingsData* data = value.asData()) {
        return settingsDataString(*data);
    }
    return settingsFileText(SettingsDictionary{{key, value}});
}

} // namespace

std::optional<std::string> keepUnreadableStoredValue(
    const std::string& folder, const std::string& key, const SettingsValue& value, Date now)
{
    return keepUnreadableStoredData(folder, key, keptText(key, value), now);
}

struct UnreadableStoredList::Retry {
    std::function<void()> save;
    TaskHandle task;
    // Held weakly by the task, which stops once the list has gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

UnreadableStoredList::UnreadableStoredList()
    : m_retry(std::make_unique<Retry>())
{
}

UnreadableStoredList::~UnreadableStoredList()
{
    m_retry->task.cancel();
}

void UnreadableStoredList::retryWhileHeld(std::shared_ptr<Clock> clock, std::function<void()> save)
{
    m_retry->task.cancel();
    m_retry->save = std::move(save);
    if (!m_held || !clock || !m_retry->save) {
        return;
    }
    m_retry->task = TaskHandle::start([this, clock = std::move(clock), alive = std::weak_ptr<bool>(m_retry->alive)](
                                          CancellationToken token) -> QCoro::Task<> {
        while (true) {
            const bool slept = co_await clock->sleep(retryInterval, token);
            if (!slept || token.isCancelled() || alive.expired() || !m_held) {
                co_return;
            }
            const auto saveList = m_retry->save; // the save may replace what is stored here
            saveList();
            if (alive.expired() || !m_held) {
                co_return;
            }
        }
    });
}

void UnreadableStoredList::retryNow()
{
    if (m_held && m_retry->save) {
        const auto saveList = m_retry->save;
        saveList();
    }
}

bool UnreadableStoredList::keep(const std::string& folder, const std::string& key, const SettingsValue& value, Date now)
{
    m_folder = folder;
    m_key = key;
    m_held.reset();
    m_unkeptBecause.clear();
    if (folder.empty()) {
        return true;
    }
    m_held = keptText(key, value);
    return maySave(now);
}

bool UnreadableStoredList::maySave(Date now)
{
    if (!m_held) {
        return true;
    }
    auto kept = keptCopy(m_folder, m_key, *m_held, now);
    if (!kept) {
        // Said once for each reason, not at every save the list is held back from (each keystroke).
        if (kept.error() != m_unkeptBecause) {
            warnNotKept(m_key, kept.error());
            m_unkeptBecause = kept.error();
        }
        return false;
    }
    sayKept(m_key, kept.value());
    m_held.reset();
    m_unkeptBecause.clear();
    return true;
}

Result<std::string, std::string> setAsideUnreadableItem(const std::string& path, const std::string& folder, Date now)
{
    if (folder.empty()) {
        return Failure(std::string("There is no folder to set it aside in."));
    }
    const auto directory = openSetAsideFolder(folder);
    if (!directory) {
        qCWarning(lcStoredData) << "An unreadable item could not be set aside:" << directory.error().c_str();
        return Failure(directory.error());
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
    const std::string base = stem + " " + unreadableStamp(now).toStdString();
    int code = EEXIST;
    for (int copy = 1; copy < 100 && code == EEXIST; ++copy) {
        const std::string candidate = base + (copy == 1 ? std::string() : " " + std::to_string(copy)) + extension;
        // Moved, never copied, into the folder opened above and never over what is there: a link stays
        // a link, a FIFO is never opened.
        code = renameWithoutReplacing(AT_FDCWD, path, directory.value().get(), candidate);
        if (code == 0) {
            const std::string kept = folder + "/" + unreadableFolderName + "/" + candidate;
            qCWarning(lcStoredData) << "An unreadable item was set aside in" << kept.c_str();
            return kept;
        }
    }
    qCWarning(lcStoredData) << "An unreadable item could not be set aside:" << std::strerror(code);
    return Failure("It could not be moved: " + std::string(std::strerror(code)) + ".");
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
