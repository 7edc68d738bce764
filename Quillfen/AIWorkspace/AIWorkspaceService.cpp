/*
 * Carries out the file actions that a tool call asks for below one root folder, and returns either
 * a short text or a typed failure. Most actions first turn a project and a path into an Item, an
 * open parent folder with a name in it, and then act on that name through the open folder instead
 * of a full path. Entry points such as perform take m_mutex and hand over to methods that expect
 * it to be held already. The checks made before an action give clear refusals, while the final
 * system call still decides, because the disk can change between the two.
 */
#include "Quillfen/AIWorkspace/AIWorkspaceService.h"

#include "Quillfen/AIWorkspace/AIChatMessage.h"
#include "Quillfen/AIWorkspace/AITextSupport.h"
#include "Quillfen/AIWorkspace/AIWorkspaceFileSystem.h"
#include "Quillfen/AIWorkspace/AIWorkspaceToolCall.h"
#include "Quillfen/AIWorkspace/AIWorkspaceValueChecks.h"
#include "Quillfen/Foundation/SettingsFolders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <vector>

namespace quillfen {

using namespace workspacefs;
using Action = AIWorkspaceToolCall::Action;

namespace {

constexpr const char* projectsFolderName = "Projects";
constexpr const char* conversationsFolderName = "Conversations";
constexpr const char* generatedImagesFolderName = "Generated Images";
// The same text answers for a missing root, a Projects folder that cannot be read and a workspace
// with nothing to show.
constexpr const char* emptyListing = "Projects/ (empty)";
// Shared by all projects together, with each folder and each file counting as one. Generated
// images come on top of it, so a listing can reach 200 + 50 = 250 lines.
constexpr std::size_t listedProjectEntries = 200;
// Counts the names looked at, not the names listed: a subfolder among the first 50 uses up a place
// without giving a line.
constexpr std::size_t examinedGeneratedImages = 50;
// 25 MiB (25 * 1,048,576 bytes); data of exactly this size is still accepted.
constexpr std::size_t largestGeneratedImage = 26'214'400;
// 5 MiB. It is lower than the limit for saving, so a 10 MiB image can be stored by
// saveGeneratedImage and still be refused by imageAttachment.
constexpr std::size_t largestImageAttachment = 5'242'880;

Failure<AIWorkspaceFailure> refusal(AIWorkspaceError::Case kind)
{
    return Failure<AIWorkspaceFailure>(AIWorkspaceError(kind));
}

Failure<AIWorkspaceFailure> refusal(AIWorkspaceError error)
{
    return Failure<AIWorkspaceFailure>(std::move(error));
}

// Wraps an errno value. The operation is a verb form such as "opening", and the path is relative
// to the workspace root, empty for the root itself. The last field stays empty here; the UTF-8
// checks build the error themselves to fill it in.
Failure<AIWorkspaceFailure> fileFailure(int code, const char* operation, std::string relativePath)
{
    return Failure<AIWorkspaceFailure>(AIWorkspaceFileError{code, operation, std::move(relativePath), {}});
}

// An absent value and one of whitespace alone count the same. Callers rely on a false result
// before they dereference the optional.
bool isBlank(const std::optional<std::string>& value)
{
    return !value || trimmingWhitespaceAndNewlines(*value).empty();
}

bool isLink(const struct stat& status)
{
    return S_ISLNK(status.st_mode);
}

bool isFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode);
}

bool isRegularFile(const struct stat& status)
{
    return S_ISREG(status.st_mode);
}

// Used by the listing alone. It also keeps the temporary files of writeFileAtomically, which are
// hidden, out of the result. resolveItem has no such rule, so a dotted name can still be given in
// a path.
bool isHidden(const std::string& name)
{
    return !name.empty() && name.front() == '.';
}

// A folder that the workspace refuses to go through: a symbolic link or something not a folder.
bool isRefusedFolder(int code)
{
    return code == ELOOP || code == ENOTDIR;
}

// Keeps empty pieces, so that resolveItem can refuse them: "a//b" gives "a", "", "b", and "a/"
// gives "a", "". Even an empty path gives one empty piece, so the result always has a last
// element.
std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        pieces.emplace_back(
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) {
            return pieces;
        }
        start = slash + 1;
    }
}

