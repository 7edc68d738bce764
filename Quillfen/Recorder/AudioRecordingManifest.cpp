/*
 * Turns a recording's manifest into JSON text and back, keeps it in the recording's folder, and
 * works out how long a take lasted. Decoding passes through typed helpers that give nothing for a
 * missing or mistyped value; damage to a required key then refuses the whole manifest. A small
 * file that holds disk space is made early with keepAudioRecordingManifestRoom and given up in
 * writeFinalAudioRecordingManifest, so the two belong at the start and the end of a take.
 */
#include "Quillfen/Recorder/AudioRecordingManifest.h"

#include "core/AtomicFile.h"
#include "core/Iso8601.h"
#include "core/RegularFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace quillfen {

namespace {

// Indexed by the enum's numeric value in both directions, so the order must match the declaration
// of AudioRecordingStatus; a swapped pair would change the meaning of stored manifests.
constexpr std::string_view statusRawValues[] = {"recording", "complete", "recovered", "interrupted"};

std::optional<AudioRecordingStatus> statusFromRaw(std::string_view raw)
{
    for (std::size_t i = 0; i < std::size(statusRawValues); ++i) {
        if (statusRawValues[i] == raw)
            return static_cast<AudioRecordingStatus>(i);
    }
    return std::nullopt;
}

// Rounds down to the whole second, because decoding refuses a date with a fraction. A time 12.9 s
// after the reference is stored as 12, so a manifest read back can differ from the one in memory.
std::string dateText(Date date)
{
    return formatIso8601(Date::fromReference(std::floor(date.sinceReference)));
}

// The JSON parser marks plain non-negative integers as unsigned, so -1, 48000.0 and "48000" all
// give nothing. The range is checked before the cast, which would otherwise wrap: 65537 read as a
// 16-bit channel count would become 1.
template <typename T> std::optional<T> unsignedValue(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value > std::numeric_limits<T>::max())
        return std::nullopt;
    return static_cast<T>(value);
}

std::optional<std::string> stringValue(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// All five keys are required, and the caller refuses the whole manifest when one track gives
// nothing.
std::optional<AudioRecordingTrack> decodeTrack(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto source = stringValue(object, "source");
    const auto fileName = stringValue(object, "fileName");
    const auto sampleRate = unsignedValue<std::uint32_t>(object, "sampleRate");
    const auto channelCount = unsignedValue<std::uint16_t>(object, "channelCount");
    const auto dataBytes = unsignedValue<std::uint64_t>(object, "dataBytes");
    if (!source || !fileName || !sampleRate || !channelCount || !dataBytes)
        return std::nullopt;
    const auto parsedSource = audioRecorderSourceFromRaw(*source);
    if (!parsedSource)
        return std::nullopt;
    return AudioRecordingTrack{*parsedSource, *fileName, *sampleRate, *channelCount, *dataBytes};
}

} // namespace

std::string_view rawValue(AudioRecordingStatus status)
{
    return statusRawValues[static_cast<std::size_t>(status)];
}

std::string encodeAudioRecordingManifest(const AudioRecordingManifest& manifest)
{
    nlohmann::json object = nlohmann::json::object(); // keys sorted
    object["id"] = manifest.id.toString();
    object["startedAt"] = dateText(manifest.startedAt);
    // Optional values that are not set leave their key out instead of storing null.
    if (manifest.endedAt)
        object["endedAt"] = dateText(*manifest.endedAt);
    object["status"] = std::string(rawValue(manifest.status));
    if (manifest.stopReason)
        object["stopReason"] = *manifest.stopReason;
    if (manifest.duration)
        object["duration"] = *manifest.duration;
    nlohmann::json sources = nlohmann::json::array();
    for (AudioRecorderSource source : manifest.requestedSources)
        sources.push_back(std::string(rawValue(source)));
    object["requestedSources"] = std::move(sources);
    nlohmann::json tracks = nlohmann::json::array();
    for (const AudioRecordingTrack& track : manifest.tracks) {
        tracks.push_back({{"source", std::string(rawValue(track.source))}, {"fileName", track.fileName},
            {"sampleRate", track.sampleRate}, {"channelCount", track.channelCount}, {"dataBytes", track.dataBytes}});
    }
    object["tracks"] = std::move(tracks);
    return object.dump(2);
}

