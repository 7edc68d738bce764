// Probing movies, reading their frames and writing H.264 movies with FFmpeg, in a module of its own (with
// the export writer and stream copy of FFmpegMovieExport):
// FFmpeg's libraries and the codec libraries they bring are loaded with the first call, not when the
// program starts. Only local files are read and written (the file protocol and nothing else).

#include "platform/Video/VideoMedia.h"

#include "platform/Audio/FileDecoder/module/FFmpegErrorText.h"
#include "platform/Video/PartialFile.h"
#include "platform/Video/VideoPictureMoves.h"
#include "platform/Video/module/FFmpegMovieExport.h"
#include "platform/Video/module/FFmpegVideoShared.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace quillfen {

Result<InputPointer, std::string> openInput(const std::string& path)
{
    if (path.empty())
        return Failure(std::string("The file could not be opened: no file was named."));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* format = nullptr;
    const std::string location = "file:" + path;
    int code = avformat_open_input(&format, location.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (code < 0)
        return Failure("The file could not be opened: " + ffmpegErrorText(code));
    InputPointer input(format);
    // Reading the streams' facts may decode a first frame: never one beyond the pixel budget.
    std::vector<AVDictionary*> streamOptions(format->nb_streams, nullptr);
    const std::string budget = std::to_string(maximumVideoPixels);
    for (AVDictionary*& streamOption : streamOptions)
        av_dict_set(&streamOption, "max_pixels", budget.c_str(), 0);
    code = avformat_find_stream_info(format, streamOptions.empty() ? nullptr : streamOptions.data());
    for (AVDictionary*& streamOption : streamOptions)
        av_dict_free(&streamOption);
    if (code < 0)
        return Failure("The file could not be read: " + ffmpegErrorText(code));
    return input;
}

bool isPicture(const AVStream* stream)
{
    // Cover art in an audio file is a picture, not a video track.
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

int rotationOf(const AVStream* stream)
{
    std::size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix == nullptr || size < 9 * sizeof(int32_t))
        return 0;
    const double counterclockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterclockwise))
        return 0;
    const long clockwise = std::lround(-counterclockwise / 90.0) * 90;
    return static_cast<int>(((clockwise % 360) + 360) % 360);
}

namespace {

VideoMediaInfo infoOf(const AVFormatContext* format)
{
    VideoMediaInfo info;
    double longestStream = 0;
    for (unsigned index = 0; index < format->nb_streams; ++index) {
        const AVStream* stream = format->streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            longestStream = std::max(longestStream, static_cast<double>(stream->duration) * av_q2d(stream->time_base));
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && !isPicture(stream)) {
            if (info.videoTracks++ == 0) {
                info.width = parameters->width;
                info.height = parameters->height;
                info.rotation = rotationOf(stream);
                const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
                info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
                info.videoCodec = avcodec_get_name(parameters->codec_id);
            }
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (info.audioTracks++ == 0) {
                info.audioSampleRate = parameters->sample_rate;
                info.audioChannels = parameters->ch_layout.nb_channels;
                info.audioCodec = avcodec_get_name(parameters->codec_id);
            }
        }
    }
    info.duration = format->duration != AV_NOPTS_VALUE && format->duration > 0
        ? static_cast<double>(format->duration) / AV_TIME_BASE
        : longestStream;
    return info;
}

std::optional<std::string> sizeRefusal(int width, int height)
{
    if (width > 0 && height > 0 && width <= maximumVideoSide && height <= maximumVideoSide
        && static_cast<long long>(width) * height <= maximumVideoPixels)
        return std::nullopt;
    return "The video's frame size (" + std::to_string(width) + " \u00d7 " + std::to_string(height)
        + ") is not supported.";
}

// Turns `source` (width × height) by `rotation` degrees clockwise into `result`, whose buffer is reused.
void rotateInto(const VideoImage& source, int rotation, VideoImage& result)
{
    const bool quarter = rotation == 90 || rotation == 270;
    result.width = quarter ? source.height : source.width;
    result.height = quarter ? source.width : source.height;
    result.pixels.resize(source.pixels.size());
    turnInto(
        source.pixels.data(), source.width, source.width, source.height, rotation, result.pixels.data(), result.width);
}

VideoImage rotated(VideoImage source, int rotation)
{
    if (rotation == 0)
        return source;
    VideoImage result;
    rotateInto(source, rotation, result);
    return result;
}