// "Projects/Demo/a.md" gives "a.md"; text without a slash comes back whole.
std::string lastComponent(const std::string& relativePath)
{
    const auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

// Works on the text alone and does not look at the disk: "/w/a/../b/" becomes "/w/b". Normalizing
// keeps a trailing slash, so the loop removes it, and stopping at one character preserves "/".
std::string standardized(std::string_view path)
{
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

AIChatAttachment makeAttachment(
    AIChatAttachment::Kind kind, std::string relativePath, std::string mimeType, bool modelInput)
{
    AIChatAttachment attachment;
    attachment.kind = kind;
    // Has to come before the next line, which moves relativePath away.
    attachment.displayName = lastComponent(relativePath);
    attachment.relativePath = std::move(relativePath);
    attachment.mimeType = std::move(mimeType);
    attachment.modelInput = modelInput;
    return attachment;
}

// Opens the folder `name` in `parent` for the workspace's path rules: a link or a non-folder is
// `invalidPath`, a missing folder is `missing`, anything else the system's error.
Result<UniqueFd, AIWorkspaceFailure> openWorkspaceFolder(
    int parent, const std::string& name, AIWorkspaceError::Case missing, const std::string& relativePath)
{
    auto folder = openFolder(parent, name);
    if (folder) {
        return std::move(folder).value();
    }
    if (isRefusedFolder(folder.error())) {
        return refusal(AIWorkspaceError::Case::invalidPath);
    }
    // The caller chooses the refusal for a missing folder: resolveItem reports an unknown project,
    // while createProject, which expects Projects to exist by then, reports an invalid path.
    if (folder.error() == ENOENT) {
        return refusal(missing);
    }
    return fileFailure(folder.error(), "opening", relativePath);
}

} // namespace

struct AIWorkspaceService::Folder {
    UniqueFd fd;
};

// An item named by a project and a path: the open folder that holds it, its name there, and its
// status when it exists (never a symbolic link).
struct AIWorkspaceService::Item {
    // Actions work through this descriptor. It goes on naming the same folder even if the folder
    // is renamed or its path is replaced after the walk.
    UniqueFd parent;
    std::string name;
    // Starts with "Projects/". It serves for messages and for the paths handed back, not for
    // opening anything.
    std::string relativePath;
    // A snapshot from the time of resolving; empty means that the name did not exist then. It can
    // be out of date when the action runs, so the action must still handle the errors of its own
    // system calls.
    std::optional<struct stat> status;
};

// Makes the root absolute once, so a later change of the process's current directory does not move
// the workspace. If that fails, the path is used as it was given.
AIWorkspaceService::AIWorkspaceService(std::string rootURL)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(rootURL, error);
    m_root = standardized(error ? rootURL : absolute.string());
}

std::string AIWorkspaceService::defaultRootURL()
{
    return applicationDataFolder() + "/AI Workspace";
}

void AIWorkspaceService::setBeforeMoveHookForTesting(std::function<void()> hook)
{
    const std::lock_guard lock(m_mutex);
    // moveItem calls the hook while m_mutex is held, so the hook must not call a method of this
    // service that locks.
    m_beforeMove = std::move(hook);
}

// Opens the root afresh for each operation instead of keeping a descriptor, so a root that was
// removed and made again in the meantime is found.
Result<AIWorkspaceService::Folder, AIWorkspaceFailure> AIWorkspaceService::openRoot() const
{
    auto root = openFolderAtPath(m_root);
    if (!root) {
        return fileFailure(root.error(), "opening", "");
    }
    return Folder{std::move(root).value()};
}

Result<void, AIWorkspaceFailure> AIWorkspaceService::prepareDirectories()
{
    const std::lock_guard lock(m_mutex);
    return prepareDirectoriesLocked();
}

// Expects m_mutex to be held. It can run before each action because folders that already exist are
// accepted. The generated images folder is not made here; saveGeneratedImage makes it when the
// first image needs it.
Result<void, AIWorkspaceFailure> AIWorkspaceService::prepareDirectoriesLocked()
{
    if (const int error = makeOwnerOnlyFolder(m_root); error != 0) {
        return fileFailure(error, "creating", "");
    }
    auto root = openRoot();
    if (!root) {
        return Failure(root.error());
    }
    for (const char* name : {projectsFolderName, conversationsFolderName}) {
        const int error = makeFolder(root.value().fd.get(), name);
        if (error == 0) {
            continue;
        }
        // EEXIST is the usual answer on every run after the first, and the code below then checks
        // what stands there.
        if (error != EEXIST) {
            return fileFailure(error, "creating", name);
        }
        struct stat status { };
        // With flags of 0 this follows a symbolic link, so a link to a folder passes at this
        // point. The actions later open Projects without following links and refuse it there.
        if (::fstatat(root.value().fd.get(), name, &status, 0) != 0) {
            return fileFailure(errno, "creating", name);
        }
        // Something other than a folder holds the name, so the EEXIST from making the folder is
        // what gets reported.
        if (!isFolder(status)) {
            return fileFailure(EEXIST, "creating", name);
        }
    }
    return {};
}

// Builds the path from text alone: with root "/w" and the validated name "Demo" it gives
// "/w/Projects/Demo". Success does not mean that the project exists. It takes no lock, since it
// reads nothing but m_root, which the constructor sets.
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::projectFolderURL(std::string_view project) const
{
    auto name = validatedProjectName(project);
    if (!name) {
        return refusal(name.error());
    }
    const std::string projects = m_root + "/" + projectsFolderName;
    auto inside = ensureInside(projects + "/" + name.value(), projects);
    if (!inside) {
        return refusal(inside.error());
    }
    return std::move(inside).value();
}

