#pragma once

#include "core/Result.h"
#include "platform/Video/VideoYuvPlanes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfen {

// The video half of the media layer: what a movie or audio file holds (probe), upright frames at given
// times (frame reader), H.264 movies written from images (writer), exported movies and audio files
// (export writer) and stream copies trimmed to a length. The system's backend is FFmpeg in the module
// quillfen-ffmpeg-video, opened with the first call; FakeVideoMedia stands in for tests.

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
// The most pixels a video frame the layer opens may have: an 8K frame with room to spare (8192 × 4608).
// A larger picture costs more memory to decode and convert than the preview and the export can spend;
// such a file is refused when it is probed or opened, before any of its frames is decoded.
inline constexpr long long maximumVideoPixels = 8192LL * 4608;

class VideoFrameReader {
public:
    virtual ~VideoFrameReader() = default;
    virtual const VideoMediaInfo& info() const = 0;
    // The frame shown at `seconds` (clamped to the media), upright, scaled down to fit `maxWidth` ×
    // `maxHeight` with its shape kept (never enlarged). A frame that starts up to `tolerance` seconds from the
    // time (before or after) may be answered instead. Requests in increasing time order decode forward
    // without seeking.
    virtual Result<VideoImage, std::string> frameAt(double seconds, int maxWidth, int maxHeight, double tolerance) = 0;
    // The frame whose presentation interval holds `seconds` (clamped to the media): the last frame that
    // starts at or before it, or the first frame for a time before it. Exact (no tolerance) at the
    // stored size, turned upright, written into `image`, whose pixel buffer is reused when it already
    // has the size. Times in increasing order decode forward; a time behind the last answer seeks back
    // to the key frame before it and decodes forward to the exact frame. Times are seconds from the
    // video's first frame. The pixels are opaque, in the layout the compositor works in. A reader serves
    // one thread at a time (a player opens one per worker). The failure's description, or none.
    std::optional<std::string> exactFrameAt(double seconds, VideoImage& image)
    {
        return exactFrameAt(seconds, image, 0, 0);
    }
    // The same frame scaled once, in the colour conversion, to `width` × `height` as shown upright (its
    // shape is not kept; area-averaged where it shrinks); 0 × 0 is the stored size.
    virtual std::optional<std::string> exactFrameAt(double seconds, VideoImage& image, int width, int height) = 0;
    // The frame `exactFrameAt` answers at the stored size, as the decoder's own planes, shared without a
    // copy or a conversion (the caller converts the rows it reads): where the frame is 8-bit YUV 4:2:0
    // of a matrix the layer knows. A frame its display matrix turns comes as planes turned upright (a
    // copy of the reader's), where its sides are even. Otherwise `planes` is left empty, and `exactFrameAt`
    // for the same time gives the frame without decoding it again. The planes stay valid for as long as
    // `planes.owner` is held, also after the reader has moved on or closed. The failure's description,
    // or none.
    virtual std::optional<std::string> exactPlanesAt(double seconds, VideoDecodedPlanes& planes)
    {
        (void)seconds;
        planes = {};
        return std::nullopt;
    }
};

