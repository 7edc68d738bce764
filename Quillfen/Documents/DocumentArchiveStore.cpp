#include "Quillfen/Documents/DocumentArchiveStore.h"

#include "Quillfen/Documents/DocumentExtractorInterface.h"
#include "Quillfen/Documents/DocumentOverviews.h"
#include "Quillfen/Documents/DocumentReviewPage.h"
#include "Quillfen/Documents/DocumentText.h"
#include "Quillfen/Documents/PersonalInformation.h"
#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "core/AtomicFile.h"
#include "core/RegularFile.h"
#include "core/UniqueFd.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen {

namespace fs = std::filesystem;

namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

DocumentFailure documentFailure(const char* message)
{
    return DocumentFailure::document(std::string(message));
}

std::vector<std::string_view> splitAtSlash(std::string_view path)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        pieces.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    pieces.push_back(path.substr(start));
    return pieces;
}

enum class Presence { missing, link, present };

// What stands at `path` itself, without following a link there. An error other than "no such file"
// counts as present: the operation that uses the path then reports it.
Presence presenceAt(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Presence::missing : Presence::present;
    return S_ISLNK(status.st_mode) ? Presence::link : Presence::present;
}

// Creates `path` as an owner-only folder; an existing folder is accepted. 0 or the errno.
int makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), folderMode) == 0)
        return ::chmod(path.c_str(), folderMode) == 0 ? 0 : errno;
    const int code = errno;
    struct stat status { };
    if (code == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return 0;
    return code;
}

// The same for `path` and every missing folder above it.
int makeFolderWithParents(const fs::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (path.has_parent_path() && path.parent_path() != path) {
        if (const int code = makeFolderWithParents(path.parent_path()))
            return code;
    }
    return makeFolder(path.string());
}

DocumentFailure folderFailure(const std::string& path, int code)
{
    return fileSystemFailure("created", path, code);
}

// Owner-only permissions for the regular file at `path`, without following a link there.
int protectFile(const std::string& path)
{
    auto file = openRegularFile(path, O_RDONLY | O_NOFOLLOW);
    if (!file)
        return file.error();
    return ::fchmod(file.value().fd.get(), fileMode) == 0 ? 0 : errno;
}

void removeTree(const std::string& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// The entries directly inside `folder`, hidden ones included, in the order the system lists them; with
// `folders`, the names of those the listing itself says are folders (not links), where it says so.
Result<std::vector<std::string>, int> folderEntries(const std::string& folder, std::set<std::string>* folders = nullptr)
{
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return Failure(errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
            if (folders && entry->d_type == DT_DIR)
                folders->emplace(name);
        }
        errno = 0;
    }
    const int code = errno;
    ::closedir(directory);
    if (code != 0)
        return Failure(code);
    return names;
}