// Turns a project and a path into an Item. All the text checks come before the first folder is
// opened, so a malformed path creates nothing. For project "Demo" and path "notes/day/a.md" it
// opens Projects, Demo, notes and day in turn, and returns day as the parent with the name "a.md".
// The last component is not opened and may be missing.
Result<AIWorkspaceService::Item, AIWorkspaceFailure> AIWorkspaceService::resolveItem(
    std::string_view project, std::string_view path, bool createIntermediateFolders)
{
    if (path.starts_with('/') || path.starts_with('~')) {
        return refusal(AIWorkspaceError::Case::invalidPath);
    }
    const std::vector<std::string> pieces = splitPath(path);
    for (const auto& piece : pieces) {
        // The empty check covers an empty path, doubled slashes and a trailing slash. A NUL is
        // refused because system calls end a name there, so the name used on disk would be shorter
        // than the one checked.
        if (piece.empty() || piece == "." || piece == ".." || piece.find('\0') != std::string::npos) {
            return refusal(AIWorkspaceError::Case::invalidPath);
        }
    }
    auto name = validatedProjectName(project);
    if (!name) {
        return refusal(name.error());
    }
    if (name.value().find('\0') != std::string::npos) {
        return refusal(AIWorkspaceError::Case::invalidPath);
    }

    // The project folder and every folder between it and the root must be real folders: each is
    // opened without following a symbolic link, and the walk goes on from the open folder, so that a
    // link put in place after a check is never followed either.
    auto root = openRoot();
    if (!root) {
        // A root that does not exist holds no projects, so ENOENT becomes an unknown project.
        // Other errors, such as missing permission, keep their code.
        const auto* error = std::get_if<AIWorkspaceFileError>(&root.error());
        if (error != nullptr && error->code == ENOENT) {
            return refusal(AIWorkspaceError::Case::projectNotFound);
        }
        return Failure(root.error());
    }
    auto projects = openWorkspaceFolder(
        root.value().fd.get(), projectsFolderName, AIWorkspaceError::Case::projectNotFound, projectsFolderName);
    if (!projects) {
        return Failure(projects.error());
    }
    std::string relativePath = std::string(projectsFolderName) + "/" + name.value();
    auto cursor = openWorkspaceFolder(
        projects.value().get(), name.value(), AIWorkspaceError::Case::projectNotFound, relativePath);
    if (!cursor) {
        return Failure(cursor.error());
    }
    UniqueFd folder = std::move(cursor).value();

    // Stops before the last piece, which names the item itself. A path of one piece skips the loop
    // and leaves the project folder as the parent.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        const std::string& piece = pieces[i];
        // Extended before the folder is opened, so that an error names the folder that failed and
        // not its parent.
        relativePath += "/" + piece;
        auto next = openFolder(folder.get(), piece);
        if (!next && next.error() == ENOENT) {
            if (!createIntermediateFolders) {
                return refusal(AIWorkspaceError::Case::fileNotFound);
            }
            const int error = makeFolder(folder.get(), piece);
            // EEXIST means that the folder appeared after the failed open. The second open below
            // then decides whether it is a real folder.
            if (error != 0 && error != EEXIST) {
                return fileFailure(error, "creating", relativePath);
            }
            next = openFolder(folder.get(), piece);
        }
        if (!next) {
            if (isRefusedFolder(next.error())) {
                return refusal(AIWorkspaceError::Case::invalidPath);
            }
            return fileFailure(next.error(), "opening", relativePath);
        }
        // Replaced only after the next folder is open, because that open is made relative to the
        // current one.
        folder = std::move(next).value();
    }

    Item item;
    item.name = pieces.back();
    item.relativePath = relativePath + "/" + item.name;
    auto status = entryStatus(folder.get(), item.name);
    // A missing item is not a failure here: the status stays empty and the caller decides. Writing
    // then creates the file, while reading and moving refuse.
    if (status) {
        if (isLink(status.value())) {
            return refusal(AIWorkspaceError::Case::invalidPath);
        }
        item.status = status.value();
    } else if (status.error() != ENOENT) {
        return fileFailure(status.error(), "reading the attributes of", item.relativePath);
    }
    // Done last, since the status call above still needs the descriptor in folder.
    item.parent = std::move(folder);
    return item;
}

// The common start of creating a folder and of reading, writing and appending. The type is checked
// before resolving, so an unsupported extension leaves no new folders behind. createFolder turns
// the check off, as a folder needs no extension.
Result<AIWorkspaceService::Item, AIWorkspaceFailure> AIWorkspaceService::resolveEditableFile(
    const AIWorkspaceToolCall& call, bool createIntermediateFolders, bool checkType)
{
    if (isBlank(call.project)) {
        return refusal(AIWorkspaceError::missingField("project"));
    }
    if (isBlank(call.path)) {
        return refusal(AIWorkspaceError::missingField("path"));
    }
    if (checkType && !isEditableExtension(pathExtension(*call.path))) {
        return refusal(AIWorkspaceError::Case::unsupportedFileType);
    }
    return resolveItem(*call.project, *call.path, createIntermediateFolders);
}

// Returns a path as text, without holding the file or its parent open. With
// createIntermediateFolders set it can make folders inside the project, but not the project
// itself, which must exist already.
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::editableFileURL(
    const AIWorkspaceToolCall& call, bool createIntermediateFolders)
{
    const std::lock_guard lock(m_mutex);
    auto item = resolveEditableFile(call, createIntermediateFolders, true);
    if (!item) {
        return Failure(item.error());
    }
    return m_root + "/" + item.value().relativePath;
}

