// Probing movies, reading their frames, writing H.264 movies, exporting H.264 and HEVC movies with AAC
// audio (and M4A audio alone) and copying streams with FFmpeg, in a module of its own:
// FFmpeg's libraries and the codec libraries they bring are loaded with the first call, not when the
// program starts. Only local files are read and written (the file protocol and nothing else).

#include "platform/Video/VideoMedia.h"

#include "platform/Audio/FileDecoder/module/FFmpegErrorText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>

namespace quillfen {

namespace {

struct FormatInputCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using InputPointer = std::unique_ptr<AVFormatContext, FormatInputCloser>;

struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
using CodecPointer = std::unique_ptr<AVCodecContext, CodecFree>;

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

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
    if ((code = avformat_find_stream_info(format, nullptr)) < 0)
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
    if (width > 0 && height > 0 && width <= maximumVideoSide && height <= maximumVideoSide)
        return std::nullopt;
    return "The video's frame size (" + std::to_string(width) + " \u00d7 " + std::to_string(height)
        + ") is not supported.";
}

// Turns `source` (width × height) by `rotation` degrees clockwise into `result`, whose buffer is reused.
void rotateInto(const VideoImage& source, int rotation, VideoImage& result)
{
    const int w = source.width;
    const int h = source.height;
    result.width = rotation % 180 == 0 ? w : h;
    result.height = rotation % 180 == 0 ? h : w;
    result.pixels.resize(source.pixels.size());
    std::uint32_t* out = result.pixels.data();
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            int sx = x;
            int sy = y;
            if (rotation == 90) {
                sx = y;
                sy = h - 1 - x;
            } else if (rotation == 180) {
                sx = w - 1 - x;
                sy = h - 1 - y;
            } else if (rotation == 270) {
                sx = w - 1 - y;
                sy = x;
            }
            *out++ = source.pixels[static_cast<std::size_t>(sy) * w + sx];
        }
    }
}

VideoImage rotated(VideoImage source, int rotation)
{
    if (rotation == 0)
        return source;
    VideoImage result;
    rotateInto(source, rotation, result);
    return result;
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
    ~FFmpegFrameReader() override = default;

    std::optional<std::string> open(const std::string& path)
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
            m_codec->thread_count = 0; // as many as the machine has
            m_codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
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

    std::optional<std::string> exactFrameAt(double seconds, VideoImage& image) override
    {
        if (auto failure = moveTo(seconds, 0))
            return failure;
        const AVFrame* frame = m_previous.get();
        if (auto refusal = sizeRefusal(frame->width, frame->height))
            return refusal;
        // Stored size: the scaler only converts the pixel format. A turned frame goes through a buffer
        // of the stored shape first.
        VideoImage& target = m_info.rotation == 0 ? image : m_unturned;
        if (target.width != frame->width || target.height != frame->height) {
            target.width = frame->width;
            target.height = frame->height;
        }
        target.pixels.resize(static_cast<std::size_t>(frame->width) * frame->height);
        if (!convert(frame, target, SWS_POINT))
            return std::string("The video's frames cannot be converted.");
        if (m_info.rotation != 0)
            rotateInto(m_unturned, m_info.rotation, image);
        return std::nullopt;
    }

private:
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
        if (needsSeek(target)) {
            const int code = av_seek_frame(m_input.get(), m_streamIndex, target, AVSEEK_FLAG_BACKWARD);
            if (code < 0 && av_seek_frame(m_input.get(), m_streamIndex, m_start, AVSEEK_FLAG_BACKWARD) < 0)
                return "The video could not be positioned: " + ffmpegErrorText(code);
            avcodec_flush_buffers(m_codec.get());
            m_flushing = false;
            m_hasCandidate = false;
            m_hasPrevious = false;
            m_position = std::numeric_limits<int64_t>::min();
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

    int64_t timeOf(const AVFrame* frame) const
    {
        int64_t time = frame->best_effort_timestamp;
        if (time == AV_NOPTS_VALUE)
            time = frame->pts;
        if (time == AV_NOPTS_VALUE)
            time = m_position == std::numeric_limits<int64_t>::min() ? m_start : m_position + 1;
        return time;
    }

    // Seeks when the time lies behind what was decoded, or when a key frame lies between the decoded
    // position and the time (decoding forward to it would be slower than jumping).
    bool needsSeek(int64_t target) const
    {
        if (m_position == std::numeric_limits<int64_t>::min())
            return !m_hasCandidate && target > m_start;
        if (target < m_position)
            return true;
        AVStream* stream = m_input->streams[m_streamIndex];
        if (const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD))
            return key->timestamp > m_position;
        return static_cast<double>(target - m_position) * m_timeBase > 2.0;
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
        result.width = quarter ? outHeight : outWidth;
        result.height = quarter ? outWidth : outHeight;
        result.pixels.resize(static_cast<std::size_t>(result.width) * result.height);
        if (!convert(frame, result, SWS_AREA))
            return Failure(std::string("The video's frames cannot be converted."));
        return rotated(std::move(result), m_info.rotation);
    }

    // Converts `frame` into `image` (its size already set) by its colour matrix and range; frames that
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
    bool m_flushing = false;
    bool m_hasCandidate = false;
    bool m_hasPrevious = false;
    std::array<int, 6> m_scalerShape{};
    int m_colourSpace = -1;
    bool m_fullRange = false;
    VideoImage m_unturned;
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
        av_opt_set(m_codec->priv_data, "crf", std::to_string(std::clamp(settings.quality, 0, 51)).c_str(), 0);
        if ((code = avcodec_open2(m_codec.get(), encoder, nullptr)) < 0)
            return "The movie's encoder could not be started: " + ffmpegErrorText(code);
        if ((code = avcodec_parameters_from_context(m_stream->codecpar, m_codec.get())) < 0)
            return "The movie could not be written: " + ffmpegErrorText(code);
        m_stream->time_base = m_codec->time_base;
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

// Removes a file, ignoring failure (it may not exist).
void removeFile(const std::string& path)
{
    std::remove(path.c_str());
}

// Writes the display matrix that turns the stored frames `rotation` degrees clockwise when shown.
bool setRotation(AVStream* stream, int rotation)
{
    if (rotation == 0)
        return true;
    auto* matrix
        = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (matrix == nullptr)
        return false;
    av_display_rotation_set(matrix, rotation); // takes the clockwise angle, as rotationOf gives it
    return true;
}

AVDictionary* fileOptions()
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    return options;
}