// The decoder threads for frames of `width` × `height`: one per million and a half pixels (one up to
// 720p, two for 1080p, six for 4K, eight at most), never more than the processors this process may run
// on. Each thread keeps frames of its own: a reader of a small movie holds one frame, not one per
// processor of the machine.
int decoderThreads(int width, int height)
{
    const double pixels = static_cast<double>(std::max(width, 1)) * std::max(height, 1);
    const int wanted = std::clamp(static_cast<int>(std::ceil(pixels / 1.5e6)), 1, 8);
    return std::min(wanted, std::max(1, av_cpu_count()));
}

// What a reader's decoder is for, which decides its threads.
enum class DecoderJob {
    viewing, // frames shown one by one, often after a seek: few threads, each holding frames of its own
    thumbnails, // small frames a second apart, decoded onwards through the movie
};

struct DecoderThreading {
    int count = 1;
    int types = FF_THREAD_FRAME | FF_THREAD_SLICE;
};

DecoderThreading decoderThreading(DecoderJob job, int width, int height)
{
    if (job == DecoderJob::viewing)
        return {decoderThreads(width, height), FF_THREAD_FRAME | FF_THREAD_SLICE};
    // Thumbnails decode every frame of the movie onwards from batch to batch, the frames' pictures thrown
    // away but for one a second: a throughput job, as ffmpeg's own command line runs it. FFmpeg picks the
    // threads (0: one per processor and one more, 16 at most), frame threads among them; their frames are
    // held only while a timeline shows the strips (the cache closes the movie when none does).
    return {0, FF_THREAD_FRAME | FF_THREAD_SLICE};
}

// FFmpeg's converters from YUV to packed RGB write whole blocks of pixels: where a row's width is not a
// multiple of their block (a portrait movie 1080 wide), the last row's last block reaches up to 32 bytes
// past the row, beyond the image. An image the scaler writes into is sized here to `width` × `height`
// with room behind its last pixel for that block, so that no write lands in memory the image does not
// own (it overwrote the heap's bookkeeping of the next block).
constexpr std::size_t scalerOverrunPixels = 64;

void sizeForScaler(VideoImage& image, int width, int height)
{
    image.width = width;
    image.height = height;
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (image.pixels.capacity() < count + scalerOverrunPixels) {
        std::vector<std::uint32_t> room;
        room.reserve(count + scalerOverrunPixels);
        image.pixels.swap(room);
    }
    image.pixels.resize(count);
}