Result<std::string, AIWorkspaceFailure> AIWorkspaceService::resolveItemURL(
    std::string_view project, std::string_view path, bool createIntermediateFolders)
{
    const std::lock_guard lock(m_mutex);
    auto item = resolveItem(project, path, createIntermediateFolders);
    if (!item) {
        return Failure(item.error());
    }
    return m_root + "/" + item.value().relativePath;
}

// Compares text and does not look at links on the disk. The root itself counts as inside.
Result<std::string, AIWorkspaceError> AIWorkspaceService::ensureInside(std::string_view url, std::string_view root)
{
    const std::string item = standardized(url);
    const std::string folder = standardized(root);
    // The slash keeps neighbours with a longer name out: "/w/Projects2/a" does not start with
    // "/w/Projects/". The root "/" already ends in one, and a second slash would match no
    // normalized path.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    if (item == folder || item.starts_with(prefix)) {
        return item;
    }
    return Failure(AIWorkspaceError(AIWorkspaceError::Case::invalidPath));
}

// Holds the lock for the whole action, so two calls on the same service cannot interleave, for
// example between the read and the write of an append. The standard folders are made first for
// every action, even one that is then refused.
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::perform(const AIWorkspaceToolCall& call)
{
    const std::lock_guard lock(m_mutex);
    if (auto prepared = prepareDirectoriesLocked(); !prepared) {
        return Failure(prepared.error());
    }
    switch (call.action) {
    case Action::createProject:
        return createProject(call);
    case Action::createFolder:
        return createFolder(call);
    case Action::listWorkspace:
        // Not workspaceListing, which would take the lock that is already held.
        return listingLocked();
    case Action::readFile:
    case Action::readMarkdown:
        return readFile(call);
    case Action::writeFile:
    case Action::writeMarkdown:
        return writeFile(call);
    case Action::appendFile:
    case Action::appendMarkdown:
        return appendFile(call);
    case Action::moveItem:
        return moveItem(call);
    case Action::generateImage:
        return refusal(AIWorkspaceError::Case::imageGenerationHandledBySession);
    case Action::compactConversation:
        return refusal(AIWorkspaceError::Case::compactionHandledBySession);
    case Action::readAppData:
    case Action::controlApp:
        return refusal(AIWorkspaceError::Case::appDataHandledBySession);
    case Action::appendUserMemory:
    case Action::listUserMemories:
    case Action::searchUserMemories:
        return refusal(AIWorkspaceError::Case::userMemoryHandledBySession);
    }
    // Reached when the action holds a value that no case above names.
    return refusal(AIWorkspaceError::Case::invalidPath);
}

// Can be repeated: an existing project gives the same answer and keeps its README. The folder
// takes the validated name, while the heading in the README and the answer repeat the project as
// the call wrote it.
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::createProject(const AIWorkspaceToolCall& call)
{
    if (isBlank(call.project)) {
        return refusal(AIWorkspaceError::missingField("project"));
    }
    auto name = validatedProjectName(*call.project);
    if (!name) {
        return refusal(name.error());
    }
    if (name.value().find('\0') != std::string::npos) {
        return refusal(AIWorkspaceError::Case::invalidPath);
    }
    auto root = openRoot();
    if (!root) {
        return Failure(root.error());
    }
    auto projects = openWorkspaceFolder(
        root.value().fd.get(), projectsFolderName, AIWorkspaceError::Case::invalidPath, projectsFolderName);
    if (!projects) {
        return Failure(projects.error());
    }
    const std::string relativePath = std::string(projectsFolderName) + "/" + name.value();
    // EEXIST goes on to the open below, which tells a real folder from a file or a link of that
    // name.
    if (const int error = makeFolder(projects.value().get(), name.value()); error != 0 && error != EEXIST) {
        return fileFailure(error, "creating", relativePath);
    }
    // An existing project must be a real folder, as it is for every file action.
    auto project
        = openWorkspaceFolder(projects.value().get(), name.value(), AIWorkspaceError::Case::invalidPath, relativePath);
    if (!project) {
        return Failure(project.error());
    }
    const std::string readme = "README.md";
    // The status does not follow links, so whatever holds the name counts as present and is left
    // alone, even a link that leads nowhere.
    auto readmeStatus = entryStatus(project.value().get(), readme);
    if (!readmeStatus && readmeStatus.error() == ENOENT) {
        // Written once: a README made meanwhile (by the user) is kept.
        const int error
            = writeFileAtomically(project.value().get(), readme, "# " + *call.project + "\n", /*replace=*/false);
        if (error != 0 && error != EEXIST) {
            return fileFailure(error, "writing", relativePath + "/" + readme);
        }
    } else if (!readmeStatus) {
        return fileFailure(readmeStatus.error(), "reading the attributes of", relativePath + "/" + readme);
    }
    return "Created project '" + *call.project + "' with README.md.";
}

