#pragma once

#include "Quillfen/AIControl/AIAppControlError.h"
#include "Quillfen/AIWorkspace/AIJSONValue.h"
#include "core/Result.h"
#include "core/UniqueFd.h"
#include "core/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillfen {

class AudioRecorderService;
class SettingsStore;

// Why a media file could not be had.
enum class AIFileAccessError { denied, cancelled, unavailable };
std::string description(AIFileAccessError error);

// A file the user picked for the assistant: the token is the only thing the language model sees.
struct AIAuthorizedMediaFile {
    Uuid token;
    std::filesystem::path url;
    bool remembersAccess = false; // picked under a remembered folder ("Always Allow Folder")
    // The picked file's identity (device and inode) when it was picked, so that a file put in its
    // place afterwards is not taken for it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The module whose authorize_import issued the token: only that module can spend it.
    std::string module{};
};

// A redeemed media file, checked and held open for the module that reads it. The module names what
// it makes of the file by `url` and reads it through `readPath()`, which opens this very file whatever
// has been put at `url` since, for as long as a copy of this object keeps the file open.
struct AIAuthorizedMediaOpenFile {
    std::filesystem::path url;
    std::shared_ptr<const UniqueFd> file;

    std::string readPath() const;
};

// The user's answer to the media-access question.
enum class AIMediaAccessChoice { allowOnce, alwaysAllowFolder, deny };

// What the open panel shows.
struct AIMediaFilePanel {
    std::string title;
    std::string message;
    std::string prompt;
    bool midiScore = false; // Standard MIDI files only, else video, audio and image files
    std::optional<std::filesystem::path> startDirectory;
};

// The two questions the broker asks the user: the application shows them as modal dialogs, tests
// script the answers.
class AIMediaAccessPrompter {
public:
    virtual ~AIMediaAccessPrompter() = default;
    // "Allow Zentrova AI to choose a media file?" with the reason; closing the question denies.
    virtual AIMediaAccessChoice confirmMediaAccess(const std::string& reason) = 0;
    // The chosen file; none when the panel was cancelled.
    virtual std::optional<std::filesystem::path> chooseMediaFile(const AIMediaFilePanel& panel) = 0;
};

// The media files and folders the user allowed the assistant to use. The assistant never sees a
// path: the user allows once (the picked file only) or always for a folder, picks the file, and the
// broker hands out a single-use token for it. "Always Allow Folder" keeps the picked file's folder
// under "aiMediaFolderBookmark." + the folder key, so later requests for that key skip the question.
// Without a prompter (a build without dialogs) every request is refused. Main thread only; the
// prompter's dialogs run modally.
class AIFileAccessBroker {
public:
    static constexpr const char* folderBookmarkKeyPrefix = "aiMediaFolderBookmark.";
    static constexpr const char* defaultImportReason = "AI Chat requested a media import.";

    explicit AIFileAccessBroker(SettingsStore* defaults, std::shared_ptr<AIMediaAccessPrompter> prompter = {});

    SettingsStore* defaults() const { return m_defaults; }
    const std::map<Uuid, AIAuthorizedMediaFile>& grants() const { return m_grants; }
    void setPrompter(std::shared_ptr<AIMediaAccessPrompter> prompter) { m_prompter = std::move(prompter); }
    // The user's Downloads folder (the system's by default), where the panel starts for keys that name
    // downloads.
    void setDownloadsDirectory(std::optional<std::filesystem::path> folder) { m_downloads = std::move(folder); }

    // The folder argument as a key: lower case, letters and digits only, at most 40 of them; "media"
    // when nothing is left.
    static std::string folderKey(std::string_view folder);
    // The request test on a user's message (plain substring tests on the lowercased text): the folder
    // key to offer ("downloads" or "media") when it asks to import, load or add a media file.
    static std::optional<std::string> mediaImportFolder(std::string_view message);
    // The raw name of the module the import is for: synthesizer, djDeck, audioClipEditor or
    // videoEditor.
    static std::string mediaImportTarget(std::string_view message);

    // Asks the user (unless the folder is remembered), lets them pick one file and issues its grant to
    // `module`.
    Result<AIAuthorizedMediaFile, AIFileAccessError> authorizeMediaFile(
        const std::string& reason, const std::string& folder, bool midiScore, const std::string& module);
    // Gives a grant back exactly once, to the module it was issued to; to any other module the token
    // is unknown, and it stays its own module's.
    Result<AIAuthorizedMediaFile, AIAppControlError> redeem(const Uuid& token, const std::string& module);
    // Opens a redeemed file for reading: only the very file the user picked, still a regular file at
    // the place it was picked from, reached without a symbolic link. Anything else (a file put in its
    // place, a link where the file or one of its folders was, a pipe or device) is refused as access
    // not allowed, before anything is read. Never blocks.
    static Result<UniqueFd, AIAppControlError> openAuthorizedFile(const AIAuthorizedMediaFile& file);

    // The authorize_import command of a media module: "reason" and "folder" from `arguments` (their
    // defaults when absent), then the reply naming the token and the file; the error is the failure's
    // text. `selected` hears "Selected " + the picked file's name + "." once a file is picked.
    Result<std::string, std::string> authorizeMediaImport(const AIJSONValue::Object& arguments,
        const std::string& module, const std::function<void(const std::string&)>& selected = {});

    // Called with a redeemed file's place once the file has been checked and opened, before the
    // module reads it: tests put another file there to see that the module reads the checked one.
    void setCheckedFileObserver(std::function<void(const std::filesystem::path&)> observer)
    {
        m_checkedFileObserver = std::move(observer);
    }
    void noteCheckedFile(const std::filesystem::path& file) const
    {
        if (m_checkedFileObserver) {
            m_checkedFileObserver(file);
        }
    }

private:
    std::optional<std::filesystem::path> rememberedFolder(const std::string& key);

    SettingsStore* m_defaults;
    std::shared_ptr<AIMediaAccessPrompter> m_prompter;
    std::optional<std::filesystem::path> m_downloads;
    std::map<Uuid, AIAuthorizedMediaFile> m_grants;
    std::map<std::string, std::filesystem::path> m_activeFolders;
    std::function<void(const std::filesystem::path&)> m_checkedFileObserver;
};

// The import_authorized step of `module`: "token" read from `arguments`, its grant redeemed (spent
// whatever follows) and the file checked to be still the very file the user picked, as
// `openAuthorizedFile` checks it; that file, held open. A token given to another module is refused as
// unknown and stays that module's. Without a broker access is not allowed.
Result<AIAuthorizedMediaOpenFile, AIAppControlError> redeemAuthorizedMedia(
    AIFileAccessBroker* broker, const AIJSONValue::Object& arguments, const std::string& module);

// The newest recording's track an import_latest_recording command asks for.
struct AILatestRecordingTrack {
    std::string path; // its WAV file
    std::string label; // the source as the reply names it ("system audio")
};

// "source" read from `arguments` ("system-audio" when absent), then that source's track of the newest
// saved recording; the refusal is the recorder's sentence (no recorder: no saved recording).
Result<AILatestRecordingTrack, AIAppControlError> latestRecordingTrackArgument(
    const AudioRecorderService* recorder, const AIJSONValue::Object& arguments);

// Closes a file a command opened as soon as it has read what it needs, leaving `file` empty; an error
// of the close (nothing is lost for a file only read) is discarded.
void closeIgnoringErrors(UniqueFd& file);

} // namespace quillfen