bool isFullRange(const AVFrame* frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

class FFmpegFrameReader final : public VideoFrameReader {
public:
    using VideoFrameReader::exactFrameAt;
    ~FFmpegFrameReader() override = default;

    std::optional<std::string> open(const std::string& path, DecoderJob job)
    {
        auto input = openInput(path);
        if (!input.ok())
            return input.error();
        m_input = std::move(input).value();
        m_info = infoOf(m_input.get());
        for (unsigned index = 0; index < m_input->nb_streams; ++index) {
            const AVStream* stream = m_input->streams[index];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !isPicture(stream)) {
                m_streamIndex = static_cast<int>(index);
                break;
            }
        }
        if (m_streamIndex < 0)
            return std::string("The file holds no video.");
        if (auto refusal = sizeRefusal(m_info.width, m_info.height))
            return refusal;
        for (unsigned index = 0; index < m_input->nb_streams; ++index) {
            if (static_cast<int>(index) != m_streamIndex)
                m_input->streams[index]->discard = AVDISCARD_ALL;
        }
        AVStream* stream = m_input->streams[m_streamIndex];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (decoder == nullptr)
            return "The video's format (" + m_info.videoCodec + ") cannot be decoded on this system.";
        m_codec.reset(avcodec_alloc_context3(decoder));
        if (!m_codec)
            return std::string("The video could not be opened: out of memory.");
        int code = avcodec_parameters_to_context(m_codec.get(), stream->codecpar);
        if (code >= 0) {
            m_codec->max_pixels = maximumVideoPixels;
            const DecoderThreading threading = decoderThreading(job, m_info.width, m_info.height);
            m_codec->thread_count = threading.count;
            m_codec->thread_type = threading.types;
            code = avcodec_open2(m_codec.get(), decoder, nullptr);
        }
        if (code < 0)
            return "The video could not be opened: " + ffmpegErrorText(code);
        m_timeBase = av_q2d(stream->time_base);
        m_start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        m_packet.reset(av_packet_alloc());
        m_candidate.reset(av_frame_alloc());
        m_previous.reset(av_frame_alloc());
        if (!m_packet || !m_candidate || !m_previous)
            return std::string("The video could not be opened: out of memory.");
        return std::nullopt;
    }

    const VideoMediaInfo& info() const override { return m_info; }

    Result<VideoImage, std::string> frameAt(double seconds, int maxWidth, int maxHeight, double tolerance) override
    {
        if (maxWidth < 1 || maxHeight < 1)
            return Failure(std::string("The frame's size must be at least one pixel."));
        if (auto failure = moveTo(seconds, tolerance))
            return Failure(*failure);
        return image(m_previous.get(), maxWidth, maxHeight);
    }

    std::optional<std::string> exactFrameAt(double seconds, VideoImage& image, int width, int height) override
    {
        if (width < 0 || height < 0 || (width == 0) != (height == 0))
            return std::string("The frame's size must be at least one pixel.");
        if (width > 0) {
            if (auto refusal = sizeRefusal(width, height))
                return refusal;
        }
        if (auto failure = moveTo(seconds, 0))
            return failure;
        const AVFrame* frame = m_previous.get();
        if (auto refusal = sizeRefusal(frame->width, frame->height))
            return refusal;
        // The size before the turn: the stored one, or the one asked for with its sides swapped for a
        // quarter turn. At the stored size the scaler only converts the pixel format. A turned frame
        // goes through a buffer of the stored shape first.
        const bool quarter = m_info.rotation % 180 != 0;
        const int storedWidth = width == 0 ? frame->width : quarter ? height : width;
        const int storedHeight = height == 0 ? frame->height : quarter ? width : height;
        VideoImage& target = m_info.rotation == 0 ? image : m_unturned;
        sizeForScaler(target, storedWidth, storedHeight);
        const bool scaled = storedWidth != frame->width || storedHeight != frame->height;
        if (!convert(frame, target, scaled ? SWS_AREA : SWS_POINT))
            return std::string("The video's frames cannot be converted.");
        if (m_info.rotation != 0)
            rotateInto(m_unturned, m_info.rotation, image);
        return std::nullopt;
    }

    std::optional<std::string> exactPlanesAt(double seconds, VideoDecodedPlanes& planes) override
    {
        planes = {};
        if (auto failure = moveTo(seconds, 0))
            return failure;
        const AVFrame* frame = m_previous.get();
        if (auto refusal = sizeRefusal(frame->width, frame->height))
            return refusal;
        const auto matrix = planeMatrix(frame);
        if (!matrix)
            return std::nullopt;
        if (m_info.rotation != 0)
            return turnedPlanes(frame, *matrix, planes);
        // A new reference to the decoder's buffers: they stay while the planes are held, and the decoder
        // takes other buffers for the frames after it.
        std::shared_ptr<AVFrame> held(av_frame_alloc(), [](AVFrame* shared) { av_frame_free(&shared); });
        if (!held || av_frame_ref(held.get(), frame) < 0)
            return std::string("The video could not be decoded: out of memory.");
        planes.width = held->width;
        planes.height = held->height;
        planes.luma = held->data[0];
        planes.cb = held->data[1];
        planes.cr = held->data[2];
        planes.lumaStride = held->linesize[0];
        planes.cbStride = held->linesize[1];
        planes.crStride = held->linesize[2];
        planes.matrix = *matrix;
        planes.fullRange = isFullRange(held.get());
        planes.owner = std::move(held);
        return std::nullopt;
    }

private:
    // The planes of `frame` (of `matrix`) turned upright by the reader's rotation into a buffer of the
    // reader's, a buffer no one else holds any more reused. Left empty where the sides are odd (a chroma
    // sample would then cover other pixels once turned).
    std::optional<std::string> turnedPlanes(const AVFrame* frame, VideoYuvMatrix matrix, VideoDecodedPlanes& planes)
    {
        const int width = frame->width;
        const int height = frame->height;
        if (width % 2 != 0 || height % 2 != 0)
            return std::nullopt;
        const bool quarter = m_info.rotation % 180 != 0;
        const int turnedWidth = quarter ? height : width;
        const int turnedHeight = quarter ? width : height;
        const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
        const std::size_t chromaSize = lumaSize / 4;
        std::shared_ptr<std::vector<std::uint8_t>> buffer;
        for (const auto& held : m_turnedBuffers) {
            if (held.use_count() == 1) {
                buffer = held;
                break;
            }
        }
        if (!buffer) {
            buffer = std::make_shared<std::vector<std::uint8_t>>();
            // The drawing threads hold a few frames at once; more are let go with their frames.
            if (m_turnedBuffers.size() < maximumTurnedBuffers)
                m_turnedBuffers.push_back(buffer);
        }
        // The last holder let go of the buffer before its count fell to one: its reads come first.
        std::atomic_thread_fence(std::memory_order_acquire);
        buffer->resize(lumaSize + 2 * chromaSize);
        std::uint8_t* luma = buffer->data();
        std::uint8_t* cb = luma + lumaSize;
        std::uint8_t* cr = cb + chromaSize;
        turnInto(frame->data[0], frame->linesize[0], width, height, m_info.rotation, luma, turnedWidth);
        turnInto(frame->data[1], frame->linesize[1], width / 2, height / 2, m_info.rotation, cb, turnedWidth / 2);
        turnInto(frame->data[2], frame->linesize[2], width / 2, height / 2, m_info.rotation, cr, turnedWidth / 2);
        planes.width = turnedWidth;
        planes.height = turnedHeight;
        planes.luma = luma;
        planes.cb = cb;
        planes.cr = cr;
        planes.lumaStride = turnedWidth;
        planes.cbStride = turnedWidth / 2;
        planes.crStride = turnedWidth / 2;
        planes.matrix = matrix;
        planes.fullRange = isFullRange(frame);
        planes.owner = std::move(buffer);
        return std::nullopt;
    }

    // The matrix of a frame whose planes are handed over as they are: 8-bit 4:2:0 in BT.709, or in
    // BT.601 (also where the file does not say, as the conversion to pixels reads it); none for others.
    static std::optional<VideoYuvMatrix> planeMatrix(const AVFrame* frame)
    {
        if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P)
            return std::nullopt;
        if (frame->linesize[0] <= 0 || frame->linesize[1] <= 0 || frame->linesize[2] <= 0)
            return std::nullopt;
        switch (frame->colorspace) {
        case AVCOL_SPC_BT709:
            return VideoYuvMatrix::bt709;
        case AVCOL_SPC_UNSPECIFIED:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return VideoYuvMatrix::bt601;
        default:
            return std::nullopt;
        }
    }

    // Decodes up to the frame shown at `seconds` (see frameAt for the tolerance) and leaves it in
    // `m_previous`.
    std::optional<std::string> moveTo(double seconds, double tolerance)
    {
        if (!std::isfinite(seconds))
            seconds = 0;
        seconds = std::clamp(seconds, 0.0, std::max(0.0, m_info.duration));
        // The tick the time falls in (a time a hair below a frame's start is the frame before it);
        // the small allowance absorbs the rounding of times made from frame numbers.
        const auto target = m_start + static_cast<int64_t>(std::floor(seconds / m_timeBase + 1e-6));
        const auto slack = static_cast<int64_t>(std::llround(std::max(0.0, tolerance) / m_timeBase));
        if (m_hasPrevious && std::llabs(timeOf(m_previous.get()) - target) <= slack)
            return std::nullopt;
        m_passedBefore = target - slack;
        if (needsSeek(target)) {
            if (auto failure = seekBefore(target, slack))
                return failure;
        }
        // The frame shown at `target` is the last one that starts at or before it; a frame that starts
        // within the tolerance of it is taken at once.
        while (true) {
            if (!m_hasCandidate) {
                const int code = decodeNext(m_candidate.get());
                if (code == AVERROR_EOF) {
                    if (m_hasPrevious)
                        return std::nullopt;
                    return std::string("No frame of the video could be decoded.");
                }
                if (code < 0)
                    return "The video could not be decoded: " + ffmpegErrorText(code);
                m_hasCandidate = true;
            }
            const int64_t start = timeOf(m_candidate.get());
            if (start > target + slack && m_hasPrevious)
                return std::nullopt; // the candidate waits for a later request
            av_frame_unref(m_previous.get());
            av_frame_move_ref(m_previous.get(), m_candidate.get());
            m_hasPrevious = true;
            m_hasCandidate = false;
            m_position = start;
            if (start >= target - slack)
                return std::nullopt;
        }
    }

    // Positions the reader so that the first frame it decodes starts at or before `target` (or within
    // `slack` after it) and decodes cleanly, that frame kept as the candidate. A seek lands on a key frame
    // at or before the time where the file has an index. In a file without one (an MPEG program stream,
    // as camcorders and recorders write) it may land past the time or past the last frame; in a file whose
    // index names frames that are no clean start (later frames refer to frames before them), the frames
    // from there decode with errors. Then the seek is repeated from a second earlier, then two, four and
    // so on, the start of the video at last.
    std::optional<std::string> seekBefore(int64_t target, int64_t slack)
    {
        const auto second = static_cast<int64_t>(std::llround(1.0 / m_timeBase));
        for (int64_t back = 0;; back = back == 0 ? second : 2 * back) {
            const int64_t at = back >= target - m_start ? m_start : target - back;
            const int code = av_seek_frame(m_input.get(), m_streamIndex, at, AVSEEK_FLAG_BACKWARD);
            if (code < 0 && av_seek_frame(m_input.get(), m_streamIndex, m_start, AVSEEK_FLAG_BACKWARD) < 0)
                return "The video could not be positioned: " + ffmpegErrorText(code);
            avcodec_flush_buffers(m_codec.get());
            m_flushing = false;
            m_hasCandidate = false;
            m_hasPrevious = false;
            m_position = std::numeric_limits<int64_t>::min();
            m_latestRead = std::numeric_limits<int64_t>::min();
            if (code < 0 || at == m_start)
                return std::nullopt;
            // The first frame decoded here tells where the seek landed (the end of the file is past the
            // time too); a failure to decode is left to the caller, which decodes on.
            const int decoded = decodeNext(m_candidate.get());
            if (decoded == 0) {
                m_hasCandidate = true;
                if (timeOf(m_candidate.get()) <= target + slack && m_candidate->decode_error_flags == 0)
                    return std::nullopt;
            } else if (decoded != AVERROR_EOF) {
                return std::nullopt;
            }
        }
    }

    int64_t timeOf(const AVFrame* frame) const
    {
        int64_t time = frame->best_effort_timestamp;
        if (time == AV_NOPTS_VALUE)
            time = frame->pts;
        if (time == AV_NOPTS_VALUE)
            time = m_position == std::numeric_limits<int64_t>::min() ? m_start : m_position + 1;
        return time;
    }

    // Seeks when the time lies behind what was decoded, or when a key frame more than a second ahead of
    // the decoded position lies before the time (decoding forward to it would be slower than jumping).
    // A key frame just ahead is decoded to: a seek empties the decoder's frame threads, and a reader
    // going through the frames in order would do that at every key frame.
    bool needsSeek(int64_t target) const
    {
        if (m_position == std::numeric_limits<int64_t>::min())
            return !m_hasCandidate && target > m_start;
        if (target < m_position)
            return true;
        AVStream* stream = m_input->streams[m_streamIndex];
        if (const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD))
            return static_cast<double>(key->timestamp - m_position) * m_timeBase > 1.0;
        return static_cast<double>(target - m_position) * m_timeBase > 2.0;
    }

    // Whether the frame of `packet` is passed over on the way to the frame asked for: a frame read
    // earlier starts after it and still before the time asked for, less the tolerance, so that the later
    // frame takes its place whatever follows. Such a frame that no other frame refers to (a B-frame that
    // is no reference) is not decoded at all: the picture asked for is the same.
    bool passedOver(const AVPacket& packet) const
    {
        return packet.pts != AV_NOPTS_VALUE && packet.pts < m_latestRead && m_latestRead <= m_passedBefore
            && (packet.flags & AV_PKT_FLAG_KEY) == 0;
    }

    int decodeNext(AVFrame* frame)
    {
        while (true) {
            int code = avcodec_receive_frame(m_codec.get(), frame);
            if (code == 0 || code == AVERROR_EOF)
                return code;
            if (code != AVERROR(EAGAIN))
                return code;
            if (m_flushing)
                return AVERROR_EOF;
            code = av_read_frame(m_input.get(), m_packet.get());
            if (code < 0) {
                // The end (or a read error, which ends the file here): the decoder gives what it holds.
                avcodec_send_packet(m_codec.get(), nullptr);
                m_flushing = true;
                continue;
            }
            if (m_packet->stream_index == m_streamIndex) {
                m_codec->skip_frame = passedOver(*m_packet) ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                if (m_packet->pts != AV_NOPTS_VALUE)
                    m_latestRead = std::max(m_latestRead, m_packet->pts);
                code = avcodec_send_packet(m_codec.get(), m_packet.get());
                // A damaged packet is skipped; the decoder picks up at the next one.
                (void)code;
            }
            av_packet_unref(m_packet.get());
        }
    }

    Result<VideoImage, std::string> image(const AVFrame* frame, int maxWidth, int maxHeight)
    {
        if (auto refusal = sizeRefusal(frame->width, frame->height))
            return Failure(*refusal);
        double shownWidth = frame->width;
        if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0)
            shownWidth *= av_q2d(frame->sample_aspect_ratio);
        const bool quarter = m_info.rotation % 180 != 0;
        const double displayWidth = quarter ? frame->height : shownWidth;
        const double displayHeight = quarter ? shownWidth : frame->height;
        const double scale = std::min({1.0, maxWidth / displayWidth, maxHeight / displayHeight});
        const int outWidth = std::max(1, static_cast<int>(std::lround(displayWidth * scale)));
        const int outHeight = std::max(1, static_cast<int>(std::lround(displayHeight * scale)));
        VideoImage result;
        sizeForScaler(result, quarter ? outHeight : outWidth, quarter ? outWidth : outHeight);
        if (!convert(frame, result, SWS_AREA))
            return Failure(std::string("The video's frames cannot be converted."));
        return rotated(std::move(result), m_info.rotation);
    }

    // Converts `frame` into `image` (sized by sizeForScaler) by its colour matrix and range; frames that
    // do not say which matrix are read as ffmpeg reads them (BT.601).
    bool convert(const AVFrame* frame, VideoImage& image, int method)
    {
        const std::array<int, 6> shape{frame->width, frame->height, frame->format, image.width, image.height, method};
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), frame->width, frame->height,
            static_cast<AVPixelFormat>(frame->format), image.width, image.height, AV_PIX_FMT_BGRA, method, nullptr,
            nullptr, nullptr));
        if (!m_scaler)
            return false;
        const int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED || frame->colorspace == AVCOL_SPC_RGB
            ? SWS_CS_DEFAULT
            : static_cast<int>(frame->colorspace);
        const bool full = isFullRange(frame);
        if (shape != m_scalerShape || space != m_colourSpace || full != m_fullRange) {
            sws_setColorspaceDetails(m_scaler.get(), sws_getCoefficients(space), full ? 1 : 0,
                sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
            m_colourSpace = space;
            m_fullRange = full;
            m_scalerShape = shape;
        }
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(image.pixels.data()), nullptr, nullptr, nullptr};
        int strides[4] = {image.width * 4, 0, 0, 0};
        sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        return true;
    }

    InputPointer m_input;
    CodecPointer m_codec;
    PacketPointer m_packet;
    FramePointer m_candidate;
    FramePointer m_previous;
    std::unique_ptr<SwsContext, ScalerFree> m_scaler;
    VideoMediaInfo m_info;
    int m_streamIndex = -1;
    double m_timeBase = 1;
    int64_t m_start = 0;
    int64_t m_position = std::numeric_limits<int64_t>::min();
    // The latest start of a packet read since the last seek, and the time before which the request being
    // served passes frames over (see passedOver).
    int64_t m_latestRead = std::numeric_limits<int64_t>::min();
    int64_t m_passedBefore = std::numeric_limits<int64_t>::min();
    bool m_flushing = false;
    bool m_hasCandidate = false;
    bool m_hasPrevious = false;
    std::array<int, 6> m_scalerShape{};
    int m_colourSpace = -1;
    bool m_fullRange = false;
    VideoImage m_unturned;
    // Buffers of turned planes (see turnedPlanes), at most this many kept.
    static constexpr std::size_t maximumTurnedBuffers = 8;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> m_turnedBuffers;
};

