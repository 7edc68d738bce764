#include "Quillfen/AppModel/AppModel.h"

#include "Quillfen/Foundation/Logging.h"
#include "Quillfen/Planner/DesktopTodoItemCoding.h"
#include "core/AtomicFile.h"
#include "core/RegularFile.h"
#include "core/RuntimeDirectory.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quillfen {

QUILLFEN_DECLARE_LOGGING_CATEGORY(lcAppModel)

namespace {

// A list larger than this is no list the program kept.
constexpr std::size_t unsavedListLimit = 64 * 1024 * 1024;

// Where the to-do list of the settings file `settingsPath` waits when it could not be saved at the
// end of a run: in the session's run-time folder (another file system than the settings' full disk),
// one file for each settings file, so that two profiles never take each other's list.
std::optional<std::string> unsavedTodoItemsPath(const std::string& settingsPath)
{
    if (settingsPath.empty()) {
        return std::nullopt;
    }
    const auto folder = userRuntimeDirectory();
    if (!folder) {
        return std::nullopt;
    }
    std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
    for (const char c : settingsPath) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char name[64];
    std::snprintf(name, sizeof name, "unsaved-todo-items-%016llx.json", static_cast<unsigned long long>(hash));
    return *folder + "/" + name;
}

} // namespace

void AppModel::keepUnsavedTodoItemsForNextStart()
{
    const auto path = unsavedTodoItemsPath(m_defaults->path());
    if (!path || m_unreadableTodoItems.isHeld() || m_defaults->synchronize()) {
        return;
    }
    const auto encoded = encodeDesktopTodoItems(todoItems.peek());
    if (!encoded) {
        return;
    }
    if (const auto saved = saveFileAtomically(*path, *encoded, 0600); !saved) {
        qCWarning(lcAppModel,
            "The settings could not be saved, and the to-do list could not be kept elsewhere: "
            "changes to it since the last save are lost. %s",
            saved.error().message.c_str());
        return;
    }
    qCWarning(lcAppModel, "The settings could not be saved; the to-do list is kept in %s until the next start.",
        path->c_str());
}

std::optional<std::vector<DesktopTodoItem>> AppModel::takeUnsavedTodoItems()
{
    const auto path = unsavedTodoItemsPath(m_defaults->path());
    if (!path) {
        return std::nullopt;
    }
    auto text = readWholeRegularFile(*path, unsavedListLimit, O_NOFOLLOW);
    if (!text) {
        if (text.error() != ENOENT) {
            qCWarning(lcAppModel,
                "The to-do list kept from the last run cannot be read (error %d); it is left as it is.", text.error());
        }
        return std::nullopt;
    }
    auto decoded = decodeReadableDesktopTodoItems(text.value());
    if (!decoded.complete) {
        qCWarning(
            lcAppModel, "The to-do list kept from the last run does not read whole; it is left in %s.", path->c_str());
        return std::nullopt;
    }
    m_defaults->setValue("todoItems", settingsData(text.value()));
    // Once the list is in the settings file, its copy goes; until then it waits for the next start too.
    if (m_defaults->synchronize()) {
        ::unlink(path->c_str());
    }
    return std::move(decoded.elements);
}

} // namespace quillfen
