#pragma once

#include "Quillfen/AIWorkspace/AIWorkspaceError.h"
#include "core/Result.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillfen {

// Declared in AIChatMessage.h and AIWorkspaceToolCall.h, which callers of the operations that take
// or give them include.
struct AIChatAttachment;
struct AIWorkspaceToolCall;

// The assistant's file sandbox: the folder "AI Workspace" in the application's data folder, where the
// model creates projects and reads and edits plain-text files, and where generated images are kept.
// Every path the model names stays inside its project: paths are resolved one folder at a time
// without following symbolic links, files are replaced atomically, and a move never overwrites.
//
// One object serves the whole application; its operations are synchronous and run one at a time
// (callers on any thread wait for the one before). The object keeps no state besides its root: every
// operation reads the folder afresh, since the user and other parts of the application may change it.
class AIWorkspaceService {
public:
    // `rootURL`: the workspace folder (made absolute); it need not exist yet.
    explicit AIWorkspaceService(std::string rootURL);
    AIWorkspaceService(const AIWorkspaceService&) = delete;
    AIWorkspaceService& operator=(const AIWorkspaceService&) = delete;

    // `<application data folder>/AI Workspace` (`$XDG_DATA_HOME/com.quillfen.Halvane/AI Workspace`).
    // Computing it creates nothing.
    static std::string defaultRootURL();

    const std::string& rootURL() const { return m_root; }

    // Makes root/Projects and root/Conversations, with any missing parents.
    Result<void, AIWorkspaceFailure> prepareDirectories();

    // Carries out a file action (create_project, create_folder, list_workspace, read_*, write_*,
    // append_*, move_item) and gives the text that goes back to the model. The other actions belong
    // to the chat session and are refused with their "handled by the chat session" errors.
    Result<std::string, AIWorkspaceFailure> perform(const AIWorkspaceToolCall& call);

    // Stores image data from an image-generation provider in root/"Generated Images" under a free name
    // made from `nameHint`, and gives the image attachment the chat shows. `declaredMIMEType` is the
    // provider's content type, parameters allowed.
    Result<AIChatAttachment, AIWorkspaceFailure> saveGeneratedImage(std::string_view data,
        const std::optional<std::string>& nameHint, const std::optional<std::string>& declaredMIMEType);

    // The attachment of the text file that a successful write, append or move of `call` touched;
    // nothing for other actions and for a moved folder.
    Result<std::optional<AIChatAttachment>, AIWorkspaceFailure> fileAttachment(const AIWorkspaceToolCall& call);

    // A PNG or JPEG image (at most 5 MiB) anywhere under the root, as an attachment that may be sent
    // to a model.
    Result<AIChatAttachment, AIWorkspaceFailure> imageAttachment(std::string_view relativePath);

    // The projects' folders and editable files and the generated images, as workspace-relative
    // paths in ascending order, one a line; "Projects/ (empty)" when there are none.
    Result<std::string, AIWorkspaceFailure> workspaceListing();

    // The folder of a project (which need not exist): root/Projects/<validated name>.
    Result<std::string, AIWorkspaceFailure> projectFolderURL(std::string_view project) const;

    // The editable file a call names with `project` and `path`, resolved as the file actions resolve
    // it; missing folders on the way are made when `createIntermediateFolders` is set. The path is
    // only a name for the item: the actions themselves never act on a path checked earlier.
    Result<std::string, AIWorkspaceFailure> editableFileURL(
        const AIWorkspaceToolCall& call, bool createIntermediateFolders);
    Result<std::string, AIWorkspaceFailure> resolveItemURL(
        std::string_view project, std::string_view path, bool createIntermediateFolders);

    // `url` with "." and ".." removed when it is `root` or lies below it; `invalidPath` otherwise.
    // Symbolic links are not looked at.
    static Result<std::string, AIWorkspaceError> ensureInside(std::string_view url, std::string_view root);

    // Runs `hook` inside move_item after its checks and right before the rename (tests use it to
    // change the folder at that moment).
    void setBeforeMoveHookForTesting(std::function<void()> hook);

private:
    struct Item;
    struct Folder;

    Result<void, AIWorkspaceFailure> prepareDirectoriesLocked();
    Result<Folder, AIWorkspaceFailure> openRoot() const;
    Result<Item, AIWorkspaceFailure> resolveItem(
        std::string_view project, std::string_view path, bool createIntermediateFolders);
    Result<Item, AIWorkspaceFailure> resolveEditableFile(
        const AIWorkspaceToolCall& call, bool createIntermediateFolders, bool checkType);
    Result<std::string, AIWorkspaceFailure> listingLocked();

    Result<std::string, AIWorkspaceFailure> createProject(const AIWorkspaceToolCall& call);
    Result<std::string, AIWorkspaceFailure> createFolder(const AIWorkspaceToolCall& call);
    Result<std::string, AIWorkspaceFailure> readFile(const AIWorkspaceToolCall& call);
    Result<std::string, AIWorkspaceFailure> writeFile(const AIWorkspaceToolCall& call);
    Result<std::string, AIWorkspaceFailure> appendFile(const AIWorkspaceToolCall& call);
    Result<std::string, AIWorkspaceFailure> moveItem(const AIWorkspaceToolCall& call);

    std::string m_root;
    mutable std::mutex m_mutex;
    std::function<void()> m_beforeMove;
};

} // namespace quillfen
