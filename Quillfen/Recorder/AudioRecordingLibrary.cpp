/*
 * Finds the recordings under a root folder and mends what an interrupted take left behind.
 * loadRecordings drives the scan: for a folder with a readable manifest it repairs the WAV
 * headers, completes a manifest still marked as recording, then builds the summary. That order
 * matters, because recover takes track sizes from the headers repairWAVHeader has just rewritten.
 * partURLs passes names through validatedPartURL before they become paths. Nothing is cached
 * between calls, so each answer reflects the folders as they are on disk.
 */
#include "Quillfen/Recorder/AudioRecordingLibrary.h"

#include "Quillfen/Foundation/UnreadableStoredData.h"
#include "Quillfen/Recorder/CrashResilientWAVFile.h"
#include "Quillfen/Recorder/RecorderSystemError.h"
#include "core/PrivateFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quillfen::AudioRecordingLibrary {

namespace fs = std::filesystem;

namespace {

// Case does not matter: "a.WAV" passes, "a.wav.tmp" does not, as only the text after the last dot
// counts.
bool hasWAVExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = name.substr(dot + 1);
    std::transform(
        extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == "wav";
}

// The names of the visible entries of a folder; empty when it cannot be listed.
std::vector<std::string> visibleEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return names;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.')
            names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> wavFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (std::string& name : visibleEntries(folder)) {
        struct stat info { };
        if (hasWAVExtension(name) && ::stat((folder + "/" + name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            names.push_back(std::move(name));
    }
    return names;
}

// Assembles the number byte by byte, lowest first as WAV stores it, so the host's byte order has
// no influence: 80 BB 00 00 (hex) gives 48000.
std::uint32_t read32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// The format and data size of a part's header (as repaired); nothing for a file that is no WAV file.
std::optional<AudioRecordingTrack> partTrack(const std::string& path, AudioRecorderSource source)
{
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer, and O_NOFOLLOW
    // refuses a link as the last path component.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::uint8_t header[44];
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0)
        return std::nullopt;
    AudioRecordingTrack track;
    track.source = source;
    track.fileName = fs::path(path).filename().string();
    // The fixed 44-byte layout holds the channel count at byte 22, the sample rate at 24 and the
    // data size at 40.
    track.sampleRate = read32(header + 24);
    track.channelCount = static_cast<std::uint16_t>(header[22] | header[23] << 8);
    track.dataBytes = read32(header + 40);
    return track;
}

// Reads errno, so it has to run straight after the failed call, before a close can overwrite the
// value.
std::string failure(const char* what)
{
    return recorderSystemMessage(what, errno);
}

} // namespace

std::string defaultRootURL(const std::string& applicationSupport)
{
    return applicationSupport + "/Recordings";
}

// Rebuilds the header from the file's real length, keeping the sample rate and channel count it
// already states. A file that is too short or is no WAV file is left untouched and counts as
// success; only a failed system call gives an error.
Result<void, std::string> repairWAVHeader(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Failure(failure("The recording file could not be opened"));
    std::uint8_t header[44];
    std::size_t got = 0;
    // A read may be interrupted or return fewer bytes than asked, so it goes on until the header
    // is full or the file ends.
    while (got < sizeof header) {
        const ssize_t n = ::pread(fd, header + got, sizeof header - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string message = failure("The recording file could not be read");
            ::close(fd);
            return Failure(message);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != sizeof header || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        ::close(fd);
        return {};
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        const std::string message = failure("The recording file could not be examined");
        ::close(fd);
        return Failure(message);
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const std::uint32_t sampleRate = read32(header + 24);
    const std::uint16_t channelCount = static_cast<std::uint16_t>(header[22] | header[23] << 8);
    // Everything after the 44 header bytes counts as audio; a shorter file would wrap around in
    // the unsigned subtraction, hence the check.
    const std::uint64_t payload = size >= 45 ? size - 44 : 0;
    // A frame is one 16-bit sample per channel, and a last partial frame is left out of the stated
    // size. A stereo file of 1051 bytes has 1007 bytes of payload and 4-byte frames, so the header
    // states 1004. Zero channels gives a frame size of 1 to avoid a division by zero.
    const std::uint64_t frameSize = channelCount == 0 ? 1 : std::uint64_t(channelCount) * 2;
    const auto repaired = wavHeader(payload - payload % frameSize, sampleRate, channelCount);
    if (!repaired) {
        // A header claiming a format no WAV header can describe: left as it is.
        ::close(fd);
        return {};
    }
    if (::pwrite(fd, repaired->data(), repaired->size(), 0) != static_cast<ssize_t>(repaired->size())
        || ::fdatasync(fd) != 0) {
        const std::string message = failure("The recording file could not be repaired");
        ::close(fd);
        return Failure(message);
    }
    ::close(fd);
    return {};
}

// Gives a path only for a plain WAV file name that exists as a regular file in the folder.
// Refusing slashes keeps a name read from a manifest from leading out of the folder, and a null
// character would cut the path short in the system call.
std::optional<std::string> validatedPartURL(const std::string& fileName, const std::string& folderURL)
{
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos
        || fileName.find('\0') != std::string::npos || !hasWAVExtension(fileName))
        return std::nullopt;
    const std::string path = folderURL + "/" + fileName;
    struct stat info { };
    // lstat examines the entry itself, so a link is refused even when it leads to a regular file.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return path;
}

// The manifest's file names come first; the folder is searched by name only when the manifest is
// unreadable or lists no track of this source. Names that fail validation are dropped, so the
// result can be empty.
std::vector<std::string> partURLs(const std::string& folderURL, AudioRecorderSource source)
{
    std::vector<std::string> names;
    if (const auto manifest = readAudioRecordingManifest(folderURL)) {
        for (const AudioRecordingTrack& track : manifest->tracks) {
            if (track.source == source)
                names.push_back(track.fileName);
        }
    }
    if (names.empty()) {
        // The "-part-" ending keeps the inputs apart: "audio-input-part-" does not match a name
        // starting with "audio-input-2-part-".
        const std::string prefix = std::string(rawValue(source)) + "-part-";
        for (std::string& name : visibleEntries(folderURL)) {
            if (hasWAVExtension(name) && name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> urls;
    for (const std::string& name : names) {
        if (auto url = validatedPartURL(name, folderURL))
            urls.push_back(std::move(*url));
    }
    return urls;
}

AudioRecordingSummary summaryOf(const AudioRecordingManifest& manifest, const std::string& folderURL, int wavFiles)
{
    AudioRecordingSummary summary;
    summary.id = manifest.id;
    summary.folderURL = folderURL;
    summary.startedAt = manifest.startedAt;
    summary.endedAt = manifest.endedAt;
    summary.status = manifest.status;
    summary.stopReason = manifest.stopReason;
    summary.duration = takeDuration(manifest);
    // The larger count wins: two tracks in the manifest and three WAV files in the folder give 3.
    summary.trackCount = std::max(static_cast<int>(manifest.tracks.size()), wavFiles);
    // A source is listed only while at least one of its parts is still present, whatever the
    // manifest says.
    for (AudioRecorderSource source : allAudioRecorderSources) {
        if (!partURLs(folderURL, source).empty())
            summary.sources.push_back(source);
    }
    return summary;
}

// Completes the manifest of a take that was cut off, in memory only; the caller writes it. Tracks
// already listed are kept, otherwise they are rebuilt from the parts found, whose headers must
// have been repaired first.
void recover(AudioRecordingManifest& manifest, const std::string& folderURL, Date now)
{
    manifest.status = AudioRecordingStatus::recovered;
    manifest.endedAt = now;
    if (!manifest.tracks.empty())
        return;
    for (AudioRecorderSource source : allAudioRecorderSources) {
        for (const std::string& url : partURLs(folderURL, source)) {
            if (auto track = partTrack(url, source))
                manifest.tracks.push_back(std::move(*track));
        }
    }
    // The parts were gathered source by source; this puts them in file name order across all
    // sources.
    std::sort(manifest.tracks.begin(), manifest.tracks.end(),
        [](const AudioRecordingTrack& a, const AudioRecordingTrack& b) { return a.fileName < b.fileName; });
    if (!manifest.tracks.empty())
        manifest.endedAt = manifest.startedAt + longestSourceSeconds(manifest.tracks);
}

// Must not run while a take is being written under this root, since a manifest marked as recording
// is treated as cut off. Both output lists are optional and may be null.
std::vector<AudioRecordingSummary> loadRecordings(
    const std::string& rootURL, Date now, std::vector<std::string>* setAside, std::vector<std::string>* leftInPlace)
{
    std::error_code error;
    error = std::error_code(makeOwnerOnlyFolder(rootURL), std::generic_category());
    std::vector<AudioRecordingSummary> summaries;
    for (const std::string& name : visibleEntries(rootURL)) {
        const std::string folder = rootURL + "/" + name;
        auto manifest = readAudioRecordingManifest(folder);
        if (!manifest) {
            // A recording whose manifest is there but does not read is set aside whole, its audio
            // with it; a folder without one is not a recording and stays.
            struct stat info { };
            if (::lstat((folder + "/" + audioRecordingManifestName).c_str(), &info) == 0) {
                if (auto kept = setAsideUnreadableItem(folder, rootURL, now); !kept) {
                    if (leftInPlace)
                        leftInPlace->push_back(kept.error());
                } else if (setAside) {
                    setAside->push_back(kept.value());
                }
            }
            continue;
        }
        const std::vector<std::string> wavFiles = wavFileNames(folder);
        // A part that cannot be repaired does not stop the scan; its recording is still listed.
        for (const std::string& file : wavFiles)
            (void)repairWAVHeader(folder + "/" + file);
        if (manifest->status == AudioRecordingStatus::recording) {
            recover(*manifest, folder, now);
            // The last manifest of a take cut off: in the room it kept, should its disk be full.
            (void)writeFinalAudioRecordingManifest(folder, *manifest, *RecorderFileOperations::system());
        }
        summaries.push_back(summaryOf(*manifest, folder, static_cast<int>(wavFiles.size())));
    }
    // Newest first; recordings with the same start keep the order in which the folder listing gave
    // them.
    std::stable_sort(summaries.begin(), summaries.end(),
        [](const AudioRecordingSummary& a, const AudioRecordingSummary& b) { return a.startedAt > b.startedAt; });
    return summaries;
}

// Both paths are resolved before they are compared, so links and ".." count by where they lead,
// and a path that does not exist gives false. With root /r, /r/a passes while /r/a/b and /r do
// not.
bool isDirectlyInside(const std::string& folderURL, const std::string& rootURL)
{
    std::error_code error;
    const fs::path root = fs::canonical(rootURL, error);
    if (error)
        return false;
    const fs::path folder = fs::canonical(folderURL, error);
    if (error)
        return false;
    // The second test matters when the root is "/", which is its own parent path.
    return folder.parent_path() == root && folder != root;
}

} // namespace quillfen::AudioRecordingLibrary