// Treats the last component as a folder: for "a/b/c" resolving makes a and b, and this method
// makes c. A folder that exists already is a success.
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::createFolder(const AIWorkspaceToolCall& call)
{
    auto item = resolveEditableFile(call, /*createIntermediateFolders=*/true, /*checkType=*/false);
    if (!item) {
        return Failure(item.error());
    }
    const Item& folder = item.value();
    // When something already holds the name nothing is made, and the check below refuses it if it
    // is not a folder.
    if (!folder.status) {
        const int error = makeFolder(folder.parent.get(), folder.name);
        if (error != 0 && error != EEXIST) {
            return fileFailure(error, "creating", folder.relativePath);
        }
    }
    // What stands there now (made above, or earlier) must be a real folder.
    auto status = entryStatus(folder.parent.get(), folder.name);
    if (!status) {
        return fileFailure(status.error(), "reading the attributes of", folder.relativePath);
    }
    if (isLink(status.value()) || !isFolder(status.value())) {
        return refusal(AIWorkspaceError::Case::invalidPath);
    }
    return "Created " + folder.relativePath + "/.";
}

Result<std::string, AIWorkspaceFailure> AIWorkspaceService::readFile(const AIWorkspaceToolCall& call)
{
    auto item = resolveEditableFile(call, /*createIntermediateFolders=*/false, /*checkType=*/true);
    if (!item) {
        return Failure(item.error());
    }
    const Item& file = item.value();
    // A missing file is reported as a file error with ENOENT, whereas a folder or another special
    // item of that name gets the fileNotFound refusal below.
    if (!file.status) {
        return fileFailure(ENOENT, "reading", file.relativePath);
    }
    if (!isRegularFile(*file.status)) {
        return refusal(AIWorkspaceError::Case::fileNotFound);
    }
    // Refuses a large file without opening it. The same limit goes to readRegularFile, because the
    // file can grow or be replaced after its status was taken.
    if (static_cast<std::size_t>(file.status->st_size) > maximumEditableFileBytes) {
        return refusal(AIWorkspaceError::Case::fileTooLarge);
    }
    bool notRegular = false;
    auto text = readRegularFile(file.parent.get(), file.name, maximumEditableFileBytes, notRegular);
    if (!text) {
        // Tested before the error codes: the code is then EINVAL, which would otherwise end in the
        // general failure below.
        if (notRegular) {
            return refusal(AIWorkspaceError::Case::fileNotFound);
        }
        if (text.error() == EFBIG) {
            return refusal(AIWorkspaceError::Case::fileTooLarge);
        }
        if (text.error() == ELOOP) {
            return refusal(AIWorkspaceError::Case::invalidPath);
        }
        return fileFailure(text.error(), "reading", file.relativePath);
    }
    // The content goes back as text, so a file with even one invalid sequence is refused whole,
    // with no repair or partial result.
    if (!isValidUTF8(text.value())) {
        return Failure<AIWorkspaceFailure>(
            AIWorkspaceFileError{EILSEQ, "reading", file.relativePath, "the file is not UTF-8 text"});
    }
    return std::move(text).value();
}

Result<std::string, AIWorkspaceFailure> AIWorkspaceService::writeFile(const AIWorkspaceToolCall& call)
{
    // Checked before the path is resolved, since resolving can create folders and a call without
    // usable content should leave none.
    auto content = requiredFileContent(call.content);
    if (!content) {
        return refusal(content.error());
    }
    auto item = resolveEditableFile(call, /*createIntermediateFolders=*/true, /*checkType=*/true);
    if (!item) {
        return Failure(item.error());
    }
    const Item& file = item.value();
    // An existing file is replaced whole and a missing one is created, so the status is not
    // consulted.
    if (const int error = writeFileAtomically(file.parent.get(), file.name, content.value()); error != 0) {
        return fileFailure(error, "writing", file.relativePath);
    }
    return "Updated " + file.relativePath + ".";
}

// Reads the old text, joins the addition in memory and writes the whole file anew, so a failed
// write does not leave half of an addition. A missing file is created with the addition alone. No
// line break is put between the two: "ab" and "cd" give "abcd".
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::appendFile(const AIWorkspaceToolCall& call)
{
    auto content = requiredFileContent(call.content);
    if (!content) {
        return refusal(content.error());
    }
    auto item = resolveEditableFile(call, /*createIntermediateFolders=*/true, /*checkType=*/true);
    if (!item) {
        return Failure(item.error());
    }
    const Item& file = item.value();
    std::string combined;
    if (file.status) {
        // Only what can still take the content is read; a file that cannot is refused unread.
        if (static_cast<std::size_t>(file.status->st_size) + content.value().size() > maximumEditableFileBytes) {
            return refusal(AIWorkspaceError::Case::fileTooLarge);
        }
        bool notRegular = false;
        auto existing = readRegularFile(file.parent.get(), file.name, maximumEditableFileBytes, notRegular);
        if (existing) {
            // Text that is not UTF-8 is left as it is rather than rewritten around the addition.
            if (!isValidUTF8(existing.value())) {
                return Failure<AIWorkspaceFailure>(
                    AIWorkspaceFileError{EILSEQ, "reading", file.relativePath, "the file is not UTF-8 text"});
            }
            combined = std::move(existing).value();
        } else if (notRegular) {
            return refusal(AIWorkspaceError::Case::fileNotFound);
        } else if (existing.error() == EFBIG) {
            return refusal(AIWorkspaceError::Case::fileTooLarge);
        } else if (existing.error() == ELOOP) {
            return refusal(AIWorkspaceError::Case::invalidPath);
        } else if (existing.error() != ENOENT) {
            // ENOENT is left out of this branch: a file that vanished after its status was taken
            // leaves combined empty, and the append goes on as for a new file.
            return fileFailure(existing.error(), "reading", file.relativePath);
        }
    }
    combined += content.value();
    // Repeats the limit on the real bytes. This covers a file that grew after its status was
    // taken, and a new file, for which the earlier check did not run.
    if (combined.size() > maximumEditableFileBytes) {
        return refusal(AIWorkspaceError::Case::fileTooLarge);
    }
    if (const int error = writeFileAtomically(file.parent.get(), file.name, combined); error != 0) {
        return fileFailure(error, "writing", file.relativePath);
    }
    return "Appended to " + file.relativePath + ".";
}