std::optional<std::string> openOutputFile(AVFormatContext* output, const std::string& location)
{
    AVDictionary* options = fileOptions();
    const int code = avio_open2(&output->pb, location.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (code < 0)
        return "The file could not be written: " + ffmpegErrorText(code);
    return std::nullopt;
}

std::optional<std::string> writeHeader(AVFormatContext* output, bool optimizeForNetwork)
{
    AVDictionary* options = nullptr;
    if (optimizeForNetwork)
        av_dict_set(&options, "movflags", "+faststart", 0);
    const int code = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (code < 0)
        return "The file could not be written: " + ffmpegErrorText(code);
    return std::nullopt;
}

struct OutputFree {
    void operator()(AVFormatContext* output) const
    {
        if (output->pb != nullptr)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
};
using OutputPointer = std::unique_ptr<AVFormatContext, OutputFree>;

struct ResamplerFree {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

const char* cancelledText = "The export was cancelled.";

class FFmpegExportWriter final : public MovieExportWriter {
public:
    ~FFmpegExportWriter() override
    {
        std::lock_guard lock(m_busy);
        discard();
    }

    std::optional<std::string> create(const std::string& path, const MovieExportSettings& settings)
    {
        if (!settings.video && !settings.audio)
            return std::string("The export holds neither video nor audio.");
        if (path.empty())
            return std::string("The file could not be written: no file was named.");
        if (settings.video) {
            const ExportVideoSettings& video = *settings.video;
            if (video.width < 2 || video.height < 2 || video.width % 2 != 0 || video.height % 2 != 0
                || video.width > maximumVideoSide || video.height > maximumVideoSide)
                return std::string("The movie's size must be even and at most 16384 on each side.");
            if (video.frameRateNumerator < 1 || video.frameRateDenominator < 1)
                return std::string("The movie's frame rate must be positive.");
            if (video.rotation % 90 != 0 || video.rotation < 0 || video.rotation >= 360)
                return std::string("The movie's rotation must be 0, 90, 180 or 270 degrees.");
        }
        if (settings.audio
            && (settings.audio->sampleRate < 8000 || settings.audio->sampleRate > 192000 || settings.audio->channels < 1
                || settings.audio->channels > 8 || settings.audio->bitrate < 8000))
            return std::string("The audio's sample rate, channels or bit rate are not supported.");
        m_path = path;
        const std::string location = "file:" + path;
        // Movies are MPEG-4; audio alone is M4A, whatever the file's extension says.
        AVFormatContext* output = nullptr;
        int code = avformat_alloc_output_context2(&output, nullptr, settings.video ? "mp4" : "ipod", location.c_str());
        if (code < 0 || output == nullptr)
            return "The file could not be written: " + ffmpegErrorText(code);
        m_output.reset(output);
        m_packet.reset(av_packet_alloc());
        if (!m_packet)
            return std::string("The file could not be written: out of memory.");
        if (settings.video) {
            if (auto failure = openVideo(*settings.video))
                return failure;
        }
        if (settings.audio) {
            if (auto failure = openAudio(*settings.audio))
                return failure;
        }
        removeFile(path);
        if (auto failure = openOutputFile(m_output.get(), location))
            return failure;
        m_created = true;
        if (auto failure = writeHeader(m_output.get(), settings.optimizeForNetwork)) {
            discard();
            return failure;
        }
        return std::nullopt;
    }

    std::optional<std::string> addFrame(const VideoImage& image, double seconds) override
    {
        std::lock_guard lock(m_busy);
        if (auto refusal = refusalToWork())
            return refusal;
        if (!m_video)
            return std::string("The file holds no video.");
        if (image.isEmpty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
            return std::string("The frame is empty.");
        if (!std::isfinite(seconds) || seconds < 0)
            return std::string("The frame's time is not valid.");
        const AVRational rate = m_video->framerate;
        const auto index = static_cast<int64_t>(std::llround(seconds * rate.num / rate.den));
        if (index <= m_lastFrame)
            return std::string("The frames' times must increase.");
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), image.width, image.height, AV_PIX_FMT_BGRA,
            m_video->width, m_video->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_scaler || av_frame_make_writable(m_videoFrame.get()) < 0)
            return std::string("The frame cannot be converted.");
        if (m_scaler.get() != m_scalerColours) {
            // The movie is BT.709 in limited range, as its stream says.
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(m_scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
            m_scalerColours = m_scaler.get();
        }
        const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(image.pixels.data()), nullptr, nullptr, nullptr};
        const int strides[4] = {image.width * 4, 0, 0, 0};
        sws_scale(m_scaler.get(), planes, strides, 0, image.height, m_videoFrame->data, m_videoFrame->linesize);
        m_videoFrame->pts = index;
        m_lastFrame = index;
        return endOfWork(encode(m_video.get(), m_videoStream, m_videoFrame.get()));
    }

    std::optional<std::string> addAudio(const float* interleaved, std::size_t frames) override
    {
        std::lock_guard lock(m_busy);
        if (auto refusal = refusalToWork())
            return refusal;
        if (!m_audio)
            return std::string("The file holds no audio.");
        if (frames == 0)
            return std::nullopt;
        if (interleaved == nullptr || frames > static_cast<std::size_t>(std::numeric_limits<int>::max() / 16))
            return std::string("The audio block is not valid.");
        return endOfWork(resample(interleaved, static_cast<int>(frames)));
    }

    std::optional<std::string> finish() override
    {
        std::lock_guard lock(m_busy);
        if (m_finished)
            return std::nullopt;
        if (auto refusal = refusalToWork())
            return refusal;
        std::optional<std::string> failure;
        if (m_video)
            failure = encode(m_video.get(), m_videoStream, nullptr);
        if (!failure && m_audio) {
            failure = resample(nullptr, 0);
            if (!failure)
                failure = drainAudio(true);
            if (!failure)
                failure = encode(m_audio.get(), m_audioStream, nullptr);
        }
        if (!failure) {
            int code = av_write_trailer(m_output.get());
            if (code >= 0)
                code = avio_closep(&m_output->pb);
            if (code < 0)
                failure = "The file could not be finished: " + ffmpegErrorText(code);
        }
        if (failure || m_cancelled) {
            discard();
            return m_cancelled ? std::string(cancelledText) : failure;
        }
        m_finished = true;
        return std::nullopt;
    }

    void cancel() override
    {
        m_cancelled = true;
        // A call at work notices the request at its end and removes the file then.
        std::unique_lock lock(m_busy, std::try_to_lock);
        if (lock.owns_lock())
            discard();
    }

private:
    std::optional<std::string> openVideo(const ExportVideoSettings& settings)
    {
        const bool hevc = settings.encoding.codec == VideoCodec::hevc;
        const AVCodec* encoder = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
        if (encoder == nullptr)
            encoder = avcodec_find_encoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        if (encoder == nullptr)
            return std::string(hevc ? "No HEVC encoder is available on this system."
                                    : "No H.264 encoder is available on this system.");
        m_videoStream = avformat_new_stream(m_output.get(), nullptr);
        m_video.reset(avcodec_alloc_context3(encoder));
        m_videoFrame.reset(av_frame_alloc());
        if (!m_videoStream || !m_video || !m_videoFrame)
            return std::string("The file could not be written: out of memory.");
        AVCodecContext* codec = m_video.get();
        codec->width = settings.width;
        codec->height = settings.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->framerate = AVRational{settings.frameRateNumerator, settings.frameRateDenominator};
        codec->time_base = av_inv_q(codec->framerate);
        codec->gop_size
            = std::max(1, static_cast<int>(2 * settings.frameRateNumerator / settings.frameRateDenominator));
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->thread_count = 0;
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(codec->priv_data, "preset", settings.encoding.speed.c_str(), 0);
        av_opt_set(codec->priv_data, "crf", std::to_string(std::clamp(settings.encoding.quality, 0, 51)).c_str(), 0);
        if (hevc)
            av_opt_set(codec->priv_data, "x265-params", "log-level=error", 0);
        int code = avcodec_open2(codec, encoder, nullptr);
        if (code < 0)
            return "The movie's encoder could not be started: " + ffmpegErrorText(code);
        if ((code = avcodec_parameters_from_context(m_videoStream->codecpar, codec)) < 0)
            return "The file could not be written: " + ffmpegErrorText(code);
        if (hevc)
            m_videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1'); // plays in more players than hev1
        m_videoStream->time_base = codec->time_base;
        m_videoStream->avg_frame_rate = codec->framerate;
        if (!setRotation(m_videoStream, settings.rotation))
            return std::string("The file could not be written: out of memory.");
        m_videoFrame->format = AV_PIX_FMT_YUV420P;
        m_videoFrame->width = settings.width;
        m_videoFrame->height = settings.height;
        if ((code = av_frame_get_buffer(m_videoFrame.get(), 0)) < 0)
            return "The file could not be written: " + ffmpegErrorText(code);
        return std::nullopt;
    }

    std::optional<std::string> openAudio(const ExportAudioSettings& settings)
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (encoder == nullptr)
            return std::string("No AAC encoder is available on this system.");
        m_audioStream = avformat_new_stream(m_output.get(), nullptr);
        m_audio.reset(avcodec_alloc_context3(encoder));
        m_audioFrame.reset(av_frame_alloc());
        if (!m_audioStream || !m_audio || !m_audioFrame)
            return std::string("The file could not be written: out of memory.");
        AVCodecContext* codec = m_audio.get();
        // The input's rate when the encoder takes it, else 48 kHz; the input's channels.
        int rate = 48000;
        for (const int* supported = encoder->supported_samplerates; supported != nullptr && *supported != 0;
             ++supported) {
            if (*supported == settings.sampleRate)
                rate = settings.sampleRate;
        }
        codec->sample_rate = rate;
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&codec->ch_layout, settings.channels);
        codec->bit_rate = settings.bitrate;
        codec->time_base = AVRational{1, rate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int code = avcodec_open2(codec, encoder, nullptr);
        if (code < 0)
            return "The audio's encoder could not be started: " + ffmpegErrorText(code);
        if ((code = avcodec_parameters_from_context(m_audioStream->codecpar, codec)) < 0)
            return "The file could not be written: " + ffmpegErrorText(code);
        m_audioStream->time_base = codec->time_base;
        AVChannelLayout inputLayout;
        av_channel_layout_default(&inputLayout, settings.channels);
        SwrContext* resampler = nullptr;
        code = swr_alloc_set_opts2(&resampler, &codec->ch_layout, AV_SAMPLE_FMT_FLTP, rate, &inputLayout,
            AV_SAMPLE_FMT_FLT, settings.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        m_resampler.reset(resampler);
        if (code < 0 || swr_init(resampler) < 0)
            return std::string("The audio's format cannot be converted.");
        m_inputChannels = settings.channels;
        m_frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, m_frameSize * 4));
        if (!m_fifo)
            return std::string("The file could not be written: out of memory.");
        return std::nullopt;
    }

    std::optional<std::string> refusalToWork()
    {
        if (m_cancelled) {
            discard();
            return std::string(cancelledText);
        }
        if (m_finished || m_discarded)
            return std::string("The file is already finished.");
        return std::nullopt;
    }

    std::optional<std::string> endOfWork(std::optional<std::string> failure)
    {
        if (m_cancelled) {
            discard();
            return std::string(cancelledText);
        }
        return failure;
    }

    // Converts `frames` input frames (none: what the resampler still holds) into the queue of the
    // encoder's format and encodes every whole frame of it.
    std::optional<std::string> resample(const float* interleaved, int frames)
    {
        const int capacity = swr_get_out_samples(m_resampler.get(), frames);
        if (capacity < 0)
            return std::string("The audio cannot be converted.");
        if (capacity > 0) {
            const int channels = m_audio->ch_layout.nb_channels;
            m_planes.resize(static_cast<std::size_t>(channels));
            m_planeData.resize(static_cast<std::size_t>(channels) * static_cast<std::size_t>(capacity));
            for (int channel = 0; channel < channels; ++channel)
                m_planes[static_cast<std::size_t>(channel)] = reinterpret_cast<uint8_t*>(
                    m_planeData.data() + static_cast<std::size_t>(channel) * static_cast<std::size_t>(capacity));
            const auto* input = reinterpret_cast<const uint8_t*>(interleaved);
            const int made
                = swr_convert(m_resampler.get(), m_planes.data(), capacity, interleaved ? &input : nullptr, frames);
            if (made < 0)
                return std::string("The audio cannot be converted.");
            if (made > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_planes.data()), made) < made)
                return std::string("The file could not be written: out of memory.");
        }
        return drainAudio(false);
    }

    // Encodes the queued audio in frames of the encoder's size; the rest too when `all`.
    std::optional<std::string> drainAudio(bool all)
    {
        while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(m_frameSize, av_audio_fifo_size(m_fifo.get()));
            av_frame_unref(m_audioFrame.get());
            m_audioFrame->nb_samples = count;
            m_audioFrame->format = AV_SAMPLE_FMT_FLTP;
            m_audioFrame->sample_rate = m_audio->sample_rate;
            if (av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout) < 0
                || av_frame_get_buffer(m_audioFrame.get(), 0) < 0)
                return std::string("The file could not be written: out of memory.");
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_audioFrame->data), count) < count)
                return std::string("The audio cannot be converted.");
            m_audioFrame->pts = m_audioSamples;
            m_audioSamples += count;
            if (auto failure = encode(m_audio.get(), m_audioStream, m_audioFrame.get()))
                return failure;
        }
        return std::nullopt;
    }

    std::optional<std::string> encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
    {
        int code = avcodec_send_frame(codec, frame);
        if (code < 0)
            return "The export could not be encoded: " + ffmpegErrorText(code);
        while ((code = avcodec_receive_packet(codec, m_packet.get())) >= 0) {
            if (m_packet->duration <= 0 && codec == m_video.get())
                m_packet->duration = 1; // one frame; the last frame is shown that long
            av_packet_rescale_ts(m_packet.get(), codec->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            // The muxer holds packets back until the other stream's catch up, so the file is interleaved
            // by time whatever order the caller keeps.
            code = av_interleaved_write_frame(m_output.get(), m_packet.get());
            if (code < 0)
                return "The file could not be written: " + ffmpegErrorText(code);
        }
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            return "The export could not be encoded: " + ffmpegErrorText(code);
        return std::nullopt;
    }

    // Closes and removes an unfinished file.
    void discard()
    {
        if (m_finished || m_discarded)
            return;
        m_discarded = true;
        if (m_output && m_output->pb != nullptr)
            avio_closep(&m_output->pb);
        if (m_created)
            removeFile(m_path);
    }

    std::mutex m_busy;
    std::atomic<bool> m_cancelled{false};
    std::string m_path;
    OutputPointer m_output;
    PacketPointer m_packet;
    AVStream* m_videoStream = nullptr;
    CodecPointer m_video;
    FramePointer m_videoFrame;
    std::unique_ptr<SwsContext, ScalerFree> m_scaler;
    SwsContext* m_scalerColours = nullptr;
    int64_t m_lastFrame = -1;
    AVStream* m_audioStream = nullptr;
    CodecPointer m_audio;
    FramePointer m_audioFrame;
    std::unique_ptr<SwrContext, ResamplerFree> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoFree> m_fifo;
    std::vector<uint8_t*> m_planes;
    std::vector<float> m_planeData;
    int m_inputChannels = 0;
    int m_frameSize = 1024;
    int64_t m_audioSamples = 0;
    bool m_created = false;
    bool m_finished = false;
    bool m_discarded = false;
};