struct VideoWriterSettings {
    int width = 0; // even
    int height = 0; // even
    int timescale = 600; // units per second of the frame times
    double framesPerSecond = 30; // the nominal rate written into the file
    int quality = 20; // the encoder's constant rate factor: lower is better and larger
    // When above 0, the video is encoded at this average rate (bits a second) in place of `quality`,
    // no second of it above the rate: the encoder's buffer holds one second's bits.
    int averageBitRate = 0;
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

enum class VideoCodec { h264, hevc };

// How an exported movie's video is encoded: its codec, the encoder's constant rate factor (lower is
// better and larger) and its speed preset.
struct VideoExportEncoding {
    VideoCodec codec = VideoCodec::h264;
    int quality = 20;
    std::string speed = "medium";
    bool operator==(const VideoExportEncoding&) const = default;
};

// The encoding of the editor's export presets: "HEVC7680x4320" and "HEVC3840x2160" are HEVC,
// "3840x2160", "1920x1080" and "1280x720" H.264; none for another name.
std::optional<VideoExportEncoding> videoExportEncoding(std::string_view preset);

struct ExportVideoSettings {
    VideoExportEncoding encoding;
    int width = 0; // even
    int height = 0; // even
    // The frame rate as a fraction (30000/1001 for 29.97); frame times are whole frames of it.
    int frameRateNumerator = 30;
    int frameRateDenominator = 1;
    int rotation = 0; // clockwise display rotation written into the file: 0, 90, 180 or 270
};

// AAC audio from interleaved 32-bit float samples at `sampleRate` with `channels` channels (the encoder's
// format is made from them).
struct ExportAudioSettings {
    int sampleRate = 48000;
    int channels = 2;
    int bitrate = 192000; // bits per second
};

// A movie (MPEG-4: video, and audio when given) or an audio-only file (M4A: audio alone): the container
// comes from the settings, not from the file name, whose extension is kept as given.
struct MovieExportSettings {
    std::optional<ExportVideoSettings> video;
    std::optional<ExportAudioSettings> audio;
    bool optimizeForNetwork = false; // the index at the start of the file
};

// A video frame already in an export writer's picture format (see MovieExportWriter::prepareFrame).
class PreparedExportFrame {
public:
    virtual ~PreparedExportFrame() = default;
};

// Writes an exported file. Video frames and audio blocks may arrive in any interleaving; the file's
// packets are interleaved by time. Everything but `cancel` and `prepareFrame` is called from one thread
// at a time.
class MovieExportWriter {
public:
    // Destroying a writer that was not finished removes its file.
    virtual ~MovieExportWriter() = default;
    // The frame shown from `seconds` (rounded to the nearest whole frame of the frame rate) until the
    // next one; the last is shown for one frame. An image of another size is scaled to the movie's.
    // Frame times increase.
    virtual std::optional<std::string> addFrame(const VideoImage& image, double seconds) = 0;
    // The colour conversion of `addFrame` alone, so that frames can be converted on other threads ahead
    // of the writer: `image` into `prepared` (made on first use, its memory reused after). Callable
    // from any thread, several at once with different `prepared`, also while other calls run.
    // `addPreparedFrame` then writes it as `addFrame` writes the image; a prepared frame may be reused
    // once that returns.
    virtual std::optional<std::string> prepareFrame(
        const VideoImage& image, std::unique_ptr<PreparedExportFrame>& prepared)
        = 0;
    // Whether this writer's prepared frames can be written into directly (`framePlanes`).
    virtual bool takesPlanes() const = 0;
    // The planes of `prepared` (made on first use, its memory reused after) at the movie's size, for a
    // picture made row by row to be written into in the movie's format (the bytes `videoYuvFromPixels`
    // makes of an image) instead of an image converted by `prepareFrame`: no image of the whole frame is
    // made. Callable as `prepareFrame` is; the planes are valid until `prepared` is next prepared.
    virtual Result<VideoYuvPlanes, std::string> framePlanes(std::unique_ptr<PreparedExportFrame>& prepared) = 0;
    virtual std::optional<std::string> addPreparedFrame(const PreparedExportFrame& prepared, double seconds) = 0;
    // `frames` interleaved sample frames that follow the ones written before (the first starts at 0).
    virtual std::optional<std::string> addAudio(const float* interleaved, std::size_t frames) = 0;
    // Ends the file; the failure's description, or none. A failed file is removed.
    virtual std::optional<std::string> finish() = 0;
    // Stops the export and removes its file; later calls fail with "The export was cancelled.". Cheap
    // and callable from any thread, also while another call runs (which then stops at its end).
    virtual void cancel() = 0;
};

class VideoMedia {
public:
    virtual ~VideoMedia() = default;
    virtual Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) = 0;
    virtual Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) = 0;
    // A reader for thumbnails: few small frames a second, decoded onwards through the movie while the
    // strip they fill shows. Its decoder's threads are chosen for that job rather than for playing.
    virtual Result<std::unique_ptr<VideoFrameReader>, std::string> openThumbnailFrames(const std::string& path)
    {
        return openFrames(path);
    }
    // A new movie at `path` (its container from the extension: .mov, .mp4); an existing file is replaced.
    virtual Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings)
        = 0;
    // A new exported file at `path`; an existing file is replaced.
    virtual Result<std::unique_ptr<MovieExportWriter>, std::string> createExportWriter(
        const std::string& path, const MovieExportSettings& settings)
        = 0;
    // Copies the streams of the movie or audio file `source` without encoding them again into `destination`
    // (its container from the source's kind: a file without video becomes M4A), cut at `seconds` from its
    // start. An existing destination is replaced; a failed one is removed. The failure's description, or none.
    virtual std::optional<std::string> copyStreams(
        const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork)
        = 0;
};

// `planes` converted to an image of their size (the pixels a reader's `exactPlanesAt` planes are read as).
VideoImage videoImageFromPlanes(const VideoDecodedPlanes& planes);

// The system's video media (FFmpeg); the module is opened with the first call, not here.
std::unique_ptr<VideoMedia> makeSystemVideoMedia();

// The average bit rate of a still's movie.
inline constexpr int stillMovieBitRate = 400'000;

// Writes `image` as a movie of one frame shown for `seconds`, scaled down to fit 1920 × 1080 and to even
// sides, H.264 at `stillMovieBitRate`. The failure's description, or none; a failed file is removed.
std::optional<std::string> writeStillMovie(
    VideoMedia& media, const VideoImage& image, double seconds, const std::string& path);

} // namespace quillfen