// A file name's extension as the system's URLs see it: after the last ".", when that dot is neither
// the name's first nor its last character.
std::pair<std::string_view, std::string_view> stemAndExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// Whether the file at `path` inside the open folder `folder` itself (not followed if a link) is a regular
// file, with its `status`; false when `folder` is not open.
bool regularFileStatus(int folder, const std::string& path, struct stat& status)
{
    return folder >= 0 && ::fstatat(folder, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file of `status` was last changed long enough ago that any later change gets another change
// time: the system stamps files with a clock that moves in steps of some milliseconds, so that two writes
// close together can carry the same time. A file changed more recently is read again each time.
bool settledLongAgo(const struct stat& status)
{
    constexpr long long settling = 100'000'000; // 0.1 s, in nanoseconds
    struct timespec now { };
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const long long age = (static_cast<long long>(now.tv_sec) - status.st_ctim.tv_sec) * 1'000'000'000LL
        + (now.tv_nsec - status.st_ctim.tv_nsec);
    return age > settling;
}

std::string itemFolder(const DocumentRecord& record)
{
    return "Items/" + record.id.toString();
}

// The name of an import's staging folder in Items: "." + the new item's identifier + ".importing".
std::string stagingName(const Uuid& id)
{
    return "." + id.toString() + ".importing";
}

bool isStagingName(const std::string& name)
{
    constexpr std::string_view suffix = ".importing";
    if (name.size() <= suffix.size() + 1 || name.front() != '.' || !name.ends_with(suffix))
        return false;
    const auto id = Uuid::fromString(name.substr(1, name.size() - 1 - suffix.size()));
    return id && stagingName(*id) == name;
}

// Removes the folder `name` inside the open folder `parent` with everything in it, never following a
// link: each folder is opened through its parent without following one, and a link is removed as the
// link it is. A staging folder holds files only; `depth` bounds a tree made by someone else.
void removeFolderAt(int parent, const std::string& name, int depth = 4)
{
    const UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return;
    const int listed = ::dup(folder.get());
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (entries == nullptr) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    std::vector<std::pair<std::string, bool>> found;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        struct stat status { };
        const bool isFolder
            = ::fstatat(folder.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        found.emplace_back(std::string(entryName), isFolder);
    }
    ::closedir(entries);
    for (const auto& [entryName, isFolder] : found) {
        if (isFolder && depth > 0)
            removeFolderAt(folder.get(), entryName, depth - 1);
        else if (!isFolder)
            ::unlinkat(folder.get(), entryName.c_str(), 0);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

} // namespace

DocumentArchiveStore::DocumentArchiveStore(
    std::string root, std::shared_ptr<DocumentExtractor> extractor, std::shared_ptr<DocumentFormFiller> filler)
    : m_root(std::move(root))
    , m_extractor(std::move(extractor))
    , m_filler(std::move(filler))
{
}

Result<std::string, DocumentFailure> DocumentArchiveStore::url(std::string_view relativePath) const
{
    if (!relativePath.empty() && relativePath.front() == '/')
        return Failure(documentFailure(invalidLocationMessage));
    const std::vector<std::string_view> components = splitAtSlash(relativePath);
    for (const std::string_view component : components) {
        if (component.empty() || component == "." || component == "..")
            return Failure(documentFailure(invalidLocationMessage));
    }

    // The root in standard form, checked component by component: a link anywhere on its way (also one
    // that leads nowhere) is refused. The walk stops where the path stops existing.
    std::string base = fs::absolute(fs::path(m_root)).lexically_normal().string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string walked;
    bool exists = true;
    for (const auto& part : fs::path(base)) {
        if (part == "/")
            continue;
        walked += "/" + part.string();
        const Presence presence = presenceAt(walked);
        if (presence == Presence::link)
            return Failure(documentFailure(rootLinkMessage));
        if (presence == Presence::missing) {
            exists = false;
            break;
        }
    }

    std::string candidate = base == "/" ? std::string() : base;
    for (const std::string_view component : components) {
        candidate += "/";
        candidate += component;
        if (!exists)
            continue;
        const Presence presence = presenceAt(candidate);
        if (presence == Presence::link)
            return Failure(documentFailure(linkMessage));
        exists = presence == Presence::present;
    }
    return candidate;
}

Result<void, DocumentFailure> DocumentArchiveStore::ensureDirectories() const
{
    auto personal = url("Personal");
    if (!personal)
        return Failure(personal.error());
    auto items = url("Items");
    if (!items)
        return Failure(items.error());
    const fs::path root = fs::absolute(fs::path(m_root)).lexically_normal();
    if (const int code = makeFolderWithParents(root))
        return Failure(folderFailure(root.string(), code));
    for (const std::string& folder : {items.value(), personal.value()}) {
        if (const int code = makeFolder(folder))
            return Failure(folderFailure(folder, code));
    }
    return {};
}

Result<void, DocumentFailure> DocumentArchiveStore::writeProtected(
    std::string_view bytes, std::string_view relativePath) const
{
    auto path = url(relativePath);
    if (!path)
        return Failure(path.error());
    errno = 0;
    if (!writeFileAtomically(path.value(), bytes, fileMode))
        return Failure(fileSystemFailure("saved", path.value(), errno != 0 ? errno : EIO));
    if (::chmod(path.value().c_str(), fileMode) != 0)
        return Failure(fileSystemFailure("protected", path.value(), errno));
    return {};
}

Result<void, DocumentFailure> DocumentArchiveStore::preparePersonalInformation(const CancellationToken& token) const
{
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    if (auto made = ensureDirectories(); !made)
        return made;
    auto path = url("Personal/Information.md");
    if (!path)
        return Failure(path.error());
    if (presenceAt(path.value()) != Presence::missing)
        return {};
    return writeProtected(renderPersonalInformation({}), "Personal/Information.md");
}

Result<DocumentRecord, DocumentFailure> DocumentArchiveStore::readRecord(std::string_view folderName) const
{
    auto path = url("Items/" + std::string(folderName) + "/Record.json");
    if (!path)
        return Failure(path.error());
    auto bytes = boundedRead(path.value(), documentRecordByteLimit);
    if (!bytes)
        return Failure(bytes.error());
    auto record = decodeDocumentRecord(bytes.value());
    if (!record)
        return Failure(DocumentFailure::system(record.error()));
    if (record.value().id.toString() != folderName)
        return Failure(documentFailure(invalidIdentityMessage));
    return std::move(record).value();
}

std::vector<std::string> DocumentArchiveStore::takeSetAsideItems()
{
    return std::exchange(m_setAside, {});
}

void DocumentArchiveStore::forgetItem(const std::string& name) const
{
    if (const auto found = m_items.find(name); found != m_items.end()) {
        for (const int watch : {found->second.watch, found->second.recordWatch}) {
            if (watch >= 0) {
                m_changes.unwatch(watch);
                m_itemWatches.erase(watch);
            }
        }
        m_items.erase(found);
    }
    m_unchecked.erase(name);
}

void DocumentArchiveStore::forgetListing() const
{
    for (const auto& [watch, item] : m_itemWatches)
        m_changes.unwatch(watch);
    m_changes.unwatch(m_itemsWatch);
    m_changes.unwatch(m_rootWatch);
    m_itemWatches.clear();
    m_rootWatch = m_itemsWatch = -1;
    m_items.clear();
    m_unchecked.clear();
    m_names.clear();
    m_order.clear();
    m_entriesChanged = true;
    m_orderChanged = true;
    for (OverviewFile& overview : m_overviews) {
        overview.stale = true;
        overview.heldOnDisk = false;
    }
}

void DocumentArchiveStore::takeChanges() const
{
    if (m_rootWatch < 0)
        return;
    bool anything = false;
    const bool whole = m_changes.takeChanges([&](int watch, std::uint32_t change, std::string_view name) {
        const bool itself = FolderChanges::concernsTheFolderItself(change);
        if (watch == m_rootWatch) {
            // Items replaced, moved or changed, or the archive folder itself: everything is read again.
            anything = anything || itself || name == "Items";
            for (OverviewFile& overview : m_overviews) {
                if (name == overview.name)
                    overview.heldOnDisk = false;
            }
        } else if (watch == m_itemsWatch) {
            anything = anything || itself;
            // An item folder made, removed, renamed or changed: the entries are listed again, and the
            // item (if still there) is looked at afresh, with a watch of its own.
            m_entriesChanged = true;
            if (!name.empty() && Uuid::fromString(name))
                forgetItem(std::string(name));
        } else if (const auto watched = m_itemWatches.find(watch); watched != m_itemWatches.end()) {
            // Its record written, replaced, removed or changed, or the folder itself: read again.
            const ItemWatch item = watched->second;
            if (!item.record && !itself && !name.empty() && name != "Record.json")
                return;
            m_unchecked.insert(item.name);
            const auto found = m_items.find(item.name);
            if (found != m_items.end())
                found->second.reported = false;
            if (FolderChanges::watchEnded(change)) {
                m_itemWatches.erase(watched);
                if (found != m_items.end())
                    (item.record ? found->second.recordWatch : found->second.watch) = -1;
            }
        }
    });
    if (!whole || anything)
        forgetListing();
}

void DocumentArchiveStore::removeInterruptedImports(const std::string& itemsPath) const
{
    // Only the store's own staging folders, each a real folder of Items (not a link), are taken.
    const UniqueFd items(::open(itemsPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (items.get() < 0)
        return;
    auto entries = folderEntries(itemsPath);
    if (!entries)
        return;
    for (const std::string& name : entries.value()) {
        if (!isStagingName(name))
            continue;
        struct stat status { };
        if (::fstatat(items.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
            removeFolderAt(items.get(), name);
    }
}

Result<void, DocumentFailure> DocumentArchiveStore::refreshListing() const
{
    struct stat rootStatus { };
    if (::stat(m_root.c_str(), &rootStatus) != 0) {
        forgetListing();
        return {};
    }
    auto items = url("Items");
    if (!items)
        return Failure(items.error());
    struct stat itemsStatus { };
    if (::stat(items.value().c_str(), &itemsStatus) != 0) {
        forgetListing();
        return {};
    }
    if (!m_interruptedImportsRemoved) {
        // Once, before the first listing: what an import cut short (a crash, a kill) left in its staging
        // folder, a copy of a document that nothing else would remove.
        m_interruptedImportsRemoved = true;
        removeInterruptedImports(items.value());
    }
    const std::pair<dev_t, ino_t> rootIdentity{rootStatus.st_dev, rootStatus.st_ino};
    const std::pair<dev_t, ino_t> itemsIdentity{itemsStatus.st_dev, itemsStatus.st_ino};
    // The folders watched are not those at the archive's path any more (a folder above it replaced).
    if (m_rootWatch >= 0 && (rootIdentity != m_watchedRoot || itemsIdentity != m_watchedItems))
        forgetListing();
    takeChanges();
    if (followChanges && m_rootWatch < 0 && m_changes.available()) {
        // Watched before anything is read, so that every change after the reading is reported.
        m_rootWatch = m_changes.watch(fs::absolute(fs::path(m_root)).lexically_normal().string());
        m_itemsWatch = m_rootWatch >= 0 ? m_changes.watch(items.value()) : -1;
        struct stat rootAgain { };
        struct stat itemsAgain { };
        if (m_itemsWatch < 0 || ::stat(m_root.c_str(), &rootAgain) != 0
            || ::stat(items.value().c_str(), &itemsAgain) != 0
            || std::pair(rootAgain.st_dev, rootAgain.st_ino) != rootIdentity
            || std::pair(itemsAgain.st_dev, itemsAgain.st_ino) != itemsIdentity) {
            forgetListing();
        } else {
            m_watchedRoot = rootIdentity;
            m_watchedItems = itemsIdentity;
        }
    }
    const bool watching = m_rootWatch >= 0;

    // The folders the listing names as such need no look of their own to be known as no links.
    std::set<std::string> listedFolders;
    if (m_entriesChanged || !watching) {
        auto entries = folderEntries(items.value(), &listedFolders);
        if (!entries)
            return Failure(fileSystemFailure("opened", items.value(), entries.error()));
        std::vector<std::string> kept;
        for (std::string& name : entries.value()) {
            if (Uuid::fromString(name))
                kept.push_back(std::move(name));
        }
        if (kept.size() > maximumItems)
            return Failure(documentFailure(tooManyItemsMessage));
        const std::set<std::string> present(kept.begin(), kept.end());
        std::vector<std::string> gone;
        for (const auto& [name, item] : m_items) {
            if (!present.contains(name))
                gone.push_back(name);
        }
        for (const std::string& name : gone)
            forgetItem(name);
        for (const std::string& name : kept) {
            if (m_items.try_emplace(name).second)
                m_unchecked.insert(name);
        }
        if (kept != m_names)
            m_orderChanged = true;
        m_names = std::move(kept);
        m_entriesChanged = false;
    }

    if (!m_unchecked.empty()) {
        // Not open (any failure): every record is read through the guard, as without remembered records.
        const UniqueFd itemsFolder(::open(items.value().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A copy: a damaged item set aside leaves the set.
        const std::vector<std::string> unchecked(m_unchecked.begin(), m_unchecked.end());
        for (const std::string& name : unchecked) {
            if (auto checked = checkItem(name, items.value(), itemsFolder.get(), listedFolders.contains(name));
                !checked)
                return checked;
        }
    }

    if (m_orderChanged) {
        std::vector<std::pair<Date, const std::string*>> dated;
        dated.reserve(m_names.size());
        for (const std::string& name : m_names)
            dated.emplace_back(m_items.at(name).record->importedAt, &name);
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        m_order.clear();
        m_order.reserve(dated.size());
        for (const auto& [date, name] : dated)
            m_order.push_back(*name);
        m_orderChanged = false;
        for (OverviewFile& overview : m_overviews)
            overview.stale = true;
    }
    return {};
}

Result<void, DocumentFailure> DocumentArchiveStore::checkItem(
    const std::string& name, const std::string& itemsPath, int itemsFolder, bool listedAsFolder) const
{
    ListedItem& item = m_items.at(name);
    const auto identityOf = [](const struct stat& status) {
        return RecordFileIdentity{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    };
    const auto unchanged = [](const RecordFileIdentity& a, const RecordFileIdentity& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size && sameTime(a.modified, b.modified)
            && sameTime(a.changed, b.changed);
    };
    // Looked up inside the open Items folder, so that each look does not walk the root's path again.
    const std::string recordPath = name + "/Record.json";
    struct stat folderStatus { };
    const bool plainFolder = itemsFolder >= 0
        && (listedAsFolder
            || (::fstatat(itemsFolder, name.c_str(), &folderStatus, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(folderStatus.st_mode)));
    // Watched before its record is read, so that a change after the reading is reported: the folder,
    // and the record file now in it (the one before it, if another, no more).
    if (m_itemsWatch >= 0 && plainFolder) {
        if (item.watch < 0) {
            item.watch = m_changes.watch(itemsPath + "/" + name);
            if (item.watch >= 0)
                m_itemWatches[item.watch] = ItemWatch{name, false};
        }
        int recordWatch = m_changes.watchFile(itemsPath + "/" + recordPath);
        // A file that is also another item's record keeps that item's watch; this one is looked at each time.
        if (const auto taken = m_itemWatches.find(recordWatch);
            taken != m_itemWatches.end() && (taken->second.name != name || !taken->second.record))
            recordWatch = -1;
        if (recordWatch != item.recordWatch && item.recordWatch >= 0) {
            m_changes.unwatch(item.recordWatch);
            m_itemWatches.erase(item.recordWatch);
        }
        item.recordWatch = recordWatch;
        if (recordWatch >= 0)
            m_itemWatches[recordWatch] = ItemWatch{name, true};
    }
    struct stat before { };
    const bool found = plainFolder && regularFileStatus(itemsFolder, recordPath, before);
    // An unwatched record read before whose file is still the one read, in a folder that is no link (the
    // root and Items were checked by the listing): taken as it was read.
    if (item.record && item.remembered && found && unchanged(item.identity, identityOf(before)))
        return {};

    // A link on the way refuses the whole listing, as every path of the archive does.
    auto folder = url("Items/" + name);
    if (!folder)
        return Failure(folder.error());
    if (auto guarded = url("Items/" + recordPath); !guarded)
        return Failure(guarded.error());
    auto record = readRecord(name);
    if (!record) {
        // A damaged item is set aside whole, as it is, and the others are listed.
        auto setAside = setAsideUnreadableItem(
            folder.value(), fs::absolute(fs::path(m_root)).lexically_normal().string(), Date::now());
        if (!setAside)
            return Failure(record.error());
        m_setAside.push_back(setAside.value());
        forgetItem(name);
        m_names.erase(std::find(m_names.begin(), m_names.end(), name));
        m_orderChanged = true;
        return {};
    }
    // Remembered only when the file read is the one found before the read and after it, and was changed
    // long enough ago.
    struct stat after { };
    const bool foundAfter = regularFileStatus(itemsFolder, recordPath, after);
    item.remembered = found && foundAfter && unchanged(identityOf(before), identityOf(after)) && settledLongAgo(after);
    if (item.remembered)
        item.identity = identityOf(after);
    item.reported = item.watch >= 0 && item.recordWatch >= 0 && foundAfter;
    if (!item.record || item.record->importedAt != record.value().importedAt)
        m_orderChanged = true;
    DocumentOverviewParts parts = overviewParts(record.value());
    m_overviews[0].stale = m_overviews[0].stale || parts.status != item.parts.status;
    m_overviews[1].stale = m_overviews[1].stale || parts.schedule != item.parts.schedule;
    m_overviews[2].stale = m_overviews[2].stale || parts.missingInformation != item.parts.missingInformation;
    item.parts = std::move(parts);
    item.record = std::move(record).value();
    if (item.reported)
        m_unchecked.erase(name);
    return {};
}

Result<std::vector<DocumentRecord>, DocumentFailure> DocumentArchiveStore::records() const
{
    if (auto refreshed = refreshListing(); !refreshed)
        return Failure(refreshed.error());
    std::vector<DocumentRecord> records;
    records.reserve(m_order.size());
    for (const std::string& name : m_order)
        records.push_back(*m_items.at(name).record);
    return records;
}

std::string DocumentArchiveStore::filedName(std::string_view sourceName)
{
    const auto [stemPart, extensionPart] = stemAndExtension(sourceName);

    const QString lowered
        = QString::fromUtf8(extensionPart.data(), static_cast<qsizetype>(extensionPart.size())).toLower();
    QString kept;
    for (qsizetype index = 0; index < lowered.size();) {
        const char32_t code = lowered.at(index).isHighSurrogate() && index + 1 < lowered.size()
            ? QChar::surrogateToUcs4(lowered.at(index), lowered.at(index + 1))
            : lowered.at(index).unicode();
        const qsizetype length = code > 0xFFFF ? 2 : 1;
        const bool asciiLetter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
        if (asciiLetter || QChar::isNumber(code))
            kept += lowered.mid(index, length);
        index += length;
    }
    const std::string extension = documenttext::firstCharacters(kept.toStdString(), 16);

    std::string stem = documenttext::firstCharacters(documenttext::removingLineBreaksAnd(stemPart, "/:"), 100);
    if (stem.empty())
        stem = "document";
    return "Original-" + stem + (extension.empty() ? "" : "." + extension);
}

Result<void, DocumentFailure> DocumentArchiveStore::fileCopy(
    const std::string& source, const std::string& destination, const CancellationToken&) const
{
    auto input = openRegularFile(source, O_RDONLY | O_NOFOLLOW);
    if (!input) {
        if (isNotRegularFileError(input.error()) || input.error() == ELOOP)
            return Failure(documentFailure(notImportableMessage));
        return Failure(fileSystemFailure("opened", source, input.error()));
    }
    auto output = openRegularFile(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, fileMode);
    if (!output)
        return Failure(fileSystemFailure("saved", destination, output.error()));
    char buffer[65536];
    std::uintmax_t copied = 0;
    while (true) {
        const ssize_t got = ::read(input.value().fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Failure(fileSystemFailure("opened", source, errno));
        }
        if (got == 0)
            break;
        copied += static_cast<std::uintmax_t>(got);
        // The file grew past the limit after it was checked.
        if (copied > maximumImportBytes)
            return Failure(documentFailure(notImportableMessage));
        for (ssize_t done = 0; done < got;) {
            const ssize_t written
                = ::write(output.value().fd.get(), buffer + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return Failure(fileSystemFailure("saved", destination, errno));
            }
            done += written;
        }
    }
    if (copied == 0)
        return Failure(documentFailure(emptyFileMessage));
    if (::fchmod(output.value().fd.get(), fileMode) != 0 || ::fsync(output.value().fd.get()) != 0)
        return Failure(fileSystemFailure("saved", destination, errno));
    return {};
}

Result<void, DocumentFailure> DocumentArchiveStore::writeItemFiles(
    const DocumentRecord& record, const std::string& folder) const
{
    auto json = encodeJson(record);
    if (!json)
        return Failure(DocumentFailure::system(json.error()));
    if (auto written = writeProtected(json.value(), folder + "/Record.json"); !written)
        return written;
    return writeProtected(reviewPage(record), folder + "/Review.md");
}

Result<void, DocumentFailure> DocumentArchiveStore::rebuildOverviews() const
{
    if (auto refreshed = refreshListing(); !refreshed)
        return refreshed;
    // Put together anew only from the parts of the records, and only when one of them or the order changed.
    for (OverviewFile& overview : m_overviews) {
        if (!overview.stale)
            continue;
        std::vector<const DocumentOverviewParts*> parts;
        parts.reserve(m_order.size());
        for (const std::string& name : m_order)
            parts.push_back(&m_items.at(name).parts);
        std::string text = assembledOverview(overview.kind, parts);
        if (text != overview.text) {
            overview.text = std::move(text);
            overview.heldOnDisk = false;
        }
        overview.stale = false;
    }
    // An overview whose file holds its text, owner-only, stays as it is: most saves change none of them.
    // Without reports of changes, each file is read to know.
    const auto holds = [this](const OverviewFile& overview) {
        auto path = url(overview.name);
        struct stat status { };
        if (!path || ::lstat(path.value().c_str(), &status) != 0 || !S_ISREG(status.st_mode)
            || (status.st_mode & 07777) != fileMode || static_cast<std::size_t>(status.st_size) != overview.text.size())
            return false;
        auto held = readWholeRegularFile(path.value(), overview.text.size(), O_NOFOLLOW);
        return held && held.value() == overview.text;
    };
    const bool watching = m_rootWatch >= 0;
    std::vector<OverviewFile*> looked;
    for (OverviewFile& overview : m_overviews) {
        if (watching && overview.heldOnDisk)
            continue;
        overview.heldOnDisk = false;
        if (!holds(overview)) {
            if (auto written = writeProtected(overview.text, overview.name); !written)
                return written;
        }
        looked.push_back(&overview);
    }
    // Known to hold their text from now on only when it is there after the changes so far are taken:
    // a change after that is reported.
    if (watching && !looked.empty()) {
        takeChanges();
        for (OverviewFile* overview : looked)
            overview->heldOnDisk = m_rootWatch >= 0 && holds(*overview);
    }
    return {};
}

Result<void, DocumentFailure> DocumentArchiveStore::save(const DocumentRecord& record) const
{
    if (auto made = ensureDirectories(); !made)
        return made;
    if (auto written = writeItemFiles(record, itemFolder(record)); !written)
        return written;
    return rebuildOverviews();
}

Result<DocumentImport, DocumentFailure> DocumentArchiveStore::importDocument(
    const std::string& path, const CancellationToken& token)
{
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return Failure(fileSystemFailure("opened", path, errno));
    const auto size = static_cast<std::uintmax_t>(status.st_size);
    if (path.empty() || path.front() != '/' || !S_ISREG(status.st_mode) || size > maximumImportBytes)
        return Failure(documentFailure(notImportableMessage));
    if (size < 1)
        return Failure(documentFailure(emptyFileMessage));

    if (auto made = ensureDirectories(); !made)
        return Failure(made.error());
    if (auto listed = refreshListing(); !listed)
        return Failure(listed.error());
    if (m_names.size() >= maximumItems)
        return Failure(documentFailure(inboxFullMessage));

    DocumentRecord record;
    record.id = Uuid::random();
    record.filename = filedName(fs::path(path).filename().string());
    record.importedAt = now();
    record.status = DocumentRecord::Status::needsUser;

    // The item is assembled in a hidden folder and renamed into place once its record is written, so
    // that an import cut short (a crash, a full disk) never leaves an item without a record behind,
    // which would make every listing fail.
    const std::string folder = itemFolder(record);
    const std::string staging = "Items/" + stagingName(record.id);
    auto finalFolder = url(folder);
    if (!finalFolder)
        return Failure(finalFolder.error());
    if (presenceAt(finalFolder.value()) != Presence::missing)
        return Failure(fileSystemFailure("created", finalFolder.value(), EEXIST));
    auto stagingFolder = url(staging);
    if (!stagingFolder)
        return Failure(stagingFolder.error());
    if (::mkdir(stagingFolder.value().c_str(), folderMode) != 0
        || ::chmod(stagingFolder.value().c_str(), folderMode) != 0)
        return Failure(folderFailure(finalFolder.value(), errno));

    const auto filed = [&]() -> Result<void, DocumentFailure> {
        auto copyPath = url(staging + "/" + record.filename);
        if (!copyPath)
            return Failure(copyPath.error());
        if (auto copied = fileCopy(path, copyPath.value(), token); !copied)
            return copied;
        if (token.isCancelled())
            return Failure(DocumentFailure::cancelled());
        if (auto written = writeItemFiles(record, staging); !written)
            return written;
        if (::renameat2(
                AT_FDCWD, stagingFolder.value().c_str(), AT_FDCWD, finalFolder.value().c_str(), RENAME_NOREPLACE)
            != 0)
            return Failure(folderFailure(finalFolder.value(), errno));
        if (auto rebuilt = rebuildOverviews(); !rebuilt) {
            removeTree(finalFolder.value());
            return rebuilt;
        }
        return {};
    }();
    if (!filed) {
        removeTree(stagingFolder.value());
        return Failure(filed.error());
    }

    auto extraction = extractText(record, token);
    std::optional<std::string> extractionFailure;
    if (!extraction) {
        if (extraction.error().isCancelled())
            return Failure(extraction.error());
        record.extractionNotice = std::string(extractionFailedNotice);
        extractionFailure = extraction.error().localizedDescription();
    } else {
        record.extractionNotice = extraction.value().notice;
    }
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    if (auto saved = save(record); !saved)
        return Failure(saved.error());
    return DocumentImport{std::move(record), std::move(extractionFailure)};
}

Result<std::vector<DocumentFact>, DocumentFailure> DocumentArchiveStore::personalFacts() const
{
    auto path = url("Personal/Information.md");
    if (!path)
        return Failure(path.error());
    if (presenceAt(path.value()) == Presence::missing)
        return std::vector<DocumentFact>();
    auto bytes = boundedRead(path.value(), personalInformationByteLimit);
    if (!bytes)
        return Failure(bytes.error());
    if (!documenttext::isValidUtf8(bytes.value()))
        return Failure(documentFailure(personalinformation::notUtf8Message));
    auto facts = parsePersonalInformation(bytes.value());
    if (!facts)
        return Failure(DocumentFailure::document(facts.error()));
    return std::move(facts).value();
}

Result<void, DocumentFailure> DocumentArchiveStore::savePersonalFacts(
    const std::vector<DocumentFact>& facts, const CancellationToken& token) const
{
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    const std::string rendering = renderPersonalInformation(facts);
    if (auto valid = parsePersonalInformation(rendering); !valid)
        return Failure(DocumentFailure::document(valid.error()));
    if (auto present = personalFacts(); !present)
        return Failure(present.error());
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    if (auto made = ensureDirectories(); !made)
        return made;
    return writeProtected(rendering, "Personal/Information.md");
}

Result<std::string, DocumentFailure> DocumentArchiveStore::readExtractionReport(const DocumentRecord& record) const
{
    auto path = url(itemFolder(record) + "/Extraction.md");
    if (!path)
        return Failure(path.error());
    return boundedRead(path.value(), extractionReportByteLimit);
}

Result<DocumentExtraction, DocumentFailure> DocumentArchiveStore::extractText(
    const DocumentRecord& record, const CancellationToken& token) const
{
    const std::string report = itemFolder(record) + "/Extraction.md";
    Result<DocumentExtraction, DocumentFailure> extraction = [&]() -> Result<DocumentExtraction, DocumentFailure> {
        auto source = url(itemFolder(record) + "/" + record.filename);
        if (!source)
            return Failure(source.error());
        if (!m_extractor)
            return Failure(documentFailure(extractionUnavailableMessage));
        return m_extractor->extractLocalText(source.value(), token);
    }();
    if (!extraction) {
        if (extraction.error().isCancelled() || token.isCancelled())
            return Failure(DocumentFailure::cancelled());
        if (auto written = writeProtected(extractionFailureReport(), report); !written)
            return Failure(written.error());
        return extraction;
    }
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    if (auto written = writeProtected(extractionReport(record, extraction.value()), report); !written)
        return Failure(written.error());
    return extraction;
}

Result<std::string, DocumentFailure> DocumentArchiveStore::createDraft(const DocumentRecord& record,
    const std::vector<DocumentFill>& fills, const std::vector<DocumentFact>& facts,
    const DocumentExtraction& extraction, const CancellationToken& token) const
{
    if (token.isCancelled())
        return Failure(DocumentFailure::cancelled());
    const std::string name = "Draft-" + Uuid::random().toString() + ".pdf";
    auto draft = url(itemFolder(record) + "/" + name);
    if (!draft)
        return Failure(draft.error());
    auto source = url(itemFolder(record) + "/" + record.filename);
    if (!source)
        return Failure(source.error());
    if (!m_filler)
        return Failure(documentFailure(fillingUnavailableMessage));
    if (auto filled = m_filler->fillDraft(source.value(), draft.value(), fills, facts, extraction, token); !filled)
        return Failure(filled.error());
    if (const int code = protectFile(draft.value()))
        return Failure(fileSystemFailure("protected", draft.value(), code));
    return name;
}

} // namespace quillfen