// Moves or renames an item within one project; both paths are resolved against the same project
// folder. The source is resolved and checked first, because resolving the destination creates its
// missing folders, which a move without a source should not leave behind.
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::moveItem(const AIWorkspaceToolCall& call)
{
    if (isBlank(call.project)) {
        return refusal(AIWorkspaceError::missingField("project"));
    }
    if (isBlank(call.path)) {
        return refusal(AIWorkspaceError::missingField("path"));
    }
    auto sourceItem = resolveItem(*call.project, *call.path, /*createIntermediateFolders=*/false);
    if (!sourceItem) {
        return Failure(sourceItem.error());
    }
    const Item& source = sourceItem.value();
    if (!source.status) {
        return refusal(AIWorkspaceError::Case::fileNotFound);
    }
    if (isBlank(call.destinationPath)) {
        return refusal(AIWorkspaceError::missingField("destinationPath"));
    }
    auto destinationItem = resolveItem(*call.project, *call.destinationPath, /*createIntermediateFolders=*/true);
    if (!destinationItem) {
        return Failure(destinationItem.error());
    }
    const Item& destination = destinationItem.value();
    // Both names must have an editable extension, so a rename cannot turn a text file into another
    // type. The test is for regular files; a folder moves without a check of extensions.
    if (isRegularFile(*source.status)
        && (!isEditableExtension(pathExtension(*call.path))
            || !isEditableExtension(pathExtension(*call.destinationPath)))) {
        return refusal(AIWorkspaceError::Case::unsupportedFileType);
    }
    if (destination.status) {
        return refusal(AIWorkspaceError::Case::destinationExists);
    }
    // Placed between the check and the rename so that a test can put something at the destination
    // in that gap.
    if (m_beforeMove) {
        m_beforeMove();
    }
    // The rename itself refuses a destination that appeared after the check above.
    const int error
        = renameWithoutReplacing(source.parent.get(), source.name, destination.parent.get(), destination.name);
    // Systems may report an occupied destination with either code when it is a folder that holds
    // items, so both give the same refusal.
    if (error == EEXIST || error == ENOTEMPTY) {
        return refusal(AIWorkspaceError::Case::destinationExists);
    }
    if (error != 0) {
        return fileFailure(error, "moving", source.relativePath);
    }
    return "Moved " + source.relativePath + " to " + destination.relativePath + ".";
}

Result<std::string, AIWorkspaceFailure> AIWorkspaceService::workspaceListing()
{
    const std::lock_guard lock(m_mutex);
    return listingLocked();
}