class FFmpegVideoWriter final : public VideoWriter {
public:
    ~FFmpegVideoWriter() override
    {
        if (m_output && m_output->pb)
            avio_closep(&m_output->pb);
        avformat_free_context(m_output);
    }

    std::optional<std::string> create(const std::string& path, const VideoWriterSettings& settings)
    {
        if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 || settings.height % 2 != 0
            || settings.width > maximumVideoSide || settings.height > maximumVideoSide)
            return std::string("The movie's size must be even and at most 16384 on each side.");
        if (settings.timescale < 1 || !(settings.framesPerSecond > 0) || !std::isfinite(settings.framesPerSecond))
            return std::string("The movie's time scale and frame rate must be positive.");
        if (path.empty())
            return std::string("The movie could not be written: no file was named.");
        const std::string location = "file:" + path;
        int code = avformat_alloc_output_context2(&m_output, nullptr, nullptr, location.c_str());
        if (code < 0 || m_output == nullptr)
            return std::string("The movie could not be written: its file name does not say a movie format.");
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        if (encoder == nullptr)
            encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (encoder == nullptr)
            return std::string("No H.264 encoder is available on this system.");
        m_stream = avformat_new_stream(m_output, nullptr);
        m_codec.reset(avcodec_alloc_context3(encoder));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_stream || !m_codec || !m_frame || !m_packet)
            return std::string("The movie could not be written: out of memory.");
        m_codec->width = settings.width;
        m_codec->height = settings.height;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        m_codec->time_base = AVRational{1, settings.timescale};
        m_codec->framerate = av_d2q(settings.framesPerSecond, 100000);
        m_codec->gop_size = std::max(1, static_cast<int>(std::lround(settings.framesPerSecond * 2)));
        m_codec->max_b_frames = 0; // packets leave in the order the frames came
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(m_codec->priv_data, "preset", "veryfast", 0);
        if (settings.averageBitRate > 0) {
            m_codec->bit_rate = settings.averageBitRate;
            m_codec->rc_max_rate = settings.averageBitRate;
            m_codec->rc_buffer_size = settings.averageBitRate;
        } else {
            av_opt_set(m_codec->priv_data, "crf", std::to_string(std::clamp(settings.quality, 0, 51)).c_str(), 0);
        }
        if ((code = avcodec_open2(m_codec.get(), encoder, nullptr)) < 0)
            return "The movie's encoder could not be started: " + ffmpegErrorText(code);
        if ((code = avcodec_parameters_from_context(m_stream->codecpar, m_codec.get())) < 0)
            return "The movie could not be written: " + ffmpegErrorText(code);
        m_stream->time_base = m_codec->time_base;
        if (auto failure = prepareFileForWriter(path))
            return "The movie could not be written: " + *failure + ".";
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        code = avio_open2(&m_output->pb, location.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (code < 0)
            return "The movie could not be written: " + ffmpegErrorText(code);
        if ((code = avformat_write_header(m_output, nullptr)) < 0)
            return "The movie could not be written: " + ffmpegErrorText(code);
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = settings.width;
        m_frame->height = settings.height;
        if ((code = av_frame_get_buffer(m_frame.get(), 0)) < 0)
            return "The movie could not be written: " + ffmpegErrorText(code);
        m_timescale = settings.timescale;
        return std::nullopt;
    }

    std::optional<std::string> addFrame(const VideoImage& image, double seconds, double duration) override
    {
        if (m_finished)
            return std::string("The movie is already finished.");
        if (image.isEmpty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
            return std::string("The frame is empty.");
        if (!std::isfinite(seconds) || !std::isfinite(duration) || duration <= 0)
            return std::string("The frame's time is not valid.");
        const auto pts = static_cast<int64_t>(std::llround(seconds * m_timescale));
        if (pts <= m_lastTime)
            return std::string("The frames' times must increase.");
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), image.width, image.height, AV_PIX_FMT_BGRA,
            m_codec->width, m_codec->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        int code = av_frame_make_writable(m_frame.get());
        if (!m_scaler || code < 0)
            return std::string("The frame cannot be converted.");
        const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(image.pixels.data()), nullptr, nullptr, nullptr};
        const int strides[4] = {image.width * 4, 0, 0, 0};
        sws_scale(m_scaler.get(), planes, strides, 0, image.height, m_frame->data, m_frame->linesize);
        m_frame->pts = pts;
        m_lastTime = pts;
        m_durations.push_back(std::max<int64_t>(1, std::llround(duration * m_timescale)));
        return encode(m_frame.get());
    }

    std::optional<std::string> finish() override
    {
        if (m_finished)
            return std::nullopt;
        if (auto failure = encode(nullptr))
            return failure;
        int code = av_write_trailer(m_output);
        if (code >= 0)
            code = avio_closep(&m_output->pb);
        if (code < 0)
            return "The movie could not be finished: " + ffmpegErrorText(code);
        m_finished = true;
        return std::nullopt;
    }