// Copies the video and audio streams of `source` into `destination`, cut at `seconds`.
std::optional<std::string> copyStreamsTrimmed(
    const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::string("The copy's length must be positive.");
    if (destination.empty())
        return std::string("The file could not be written: no file was named.");
    auto input = openInput(source);
    if (!input.ok())
        return input.error();
    AVFormatContext* in = input.value().get();
    bool hasVideo = false;
    for (unsigned index = 0; index < in->nb_streams; ++index)
        hasVideo = hasVideo
            || (in->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !isPicture(in->streams[index]));
    const std::string location = "file:" + destination;
    AVFormatContext* output = nullptr;
    int code = avformat_alloc_output_context2(&output, nullptr, hasVideo ? "mp4" : "ipod", location.c_str());
    if (code < 0 || output == nullptr)
        return "The file could not be written: " + ffmpegErrorText(code);
    OutputPointer out(output);
    // Each kept stream: its output stream and where it is cut, in its own time base.
    std::vector<int> mapped(in->nb_streams, -1);
    std::vector<int64_t> ends(in->nb_streams, 0);
    for (unsigned index = 0; index < in->nb_streams; ++index) {
        AVStream* stream = in->streams[index];
        const AVMediaType type = stream->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO || isPicture(stream)) && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* copy = avformat_new_stream(output, nullptr);
        if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, stream->codecpar) < 0)
            return std::string("The file could not be written: out of memory.");
        copy->codecpar->codec_tag = stream->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
        copy->time_base = stream->time_base;
        copy->avg_frame_rate = stream->avg_frame_rate;
        if (type == AVMEDIA_TYPE_VIDEO && !setRotation(copy, rotationOf(stream)))
            return std::string("The file could not be written: out of memory.");
        mapped[index] = copy->index;
        ends[index] = static_cast<int64_t>(std::llround(seconds / av_q2d(stream->time_base)));
    }
    if (std::all_of(mapped.begin(), mapped.end(), [](int stream) { return stream < 0; }))
        return std::string("The file holds no video or audio.");
    removeFile(destination);
    if (auto failure = openOutputFile(output, location))
        return failure;
    const auto fail = [&](std::string failure) {
        avio_closep(&out->pb);
        removeFile(destination);
        return std::optional<std::string>(std::move(failure));
    };
    if (auto failure = writeHeader(output, optimizeForNetwork))
        return fail(*failure);
    PacketPointer packet(av_packet_alloc());
    if (!packet)
        return fail("The file could not be written: out of memory.");
    while ((code = av_read_frame(in, packet.get())) >= 0) {
        const int index = packet->stream_index;
        const int64_t pts = packet->pts;
        if (index < 0 || index >= static_cast<int>(mapped.size()) || mapped[index] < 0
            || (pts != AV_NOPTS_VALUE && pts >= ends[index])) {
            av_packet_unref(packet.get());
            continue;
        }
        // A packet that outlasts the cut is shown only up to it.
        if (pts != AV_NOPTS_VALUE && packet->duration > 0 && pts + packet->duration > ends[index])
            packet->duration = ends[index] - pts;
        AVStream* target = output->streams[mapped[index]];
        av_packet_rescale_ts(packet.get(), in->streams[index]->time_base, target->time_base);
        packet->stream_index = target->index;
        packet->pos = -1;
        code = av_interleaved_write_frame(output, packet.get());
        if (code < 0)
            return fail("The file could not be written: " + ffmpegErrorText(code));
    }
    if (code != AVERROR_EOF)
        return fail("The file could not be read: " + ffmpegErrorText(code));
    code = av_write_trailer(output);
    if (code >= 0)
        code = avio_closep(&out->pb);
    if (code < 0)
        return fail("The file could not be finished: " + ffmpegErrorText(code));
    return std::nullopt;
}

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
        auto reader = std::make_unique<FFmpegFrameReader>();
        if (auto failure = reader->open(path))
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
        auto writer = std::make_unique<FFmpegExportWriter>();
        if (auto failure = writer->create(path, settings))
            return Failure(*failure);
        return std::unique_ptr<MovieExportWriter>(std::move(writer));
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