std::optional<AudioRecordingManifest> decodeAudioRecordingManifest(const std::string& text)
{
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // tested next.
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    AudioRecordingManifest manifest;
    const auto id = stringValue(object, "id");
    const auto startedAt = stringValue(object, "startedAt");
    const auto status = stringValue(object, "status");
    if (!id || !startedAt || !status)
        return std::nullopt;
    const auto parsedID = Uuid::fromString(*id);
    const auto parsedStart = parseIso8601(*startedAt);
    const auto parsedStatus = statusFromRaw(*status);
    if (!parsedID || !parsedStart || !parsedStatus)
        return std::nullopt;
    manifest.id = *parsedID;
    manifest.startedAt = *parsedStart;
    manifest.status = *parsedStatus;
    // A missing or null "endedAt" means the take has no end yet. Any other value must be a valid
    // date, or the manifest is refused, unlike "stopReason" and "duration" below, which are just
    // dropped when unusable.
    if (const auto ended = object.find("endedAt"); ended != object.end() && !ended->is_null()) {
        if (!ended->is_string())
            return std::nullopt;
        manifest.endedAt = parseIso8601(ended->get<std::string>());
        if (!manifest.endedAt)
            return std::nullopt;
    }
    // Only this program writes it, but the file may have been edited: a short text or nothing.
    if (auto reason = stringValue(object, "stopReason"); reason && !reason->empty() && reason->size() <= 200)
        manifest.stopReason = std::move(reason);
    // Likewise a length in seconds that a take can have (up to a year), or nothing.
    if (const auto duration = object.find("duration"); duration != object.end() && duration->is_number()) {
        // Whole numbers are accepted too. The upper bound is 366 * 86400 = 31,622,400 seconds.
        const double seconds = duration->get<double>();
        if (std::isfinite(seconds) && seconds >= 0 && seconds <= 366.0 * 86400)
            manifest.duration = seconds;
    }
    // Both lists must be present but may be empty; a take that is still running is stored with no
    // tracks.
    const auto sources = object.find("requestedSources");
    const auto tracks = object.find("tracks");
    if (sources == object.end() || !sources->is_array() || tracks == object.end() || !tracks->is_array())
        return std::nullopt;
    for (const auto& source : *sources) {
        const auto parsed = source.is_string() ? audioRecorderSourceFromRaw(source.get<std::string>()) : std::nullopt;
        if (!parsed)
            return std::nullopt;
        manifest.requestedSources.push_back(*parsed);
    }
    for (const auto& track : *tracks) {
        const auto parsed = decodeTrack(track);
        if (!parsed)
            return std::nullopt;
        manifest.tracks.push_back(*parsed);
    }
    return manifest;
}

std::optional<AudioRecordingManifest> readAudioRecordingManifest(const std::string& folder)
{
    // Opened without waiting and read only when it is a regular file of sensible size: a FIFO, a
    // device or a huge file in its place leaves the recording unlisted instead of holding the scan.
    constexpr std::size_t limit = 4 * 1024 * 1024;
    const auto text = readWholeRegularFile(folder + "/" + audioRecordingManifestName, limit);
    if (!text)
        return std::nullopt;
    return decodeAudioRecordingManifest(text.value());
}

Result<void, FileSaveError> writeAudioRecordingManifest(
    const std::string& folder, const AudioRecordingManifest& manifest)
{
    return saveFileAtomically(folder + "/" + audioRecordingManifestName, encodeAudioRecordingManifest(manifest));
}

// Parts of one source follow each other, so their seconds add up; sources run side by side, so the
// longest one counts. Samples are 16-bit, hence the factor 2: at 48000 Hz stereo a second is
// 192,000 bytes, so two parts of 1,920,000 bytes make 20 s, and another source with 15 s leaves
// the result at 20. Tracks with a zero rate or channel count are skipped to avoid dividing by
// zero; no tracks give 0.
double longestSourceSeconds(const std::vector<AudioRecordingTrack>& tracks)
{
    double longest = 0;
    for (AudioRecorderSource source : allAudioRecorderSources) {
        double seconds = 0;
        for (const AudioRecordingTrack& track : tracks) {
            const double bytesPerSecond = double(track.sampleRate) * double(track.channelCount) * 2;
            if (track.source == source && bytesPerSecond > 0)
                seconds += double(track.dataBytes) / bytesPerSecond;
        }
        longest = std::max(longest, seconds);
    }
    return longest;
}

// A measured duration of 0 still counts as measured. Without one, no tracks gives nothing, while
// tracks without audio give 0.
std::optional<double> takeDuration(const AudioRecordingManifest& manifest)
{
    if (manifest.duration)
        return manifest.duration;
    if (manifest.tracks.empty())
        return std::nullopt;
    return longestSourceSeconds(manifest.tracks);
}

bool keepAudioRecordingManifestRoom(const std::string& folder)
{
    const std::string path = folder + "/" + audioRecordingRoomName;
    // O_EXCL makes the call fail when the name already exists, so an existing file is never reused
    // or overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Real blocks are needed, as a sparse file would hold no space to give back. The call returns
    // its error number directly, with 0 for success.
    bool kept = ::posix_fallocate(fd, 0, static_cast<off_t>(audioRecordingRoomBytes)) == 0;
    if (!kept) {
        // A file system without allocation ahead: the room is written out.
        const std::string block(4096, ' ');
        kept = true;
        // Sixteen blocks of 4096 bytes make up the 65536; a short write counts as failure and ends
        // the loop.
        for (std::uint64_t at = 0; kept && at < audioRecordingRoomBytes; at += block.size())
            kept = ::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at))
                == static_cast<ssize_t>(block.size());
    }
    ::close(fd);
    // A partly filled room is removed, so that it does not use up space on a disk that is already
    // short of it.
    if (!kept)
        ::unlink(path.c_str());
    return kept;
}

int writeFinalAudioRecordingManifest(
    const std::string& folder, const AudioRecordingManifest& manifest, RecorderFileOperations& operations)
{
    const std::string path = folder + "/" + audioRecordingManifestName;
    const std::string room = folder + "/" + audioRecordingRoomName;
    const std::string text = encodeAudioRecordingManifest(manifest);
    // An atomic save needs space for the new text while the old file still exists, which a full
    // disk may not have. Removing the room frees that space for the second try. When the room
    // cannot be removed, nothing was gained, so there is no second try and the first error is
    // returned. The last removal covers a first save that succeeded; after a retry the room is
    // already gone, so its result is ignored.
    int error = operations.saveAtomically(path, text);
    if (error != 0 && operations.remove(room) == 0)
        error = operations.saveAtomically(path, text);
    (void)operations.remove(room);
    return error;
}

} // namespace quillfen