private:
    std::optional<std::string> encode(const AVFrame* frame)
    {
        int code = avcodec_send_frame(m_codec.get(), frame);
        if (code < 0)
            return "The frame could not be encoded: " + ffmpegErrorText(code);
        while ((code = avcodec_receive_packet(m_codec.get(), m_packet.get())) >= 0) {
            // The encoder keeps the frames' order (no B-frames), so each packet takes its frame's length.
            if (!m_durations.empty()) {
                m_packet->duration = m_durations.front();
                m_durations.pop_front();
            }
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            code = av_interleaved_write_frame(m_output, m_packet.get());
            if (code < 0)
                return "The movie could not be written: " + ffmpegErrorText(code);
        }
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            return "The frame could not be encoded: " + ffmpegErrorText(code);
        return std::nullopt;
    }

    AVFormatContext* m_output = nullptr;
    AVStream* m_stream = nullptr;
    CodecPointer m_codec;
    FramePointer m_frame;
    PacketPointer m_packet;
    std::unique_ptr<SwsContext, ScalerFree> m_scaler;
    std::deque<int64_t> m_durations;
    int64_t m_lastTime = std::numeric_limits<int64_t>::min();
    int m_timescale = 600;
    bool m_finished = false;
};

class FFmpegVideoMedia final : public VideoMedia {
public:
    Result<VideoMediaInfo, VideoProbeError> probe(const std::string& path) override
    {
        auto input = openInput(path);
        if (!input.ok())
            return Failure(VideoProbeError{VideoProbeFailure::cannotOpen, input.error()});
        const VideoMediaInfo info = infoOf(input.value().get());
        if (info.videoTracks == 0 && info.audioTracks == 0)
            return Failure(VideoProbeError{VideoProbeFailure::noMediaTracks, "The file holds no video or audio."});
        if (info.videoTracks > 0) {
            if (auto refusal = sizeRefusal(info.width, info.height))
                return Failure(VideoProbeError{VideoProbeFailure::unsupportedSize, *refusal});
        }
        if (!(info.duration > 0) || !std::isfinite(info.duration))
            return Failure(
                VideoProbeError{VideoProbeFailure::unusableDuration, "The file's length is zero or unknown."});
        return info;
    }

