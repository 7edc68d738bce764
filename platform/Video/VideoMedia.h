#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillfen {

// The video half of the media layer: what a movie or audio file holds (probe), upright frames at given
// times (frame reader) and H.264 movies written from images (writer). The system's backend is FFmpeg in
// the module quillfen-ffmpeg-video, opened with the first call; FakeVideoMedia stands in for tests.

// An image in memory: `width` × `height` pixels, row after row, each a 32-bit value 0xAARRGGBB
// (premultiplied alpha; the layout of QImage::Format_ARGB32_Premultiplied).
struct VideoImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::uint32_t pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct VideoMediaInfo {
    double duration = 0; // seconds
    int videoTracks = 0;
    int audioTracks = 0;
    // The first video track: its stored size, its display rotation (clockwise, 0, 90, 180 or 270
    // degrees) and its frame rate (0 when the file does not say).
    int width = 0;
    int height = 0;
    int rotation = 0;
    double frameRate = 0;
    std::string videoCodec; // FFmpeg's codec name ("h264", "hevc", "vp9")
    // The first audio track.
    int audioSampleRate = 0;
    int audioChannels = 0;
    std::string audioCodec;

    // The size as shown, after the rotation.
    int displayWidth() const { return rotation % 180 == 0 ? width : height; }
    int displayHeight() const { return rotation % 180 == 0 ? height : width; }
};

enum class VideoProbeFailure {
    cannotOpen, // not a media file the system can read, or unreadable
    noMediaTracks, // neither a video nor an audio track
    unusableDuration, // a duration that is zero, negative or unknown
    unsupportedSize, // a video track larger than the layer handles
};

struct VideoProbeError {
    VideoProbeFailure failure = VideoProbeFailure::cannotOpen;
    std::string description;
};

// The largest video frame the layer opens, on either side.
inline constexpr int maximumVideoSide = 16384;

class VideoFrameReader {
public:
    virtual ~VideoFrameReader() = default;
    virtual const VideoMediaInfo& info() const = 0;
    // The frame shown at `seconds` (clamped to the media), upright, scaled down to fit `maxWidth` ×
    // `maxHeight` with its shape kept (never enlarged). A frame that starts up to `tolerance` seconds from the
    // time (before or after) may be answered instead. Requests in increasing time order decode forward
    // without seeking.
    virtual Result<VideoImage, std::string> frameAt(double seconds, int maxWidth, int maxHeight, double tolerance) = 0;
};

struct VideoWriterSettings {
    int width = 0; // even
    int height = 0; // even
    int timescale = 600; // units per second of the frame times
    double framesPerSecond = 30; // the nominal rate written into the file
    int quality = 20; // the encoder's constant rate factor: lower is better and larger
};

class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    // Appends `image` shown from `seconds` for `duration` seconds; an image of another size is scaled to
    // the writer's (its shape is not kept). Times increase.
    virtual std::optional<std::string> addFrame(const VideoImage& image, double seconds, double duration) = 0;
    // Ends the file; without it the file is incomplete. The failure's description, or none.
    virtual std::optional<std::string> finish() = 0;
};

class VideoMedia {
public:
    virtual ~VideoMedia() = default;
    virtual Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) = 0;
    virtual Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) = 0;
    // A new movie at `path` (its container from the extension: .mov, .mp4); an existing file is replaced.
    virtual Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings)
        = 0;
};

// The system's video media (FFmpeg); the module is opened with the first call, not here.
std::unique_ptr<VideoMedia> makeSystemVideoMedia();

// Writes `image` as a movie of one frame shown for `seconds`, scaled down to fit 1920 × 1080 and to even
// sides. The failure's description, or none; a failed file is removed.
std::optional<std::string> writeStillMovie(
    VideoMedia& media, const VideoImage& image, double seconds, const std::string& path);

} // namespace quillfen