// Lists projects first and then generated images, one path per line. If the root or Projects
// cannot be opened or read, the answer is the empty text and not a failure, and the images are not
// looked at either.
Result<std::string, AIWorkspaceFailure> AIWorkspaceService::listingLocked()
{
    auto root = openRoot();
    if (!root) {
        return std::string(emptyListing);
    }
    auto projects = openFolder(root.value().fd.get(), projectsFolderName);
    if (!projects) {
        return std::string(emptyListing);
    }
    auto topNames = folderEntries(projects.value().get());
    if (!topNames) {
        return std::string(emptyListing);
    }

    std::vector<std::string> entries;
    // Set inside the walk and tested by every level before its next name, so one failure ends the
    // whole recursion and not just the current folder.
    std::optional<AIWorkspaceFailure> failure;
    // Depth first, each folder's items in name order; a folder that cannot be opened or read is
    // passed over. Every folder walked into is an entry, so no more than 200 are open at once.
    const std::function<void(int, const std::vector<std::string>&, const std::string&)> walk
        = [&](int folder, const std::vector<std::string>& names, const std::string& prefix) {
              for (const auto& name : names) {
                  if (entries.size() >= listedProjectEntries || failure) {
                      return;
                  }
                  if (isHidden(name)) {
                      continue;
                  }
                  const std::string relativePath = prefix + "/" + name;
                  const auto status = entryStatus(folder, name);
                  // Unlike a folder that cannot be opened, a name whose status cannot be read
                  // fails the listing as a whole.
                  if (!status) {
                      failure = AIWorkspaceFileError{status.error(), "listing", relativePath, {}};
                      return;
                  }
                  if (isLink(status.value())) {
                      continue;
                  }
                  if (isFolder(status.value())) {
                      // Added before its contents, so an empty or unreadable folder is still
                      // shown. The check that follows avoids opening a folder when there is no
                      // room left to list what it holds.
                      entries.push_back(relativePath + "/");
                      if (entries.size() >= listedProjectEntries) {
                          return;
                      }
                      auto child = openFolder(folder, name);
                      if (!child) {
                          continue;
                      }
                      const auto childNames = folderEntries(child.value().get());
                      if (childNames) {
                          // child must stay alive during this call, since the deeper level works
                          // through its descriptor.
                          walk(child.value().get(), childNames.value(), relativePath);
                      }
                  } else if (isEditableExtension(pathExtension(name))) {
                      entries.push_back(relativePath);
                  }
              }
          };
    walk(projects.value().get(), topNames.value(), projectsFolderName);
    if (failure) {
        return Failure(*failure);
    }

    // The images are an optional extra: a missing folder or an unreadable entry is passed over and
    // does not fail the listing.
    if (auto images = openFolder(root.value().fd.get(), generatedImagesFolderName)) {
        if (const auto names = folderEntries(images.value().get())) {
            std::size_t examined = 0;
            for (const auto& name : names.value()) {
                if (isHidden(name)) {
                    continue;
                }
                // The comparison uses the count before this name: the first 50 visible names see 0
                // to 49 and go on, and the next sees 50 and ends the loop.
                if (examined++ == examinedGeneratedImages) {
                    break;
                }
                const auto status = entryStatus(images.value().get(), name);
                if (status && isRegularFile(status.value())) {
                    entries.push_back(std::string(generatedImagesFolderName) + "/" + name);
                }
            }
        }
    }

    if (entries.empty()) {
        return std::string(emptyListing);
    }
    // Needed although the walk goes in name order: it visits "a/" and its contents before "a-b/",
    // but '-' sorts before '/', so by whole path "a-b/" comes first. It also puts the images ahead
    // of the projects. The limit has been applied by then, so it follows the order of the walk.
    std::sort(entries.begin(), entries.end());
    std::string listing;
    for (const auto& entry : entries) {
        if (!listing.empty()) {
            listing += '\n';
        }
        listing += entry;
    }
    return listing;
}

// Stores image data under a new name and returns an attachment for it. Size and type are checked
// before the image folder is made, so refused data does not create it.
Result<AIChatAttachment, AIWorkspaceFailure> AIWorkspaceService::saveGeneratedImage(std::string_view data,
    const std::optional<std::string>& nameHint, const std::optional<std::string>& declaredMIMEType)
{
    const std::lock_guard lock(m_mutex);
    if (auto prepared = prepareDirectoriesLocked(); !prepared) {
        return Failure(prepared.error());
    }
    // Empty data gets the same refusal as data that is too large.
    if (data.empty() || data.size() > largestGeneratedImage) {
        return refusal(AIWorkspaceError::Case::generatedImageTooLarge);
    }
    const std::string declared = declaredMIMEType.value_or(std::string());
    // Drops the parameters and evens out the case: "Image/PNG; q=1" becomes "image/png". Without a
    // semicolon the whole text is kept, and a missing type becomes an empty string.
    const std::string declaredType = lowercased(trimmingWhitespaceAndNewlines(declared.substr(0, declared.find(';'))));
    auto type = detectedGeneratedImageType(data, declaredType);
    if (!type) {
        return refusal(type.error());
    }

    auto root = openRoot();
    if (!root) {
        return Failure(root.error());
    }
    const int rootFd = root.value().fd.get();
    if (auto status = entryStatus(rootFd, generatedImagesFolderName); status) {
        if (isLink(status.value()) || !isFolder(status.value())) {
            return refusal(AIWorkspaceError::Case::invalidPath);
        }
    } else if (status.error() == ENOENT) {
        if (const int error = makeFolder(rootFd, generatedImagesFolderName); error != 0 && error != EEXIST) {
            return fileFailure(error, "creating", generatedImagesFolderName);
        }
    } else {
        return fileFailure(status.error(), "reading the attributes of", generatedImagesFolderName);
    }
    // Opened without following links even after the check above, because the folder can be
    // replaced in between. From here on the names are used through this descriptor.
    auto folder = openWorkspaceFolder(
        rootFd, generatedImagesFolderName, AIWorkspaceError::Case::invalidPath, generatedImagesFolderName);
    if (!folder) {
        return Failure(folder.error());
    }

    // The first free name; the final rename refuses a name taken meanwhile, and the next is tried.
    const std::string base = generatedImageBaseName(nameHint);
    const std::string& extension = type.value().fileExtension;
    // Tries "base.png", then "base-2.png", "base-3.png" and so on. The loop ends with a written
    // file or with an error other than EEXIST.
    for (unsigned long long n = 1;; ++n) {
        const std::string name = n == 1 ? base + "." + extension : base + "-" + std::to_string(n) + "." + extension;
        // Any entry counts as taken, also a folder or a link. When the status fails for a reason
        // other than a missing name, the write is still tried and reports the problem.
        if (entryStatus(folder.value().get(), name)) {
            continue;
        }
        const std::string relativePath = std::string(generatedImagesFolderName) + "/" + name;
        const int error = writeFileAtomically(folder.value().get(), name, data, /*replace=*/false);
        if (error == EEXIST) {
            continue;
        }
        if (error != 0) {
            return fileFailure(error, "writing", relativePath);
        }
        return makeAttachment(AIChatAttachment::Kind::image, relativePath, type.value().mimeType, false);
    }
}

