#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"
#include "Quillfen/VideoEditor/Model/VideoEditorKeyframes.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTimeMap.h"
#include "core/Uuid.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillfen {

// The value records of a video project. Every record is a plain value: copied on assignment and
// compared field by field. The editor model keeps them in range; clips derived from another clip pass
// the clip normalisation (`VideoEditorClip::duplicated` and friends).

enum class VideoEditorMediaKind { video, audio };
std::string_view rawValue(VideoEditorMediaKind kind);
std::optional<VideoEditorMediaKind> videoEditorMediaKindFromRaw(std::string_view raw);

enum class VideoEditorTool { select, split };
std::string_view rawValue(VideoEditorTool tool);
std::optional<VideoEditorTool> videoEditorToolFromRaw(std::string_view raw);

// Which selection is primary. Held by the editor and its undo snapshots, never stored.
enum class VideoEditorSelectionKind { media, text };

enum class VideoEditorExportResolution { uhd8K, uhd4K, fullHD, hd };
std::string_view rawValue(VideoEditorExportResolution resolution);
std::optional<VideoEditorExportResolution> videoEditorExportResolutionFromRaw(std::string_view raw);

// The export preset of a resolution at the project frame rate: "HEVC7680x4320" for 8K; for 4K
// "HEVC3840x2160" when one frame lasts less than 1/30 s, else "3840x2160" (H.264); "1920x1080" and
// "1280x720" for the others.
std::string exportPreset(VideoEditorExportResolution resolution, VideoEditorFrameRate frameRate);

// The project frame shape, identified by its raw value ("21:9", "16:9", ...).
enum class VideoEditorCropAspect { cinema, widescreen, photo, classic, print, square, portrait, vertical };
std::string_view rawValue(VideoEditorCropAspect aspect);
std::optional<VideoEditorCropAspect> videoEditorCropAspectFromRaw(std::string_view raw);
// Width divided by height: 21/9, 16/9, 3/2, 4/3, 5/4, 1, 4/5, 9/16.
double ratio(VideoEditorCropAspect aspect);

struct VideoEditorRenderSize {
    int width = 0;
    int height = 0;
    double ratio = 1;
    bool operator==(const VideoEditorRenderSize&) const = default;
};
// The output frame of an aspect at an export resolution: fitted into the resolution's box (landscape
// aspects by the box's width, 4:5 and 9:16 standing up by its height), rounded down to even numbers,
// at least 2.
VideoEditorRenderSize renderSize(VideoEditorCropAspect aspect, VideoEditorExportResolution resolution);

// Centre offset of a crop in fractions of the frame's width and height.
struct VideoEditorCropOffset {
    double x = 0;
    double y = 0;
    bool operator==(const VideoEditorCropOffset&) const = default;
};

// Centre of a text overlay in fractions of the frame, x from the left, y from the top.
struct VideoEditorTextPosition {
    double x = 0.5;
    double y = 0.5;
    bool operator==(const VideoEditorTextPosition&) const = default;
};

// A clip's 31-band graphic equalizer, gains in dB.
struct VideoEditorEqualizer {
    static constexpr int bandCount = 31;
    static constexpr double maximumGain = 12;

    std::vector<double> gains = std::vector<double>(bandCount, 0.0);

    VideoEditorEqualizer() = default;
    // At most the first 31 values, non-finite values 0, each within -12...12, padded with 0 to 31.
    explicit VideoEditorEqualizer(std::vector<double> gains);

    // The ISO one-third-octave centres, 20 Hz ... 20 kHz.
    static const std::vector<double>& bandFrequencies();
    // The band indices of the five macro positions: 5, 11, 17, 23, 29.
    static const std::vector<int>& positionBands();

    // Sets macro position `position` (0...4) to `gain` dB and rewrites every band as the
    // piecewise-linear curve through the five anchors. A position above 4 changes nothing.
    void setPosition(int position, double gain);
    // True when every gain is within 0.001 dB of 0.
    bool isFlat() const;

    bool operator==(const VideoEditorEqualizer&) const = default;
};

// One timeline lane.
struct VideoEditorTrack {
    static constexpr int maximumCount = 4;

    Uuid id;
    VideoEditorMediaKind kind = VideoEditorMediaKind::video;
    std::string name;

    // The tracks of a new project: "VIDEO 1" (video) and "AUDIO 1" (audio), with new ids.
    static std::vector<VideoEditorTrack> defaultPair();

    bool operator==(const VideoEditorTrack&) const = default;
};

// One media clip.
struct VideoEditorClip {
    static constexpr double minimumSourceDuration = 0.05;
    static constexpr int maximumWaveformPeaks = 180;

