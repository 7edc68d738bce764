#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "core/Date.h"
#include "core/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The stored form of the video projects: one file, "projects.json", holding every project. A project
// that was not opened since the file was read is written back with exactly the keys it was read with,
// so its optional members stay absent (`std::nullopt`) until the editor refreshes the entry.

// One media clip as stored: the file named by bookmark and path instead of a location, no time map,
// and its timeline length for readers that build none.
struct VideoEditorSavedClip {
    Uuid id;
    std::optional<std::vector<std::uint8_t>> bookmarkData;
    std::string sourcePath;
    std::optional<std::string> renderedPath;
    std::string title;
    VideoEditorMediaKind kind = VideoEditorMediaKind::video;
    double sourceDuration = 0;
    bool hasAudio = false;
    double volume = 1;
    double trimStart = 0;
    double trimEnd = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    double opacity = 1;
    double brightness = 0;
    double exposure = 0;
    double saturation = 1;
    std::optional<double> cropScale;
    std::optional<VideoEditorCropOffset> cropOffset;
    std::optional<VideoEditorOrientation> orientation;
    std::optional<VideoEditorClipAnimation> animation;
    std::optional<double> timelineDuration;
    std::optional<std::vector<float>> waveformPeaks;
    std::optional<VideoEditorEqualizer> equalizer; // a bare array of gains, kept as read; opening normalises it
    std::optional<VideoEditorCompression> compression;
    std::optional<VideoEditorSound> sound;
    std::optional<VideoEditorColor> color;
    bool includesAudio = false;
    std::optional<Uuid> trackID;
    std::optional<double> timelineStart;

    bool operator==(const VideoEditorSavedClip&) const = default;
};

struct VideoEditorSavedProject {
    Uuid id;
    std::string name;
    Date createdAt;
    Date updatedAt;
    double previewScale = 1;
    VideoEditorCropOffset previewOffset;
    std::optional<VideoEditorCropAspect> cropAspect;
    std::optional<double> timelineExtent;
    std::optional<std::vector<VideoEditorTrack>> tracks;
    std::vector<VideoEditorSavedClip> clips;
    std::optional<std::vector<VideoEditorTextClip>> textClips;
    std::optional<VideoEditorFrameRate> frameRate;
    std::optional<std::vector<VideoEditorCaption>> captions;
    std::optional<bool> burnsCaptions;

    // A blank project: a new id, created and updated `now`, scale 1, no offset, 16:9, the default
    // tracks, no clips or text clips; frame rate, captions and their burning take their defaults.
    static VideoEditorSavedProject empty(std::string name, Date now);

    bool operator==(const VideoEditorSavedProject&) const = default;
};

struct VideoEditorProjectArchive {
    std::int64_t version = 1;
    Uuid activeProjectID;
    std::vector<VideoEditorSavedProject> projects;

    bool operator==(const VideoEditorProjectArchive&) const = default;
};

// What an encoding keeps for the next one: the text of each clip's waveform peaks with the values it
// was written from. A later encoding copies the text of peaks that are the same, bit for bit, instead
// of formatting them again, and drops the entries of clips it no longer writes. Safe to share between
// threads.
class VideoEditorArchiveTextCache;
std::shared_ptr<VideoEditorArchiveTextCache> makeVideoEditorArchiveTextCache();

// The file's text: pretty-printed with an indent of two, keys sorted, dates ISO 8601 in UTC with whole
// seconds, ids in upper case, bookmark data base64, numbers in the JSON library's short form (peaks
// in the short form of their single-precision value). Fails (with a message naming the first such value in the file) on
// a non-finite number. With a cache, the text is the same as without one.
Result<std::string, std::string> encodeVideoEditorProjectArchive(
    const VideoEditorProjectArchive& archive, VideoEditorArchiveTextCache* cache = nullptr);
// Reads the file's text. Any missing or null required key, wrong type, malformed id, date or base64
// text, or unknown enumeration string fails the whole file; unknown keys are ignored.
Result<VideoEditorProjectArchive, std::string> decodeVideoEditorProjectArchive(std::string_view text);

// One entry of the projects list.
struct VideoEditorProjectSummary {
    Uuid id;
    std::string name;
    Date updatedAt;
    int clipCount = 0; // media clips + text clips
    double duration = 0; // the longest lane, explicit starts and gaps not counted
    explicit VideoEditorProjectSummary(const VideoEditorSavedProject& project);
    bool operator==(const VideoEditorProjectSummary&) const = default;
};

// The folder that holds "projects.json".
struct VideoEditorProjectStore {
    static constexpr const char* fileName = "projects.json";
    std::string rootURL;
    // Shared by the store's copies, so that a save formats only the peaks that changed since the last
    // one; it also keeps the memory of the last save's text for the next.
    std::shared_ptr<VideoEditorArchiveTextCache> textCache;

    explicit VideoEditorProjectStore(std::string root);

    std::string archivePath() const { return rootURL + "/" + fileName; }
    // Creates the folder (and missing parents) and replaces the file atomically with the archive.
    Result<void, std::string> save(const VideoEditorProjectArchive& archive) const;
};

} // namespace quillfen
