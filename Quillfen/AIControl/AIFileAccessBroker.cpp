/*
 * Turns a user's consent into a grant for one picked file, and a grant into an open descriptor.
 * authorizeMediaFile asks, shows the panel and stores the grant under a random token;
 * redeemAuthorizedMedia later spends that token and opens the file, comparing it with the device
 * and inode noted at the pick. Between the two steps the grant lives only in m_grants, so a token
 * from one broker means nothing to another. Folder consent has two layers, a map for this run and
 * an entry in the settings store, both under the key folderKey derives.
 */
#include "Quillfen/AIControl/AIFileAccessBroker.h"

#include "Quillfen/AIControl/AIAppControlArguments.h"
#include "Quillfen/Foundation/SettingsStore.h"
#include "Quillfen/Recorder/LatestRecordingTrack.h"

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <initializer_list>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace quillfen {

namespace {

constexpr std::size_t folderKeyLimit = 40;

// One text serves both a token that is not in the map and one issued to another module, so a
// caller cannot tell the two cases apart.
AIAppControlError unknownToken()
{
    return AIAppControlError::invalid("the media permission token is missing, expired, or already used");
}

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words)
{
    return std::any_of(
        words.begin(), words.end(), [&text](std::string_view word) { return text.find(word) != std::string::npos; });
}

std::string lowercase(std::string_view text)
{
    // Qt does the lowering on decoded text, so letters beyond ASCII are lowered too, which a
    // byte-wise tolower would not do for UTF-8.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

// A folder reached at its own place: a folder (or one above it) replaced by a symbolic link since it
// was remembered leads elsewhere.
bool isUnlinkedDirectory(const std::filesystem::path& folder)
{
    std::error_code error;
    // canonical resolves every link on the way and fails if the folder is missing. If
    // /home/u/Music links to /mnt/music, the result is /mnt/music, which differs from the path
    // given, so the test is false. A path written with a trailing slash does not match either,
    // since lexically_normal keeps the slash.
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    return !error && resolved == folder.lexically_normal() && std::filesystem::is_directory(resolved, error);
}

} // namespace

std::string description(AIFileAccessError error)
{
    switch (error) {
    case AIFileAccessError::denied:
        return "Media-file access was not allowed.";
    case AIFileAccessError::cancelled:
        return "No media file was selected.";
    case AIFileAccessError::unavailable:
        return "The remembered media folder is no longer available.";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new error is added without its text.
    return {};
}

AIFileAccessBroker::AIFileAccessBroker(SettingsStore* defaults, std::shared_ptr<AIMediaAccessPrompter> prompter)
    : m_defaults(defaults)
    , m_prompter(std::move(prompter))
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // With no location from Qt, m_downloads stays empty and the panel gets no starting folder for
    // download keys.
    if (!downloads.isEmpty()) {
        m_downloads = std::filesystem::path(downloads.toStdString());
    }
}

std::string AIFileAccessBroker::folderKey(std::string_view folder)
{
    const QString lowered = QString::fromUtf8(folder.data(), static_cast<qsizetype>(folder.size())).toLower();
    QString key;
    std::size_t kept = 0;
    // Whole code points are walked, not UTF-16 units, so a letter outside the basic plane counts
    // once towards the limit and is never split. "My Downloads!" gives "mydownloads". Requests
    // whose folder names reduce to the same key share one remembered folder.
    for (const char32_t character : lowered.toUcs4()) {
        if (kept == folderKeyLimit) {
            break;
        }
        if (QChar::isLetterOrNumber(character)) {
            key += QString::fromUcs4(&character, 1);
            ++kept;
        }
    }
    return key.isEmpty() ? std::string("media") : key.toStdString();
}

std::optional<std::string> AIFileAccessBroker::mediaImportFolder(std::string_view message)
{
    const std::string text = lowercase(message);
    // "add" is too common to count alone: "add a movie" gives nothing, while "add a movie file"
    // passes through "file" and, as "movie" names media, yields "media".
    const bool request = containsAny(text, {"import", "load"})
        || (text.find("add") != std::string::npos && containsAny(text, {"file", "folder", "downloads"}));
    const bool namesMedia
        = containsAny(text, {"video", "movie", "media file", "audio file", "downloads", "midi", "score file"});
    if (!request || !namesMedia) {
        return std::nullopt;
    }
    return text.find("download") != std::string::npos ? "downloads" : "media";
}

std::string AIFileAccessBroker::mediaImportTarget(std::string_view message)
{
    const std::string text = lowercase(message);
    // The tests run from first to last and the first hit wins, so "load the midi into the deck"
    // goes to the synthesizer. Text that matches none of them falls to the video editor.
    if (containsAny(text, {"midi", "score file"})) {
        return "synthesizer";
    }
    if (containsAny(text, {"dj", "deck"})) {
        return "djDeck";
    }
    if (containsAny(text, {"audio editor", "audio clip"})) {
        return "audioClipEditor";
    }
    return "videoEditor";
}

std::optional<std::filesystem::path> AIFileAccessBroker::rememberedFolder(const std::string& key)
{
    // The folder is checked again on each use, even when it was found earlier in this run, because
    // it may have been moved or linked elsewhere since. A stale entry is dropped and the settings
    // store is tried next, as it may hold a different path.
    if (const auto active = m_activeFolders.find(key); active != m_activeFolders.end()) {
        if (isUnlinkedDirectory(active->second)) {
            return active->second;
        }
        m_activeFolders.erase(active);
    }
    // Without a settings store there is nothing further to look up, so the caller has to ask the
    // user.
    if (m_defaults == nullptr) {
        return std::nullopt;
    }
    const std::string entry = folderBookmarkKeyPrefix + key;
    const std::optional<std::string> stored = m_defaults->stringValue(entry);
    if (!stored) {
        return std::nullopt;
    }
    // A folder that is gone (or was never a folder, or is reached through a link now) is forgotten,
    // and the user is asked again.
    const std::filesystem::path folder(*stored);
    // The tests for empty and relative text come first, so the current directory never decides
    // what a stored entry means.
    if (stored->empty() || !folder.is_absolute() || !isUnlinkedDirectory(folder)) {
        m_defaults->removeValue(entry);
        return std::nullopt;
    }
    // Copied into the map so that later requests in this run find the folder without reading the
    // settings.
    m_activeFolders.emplace(key, folder);
    return folder;
}

Result<AIAuthorizedMediaFile, AIFileAccessError> AIFileAccessBroker::authorizeMediaFile(
    const std::string& reason, const std::string& folder, bool midiScore, const std::string& module)
{
    if (!m_prompter) {
        return Failure(AIFileAccessError::denied);
    }
    const std::string key = folderKey(folder);
    const std::optional<std::filesystem::path> remembered = rememberedFolder(key);
    // This starting value stands for consent given earlier: a remembered folder skips the
    // question, yet the grant is still marked as remembered and the stored folder follows the new
    // pick.
    AIMediaAccessChoice choice = AIMediaAccessChoice::alwaysAllowFolder;
    if (!remembered) {
        choice = m_prompter->confirmMediaAccess(reason);
        if (choice == AIMediaAccessChoice::deny) {
            return Failure(AIFileAccessError::denied);
        }
    }
    AIMediaFilePanel panel;
    panel.midiScore = midiScore;
    panel.title = midiScore ? "Choose MIDI Score for Zentrova AI" : "Choose Media for Zentrova AI";
    panel.message = midiScore
        ? "Select a complete Standard MIDI File. Its notes, tempo map and sustain will be loaded locally."
        : "Select the video, audio, or image file requested in AI Chat.";
    panel.prompt = "Use File";
    if (remembered) {
        panel.startDirectory = remembered;
    } else if (key.find("download") != std::string::npos) {
        panel.startDirectory = m_downloads;
    }
    // The panel is shown even for a remembered folder; consent to a folder spares the question,
    // not the choice of a file. Cancelling here stores nothing, even if the user has just answered
    // that the folder is always allowed.
    const std::optional<std::filesystem::path> chosen = m_prompter->chooseMediaFile(panel);
    if (!chosen || chosen->empty()) {
        return Failure(AIFileAccessError::cancelled);
    }
    // Links are resolved: the grant is for the file the pick leads to, as it is now.
    std::error_code error;
    std::filesystem::path picked = std::filesystem::canonical(*chosen, error);
    // A pick that cannot be resolved keeps its path as given; openAuthorizedFile resolves it again
    // and refuses it if that still fails.
    if (error) {
        picked = *chosen;
    }
    const bool remembers = choice == AIMediaAccessChoice::alwaysAllowFolder;
    if (remembers && m_defaults != nullptr) {
        // The folder of the file now chosen is remembered; one already open this run stays open.
        const std::filesystem::path parent = picked.parent_path();
        m_defaults->setValue(folderBookmarkKeyPrefix + key, parent.string());
        m_activeFolders.emplace(key, parent);
    }
    AIAuthorizedMediaFile grant{Uuid::random(), picked, remembers};
    grant.module = module;
    // If stat fails, device and inode stay 0, and openAuthorizedFile treats inode 0 as a file
    // without identity and refuses it.
    if (struct stat status{}; ::stat(grant.url.c_str(), &status) == 0) {
        grant.device = static_cast<std::uint64_t>(status.st_dev);
        grant.inode = static_cast<std::uint64_t>(status.st_ino);
    }
    m_grants[grant.token] = grant;
    return grant;
}

Result<AIAuthorizedMediaFile, AIAppControlError> AIFileAccessBroker::redeem(
    const Uuid& token, const std::string& module)
{
    const auto found = m_grants.find(token);
    // The module is compared before anything is erased, so a wrong module's attempt does not use
    // up the token.
    if (found == m_grants.end() || found->second.module != module) {
        return Failure(unknownToken());
    }
    // Copied out first, because erasing the entry destroys what found refers to.
    AIAuthorizedMediaFile grant = found->second;
    m_grants.erase(found);
    return grant;
}

Result<UniqueFd, AIAppControlError> AIFileAccessBroker::openAuthorizedFile(const AIAuthorizedMediaFile& file)
{
    const auto refused = [] { return Failure(AIAppControlError::unavailable(description(AIFileAccessError::denied))); };
    std::error_code error;
    // Resolving again catches a link put in place of any folder on the path, which O_NOFOLLOW does
    // not see, as it covers the last component only.
    const std::filesystem::path resolved = std::filesystem::canonical(file.url, error);
    if (error || resolved != file.url || file.inode == 0) {
        return refused();
    }
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe now sits at this place.
    // O_CLOEXEC keeps the descriptor out of programs started later.
    UniqueFd opened(::open(file.url.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened.valid()) {
        return refused();
    }
    struct stat status { };
    // These checks are made on the open descriptor, not on the path, so a swap between the path
    // check and the open is noticed: another file has a different device and inode pair.
    if (::fstat(opened.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || static_cast<std::uint64_t>(status.st_dev) != file.device
        || static_cast<std::uint64_t>(status.st_ino) != file.inode) {
        return refused();
    }
    // The flag was needed only for the open; it is cleared so the module gets a descriptor with
    // ordinary blocking reads.
    const int flags = ::fcntl(opened.get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return refused();
    }
    return opened;
}

Result<std::string, std::string> AIFileAccessBroker::authorizeMediaImport(const AIJSONValue::Object& arguments,
    const std::string& module, const std::function<void(const std::string&)>& selected)
{
    const auto reason = optionalStringArgument("reason", arguments);
    if (!reason) {
        return Failure(reason.error().errorDescription());
    }
    const auto folder = optionalStringArgument("folder", arguments);
    if (!folder) {
        return Failure(folder.error().errorDescription());
    }
    // The module decides the kind of panel: only "synthesizer" gets the MIDI one. The same name is
    // stored in the grant, so redeeming must use exactly this spelling.
    const auto granted = authorizeMediaFile(reason.value().value_or(defaultImportReason),
        folder.value().value_or("media"), module == "synthesizer", module);
    if (!granted) {
        return Failure(description(granted.error()));
    }
    const AIAuthorizedMediaFile& file = granted.value();
    // Runs only after a grant exists, so a denied or cancelled request is not announced. The reply
    // likewise gives the file's name without its folder.
    if (selected) {
        selected("Selected " + file.url.filename().string() + ".");
    }
    return "Media access authorized. Token: " + file.token.toString() + ". File: " + file.url.filename().string()
        + ". Access: " + (file.remembersAccess ? "remembered folder" : "this selected file only") + ". Use " + module
        + " import_authorized with this token.";
}

std::string AIAuthorizedMediaOpenFile::readPath() const
{
    // Opening this path on Linux reaches the file behind the descriptor with a read position of
    // its own, so several readers do not disturb each other. With no file the number is -1 and the
    // open fails.
    return "/proc/self/fd/" + std::to_string(file ? file->get() : -1);
}

Result<AIAuthorizedMediaOpenFile, AIAppControlError> redeemAuthorizedMedia(
    AIFileAccessBroker* broker, const AIJSONValue::Object& arguments, const std::string& module)
{
    const auto token = requiredUUIDArgument("token", arguments);
    if (!token) {
        return Failure(token.error());
    }
    if (broker == nullptr) {
        return Failure(AIAppControlError::unavailable(description(AIFileAccessError::denied)));
    }
    // The token is spent here, before the file is opened; if the open is then refused, the user
    // has to pick again.
    const auto grant = broker->redeem(token.value(), module);
    if (!grant) {
        return Failure(grant.error());
    }
    auto opened = AIFileAccessBroker::openAuthorizedFile(grant.value());
    if (!opened) {
        return Failure(opened.error());
    }
    broker->noteCheckedFile(grant.value().url);
    // Ownership of the descriptor moves into the shared pointer: copies of the result share it,
    // and it is closed when the last copy goes.
    return AIAuthorizedMediaOpenFile{grant.value().url, std::make_shared<const UniqueFd>(std::move(opened).value())};
}

Result<AILatestRecordingTrack, AIAppControlError> latestRecordingTrackArgument(
    const AudioRecorderService* recorder, const AIJSONValue::Object& arguments)
{
    // The source is read before the recorder is looked at, so a bad "source" gets its own error
    // even when there is no recorder.
    const auto source = recordingSourceArgument(arguments);
    if (!source) {
        return Failure(source.error());
    }
    if (recorder == nullptr) {
        return Failure(AIAppControlError::unavailable("No saved audio recording is available."));
    }
    auto file = latestRecordingTrackURL(*recorder, source.value());
    if (!file) {
        return Failure(AIAppControlError::unavailable(file.error()));
    }
    return AILatestRecordingTrack{std::move(file).value(), lowerCaseDisplayName(source.value())};
}

void closeIgnoringErrors(UniqueFd& file)
{
    file = UniqueFd();
}

} // namespace quillfen