// Describes the file that a write, append or move names. An empty optional means that there is no
// file to attach, as after other actions or the move of a folder; a failure means that the file
// should be there but is missing or refused.
Result<std::optional<AIChatAttachment>, AIWorkspaceFailure> AIWorkspaceService::fileAttachment(
    const AIWorkspaceToolCall& call)
{
    const std::lock_guard lock(m_mutex);
    // Points at the field to use, so that the checks below serve both; `**chosen` later goes
    // through the pointer and then the optional.
    const std::optional<std::string>* chosen = nullptr;
    const char* member = "path";
    switch (call.action) {
    case Action::writeFile:
    case Action::writeMarkdown:
    case Action::appendFile:
    case Action::appendMarkdown:
        chosen = &call.path;
        break;
    case Action::moveItem:
        chosen = &call.destinationPath;
        member = "destinationPath";
        break;
    default:
        return std::optional<AIChatAttachment>();
    }
    if (isBlank(*chosen)) {
        return refusal(AIWorkspaceError::missingField(member));
    }
    if (isBlank(call.project)) {
        return refusal(AIWorkspaceError::missingField("project"));
    }
    // Creates nothing: the action is expected to have run already, so a missing folder or file is
    // an error here.
    auto item = resolveItem(*call.project, **chosen, /*createIntermediateFolders=*/false);
    if (!item) {
        return Failure(item.error());
    }
    const Item& file = item.value();
    if (!file.status) {
        return fileFailure(ENOENT, "reading the attributes of", file.relativePath);
    }
    if (!isRegularFile(*file.status)) {
        return std::optional<AIChatAttachment>();
    }
    const std::string extension = pathExtension(file.name);
    if (!isEditableExtension(extension)) {
        return refusal(AIWorkspaceError::Case::unsupportedFileType);
    }
    return std::optional<AIChatAttachment>(
        makeAttachment(AIChatAttachment::Kind::file, file.relativePath, editableFileMIMEType(extension), false));
}

// Takes a path relative to the workspace root, not to a project, and returns an attachment marked
// as input for the model. It looks at the file's status and name but does not read the image.
Result<AIChatAttachment, AIWorkspaceFailure> AIWorkspaceService::imageAttachment(std::string_view relativePath)
{
    const std::lock_guard lock(m_mutex);
    // Also resolves "." and ".." in the text, so the pieces opened below contain neither; a path
    // that climbs out of the root is refused here.
    auto inside = ensureInside(m_root + "/" + std::string(relativePath), m_root);
    if (!inside) {
        return refusal(inside.error());
    }
    const std::string& url = inside.value();
    // Skips the root and the slash after it: with root "/w", "/w/Generated Images/a.png" is cut
    // from position 3 and gives "Generated Images/a.png".
    const std::string rel = url.size() > m_root.size() ? url.substr(m_root.size() + 1) : std::string();
    if (rel.find('\0') != std::string::npos) {
        return refusal(AIWorkspaceError::Case::invalidPath);
    }
    if (rel.empty()) { // the root itself
        return refusal(AIWorkspaceError::Case::invalidGeneratedImage);
    }
    auto root = openRoot();
    if (!root) {
        return Failure(root.error());
    }
    // Folders on the way are opened without following links, as for project files.
    const std::vector<std::string> pieces = splitPath(rel);
    UniqueFd folder = std::move(root.value().fd);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        auto next = openFolder(folder.get(), pieces[i]);
        if (!next) {
            // The status separates a link, which is an invalid path, from other causes. A plain
            // file in the place of a folder keeps its ENOTDIR as a file error, unlike in
            // openWorkspaceFolder.
            const auto status = entryStatus(folder.get(), pieces[i]);
            if (next.error() == ELOOP || (status && isLink(status.value()))) {
                return refusal(AIWorkspaceError::Case::invalidPath);
            }
            return fileFailure(next.error(), "reading the attributes of", rel);
        }
        folder = std::move(next).value();
    }
    const auto status = entryStatus(folder.get(), pieces.back());
    if (!status) {
        return fileFailure(status.error(), "reading the attributes of", rel);
    }
    // A file of exactly the limit still passes. Folders and links get the same refusal as an image
    // that is too large.
    if (isLink(status.value()) || !isRegularFile(status.value())
        || static_cast<std::size_t>(status.value().st_size) > largestImageAttachment) {
        return refusal(AIWorkspaceError::Case::invalidGeneratedImage);
    }
    const std::string extension = lowercased(pathExtension(rel));
    std::string mimeType;
    // The type comes from the extension alone. Case does not matter, so "A.PNG" is accepted, but
    // "a.jpeg" is refused because just these two spellings are known.
    if (extension == "png") {
        mimeType = "image/png";
    } else if (extension == "jpg") {
        mimeType = "image/jpeg";
    } else {
        return refusal(AIWorkspaceError::Case::invalidGeneratedImage);
    }
    return makeAttachment(AIChatAttachment::Kind::image, rel, std::move(mimeType), true);
}

} // namespace quillfen