    Uuid id;
    std::string url; // the user's source file
    std::optional<std::string> renderedURL; // the movie rendered from a still image
    std::string title;
    VideoEditorMediaKind kind = VideoEditorMediaKind::video;
    double sourceDuration = minimumSourceDuration;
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
    double cropScale = 1;
    VideoEditorCropOffset cropOffset;
    VideoEditorOrientation orientation;
    VideoEditorClipAnimation animation;
    VideoEditorTimeMap timeMap;
    std::vector<float> waveformPeaks;
    VideoEditorEqualizer equalizer;
    VideoEditorCompression compression = VideoEditorCompression::off;
    VideoEditorSound sound;
    VideoEditorColor color;
    bool includesAudio = false;
    std::optional<Uuid> trackID;
    std::optional<double> timelineStart;
    // A file the user picked for the assistant is read, for as long as this run keeps any copy of the
    // clip, through the open file that was checked when it was picked: its /proc/self/fd path, and what
    // keeps that file open. Never stored: a project loaded again opens `url` as it opens any path.
    struct CheckedSource {
        std::string readPath;
        std::shared_ptr<const void> held;
        bool operator==(const CheckedSource&) const = default;
    };
    std::optional<CheckedSource> checkedSource;

    // The file the media layer reads for the clip: the movie rendered from a still image, else the
    // checked open file, else the user's file.
    std::string mediaPath() const
    {
        if (renderedURL)
            return *renderedURL;
        return checkedSource ? checkedSource->readPath : url;
    }
    // The clip's length on the timeline: the end of its time map.
    double timelineDuration() const { return timeMap.end(); }
    // Rebuilds `timeMap` from the animation, the trim start and the source end.
    void rebuildTimeMap();

    // A normalised copy with a fresh id.
    VideoEditorClip duplicated() const;
    // Head and tail at `fraction` of the timeline duration; nothing when either part would be
    // shorter than 0.05 s or the clip has no time map.
    std::optional<std::pair<VideoEditorClip, VideoEditorClip>> split(double fraction) const;
    // An audio clip of a video clip's sound; nothing for audio clips, video without sound, or sound
    // already detached.
    std::optional<VideoEditorClip> detachedAudioCopy() const;

    bool operator==(const VideoEditorClip&) const = default;
};

// One text overlay.
struct VideoEditorTextClip {
    static constexpr int maximumTextLength = 500;

    Uuid id;
    std::string text;
    double timelineStart = 0;
    double duration = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    std::string fontName = "System";
    double fontSize = 72;
    double characterSpacing = 0;
    std::string colorHex = "#FFFFFF";
    bool dropShadow = true;
    VideoEditorTextPosition position;
    std::optional<Uuid> linkedClipID;

    bool operator==(const VideoEditorTextClip&) const = default;
};

// One undo snapshot of the whole edit.
struct VideoEditorUndoState {
    std::vector<VideoEditorClip> clips;
    std::vector<VideoEditorTextClip> textClips;
    std::vector<VideoEditorTrack> tracks;
    std::optional<Uuid> selectedClipID;
    std::optional<Uuid> selectedTextClipID;
    VideoEditorSelectionKind selectionKind = VideoEditorSelectionKind::media;
    std::optional<Uuid> selectedTrackID;
    double timelineExtent = 0;
    double previewScale = 1;
    VideoEditorCropOffset previewOffset;
    VideoEditorCropAspect cropAspect = VideoEditorCropAspect::widescreen;
    VideoEditorFrameRate frameRate = VideoEditorFrameRate::fps30;
    std::vector<VideoEditorCaption> captions;
    bool burnsCaptions = true;

    bool operator==(const VideoEditorUndoState&) const = default;
};

// The key of one audio lane of the playback and export mix: clips of one track that differ in
// `preservesPitch` go to different lanes.
struct VideoEditorAudioLaneKey {
    Uuid trackID;
    bool preservesPitch = true;
    bool operator==(const VideoEditorAudioLaneKey&) const = default;
};

// One clip end moved by beat alignment, in timeline seconds.
struct VideoEditorBeatAlignmentChange {
    Uuid clipID;
    double previousEnd = 0;
    double alignedEnd = 0;
    bool operator==(const VideoEditorBeatAlignmentChange&) const = default;
};

} // namespace quillfen

template <> struct std::hash<quillfen::VideoEditorAudioLaneKey> {
    std::size_t operator()(const quillfen::VideoEditorAudioLaneKey& key) const noexcept
    {
        return std::hash<quillfen::Uuid>{}(key.trackID) * 31 + (key.preservesPitch ? 1 : 0);
    }
};