    Result<std::unique_ptr<VideoFrameReader>, std::string> openFrames(const std::string& path) override
    {
        return openReader(path, DecoderJob::viewing);
    }

    Result<std::unique_ptr<VideoFrameReader>, std::string> openThumbnailFrames(const std::string& path) override
    {
        return openReader(path, DecoderJob::thumbnails);
    }

    static Result<std::unique_ptr<VideoFrameReader>, std::string> openReader(const std::string& path, DecoderJob job)
    {
        auto reader = std::make_unique<FFmpegFrameReader>();
        if (auto failure = reader->open(path, job))
            return Failure(*failure);
        return std::unique_ptr<VideoFrameReader>(std::move(reader));
    }

    Result<std::unique_ptr<VideoWriter>, std::string> createWriter(
        const std::string& path, const VideoWriterSettings& settings) override
    {
        auto writer = std::make_unique<FFmpegVideoWriter>();
        if (auto failure = writer->create(path, settings))
            return Failure(*failure);
        return std::unique_ptr<VideoWriter>(std::move(writer));
    }

    Result<std::unique_ptr<MovieExportWriter>, std::string> createExportWriter(
        const std::string& path, const MovieExportSettings& settings) override
    {
        return createFFmpegExportWriter(path, settings);
    }

    std::optional<std::string> copyStreams(
        const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork) override
    {
        return copyStreamsTrimmed(source, destination, seconds, optimizeForNetwork);
    }
};

} // namespace

} // namespace quillfen

extern "C" __attribute__((visibility("default"))) quillfen::VideoMedia* quillfenMakeVideoMedia()
{
    av_log_set_level(AV_LOG_ERROR);
    return new quillfen::FFmpegVideoMedia();
}
