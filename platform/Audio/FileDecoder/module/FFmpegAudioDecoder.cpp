// Decoding audio files and streams with FFmpeg, in a module of its own: FFmpeg's libraries and the codec
// libraries they bring are loaded with the first file or stream, not when the program starts.

#include "platform/Audio/AudioFileDecoder.h"

#include "platform/Audio/FileDecoder/module/FFmpegErrorText.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace quillfen {

namespace {

// How far before a requested time decoding starts after a seek.
constexpr double seekPreroll = 0.2;

bool allowedLocation(const std::string& location)
{
    const auto colon = location.find("://");
    if (colon == std::string::npos)
        return true; // a local path
    std::string scheme = location.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "file" || scheme == "http" || scheme == "https";
}

// A down-mix keeps the level of its source: the coefficients of each output channel add up to at most 1
// (stereo to mono is half of each side), where the resampler's own matrix for floating-point output
// would add the sides at -3 dB each, 3 dB louder than either. An up-mix is left as the resampler makes it.
void keepsTheLevel(SwrContext* resampler)
{
    av_opt_set_double(resampler, "rematrix_maxval", 1.0, 0);
}

class FFmpegDecoder final : public AudioFileDecoder {
public:
    FFmpegDecoder(int rate, int channels)
        : m_rate(rate)
        , m_channels(channels)
    {
    }
    ~FFmpegDecoder() override
    {
        swr_free(&m_resampler);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    // Reads the container from `data` through a custom reader instead of a file.
    std::optional<std::string> openData(std::shared_ptr<const std::string> data)
    {
        m_data = std::move(data);
        if (!m_data || m_data->empty())
            return std::string("The audio could not be opened: there is no data.");
        constexpr int bufferSize = 16 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
        m_io = buffer ? avio_alloc_context(
                   buffer, bufferSize, 0, this, &FFmpegDecoder::readData, nullptr, &FFmpegDecoder::seekData)
                      : nullptr;
        if (!m_io) {
            av_free(buffer);
            return std::string("The audio could not be opened: out of memory.");
        }
        m_format = avformat_alloc_context();
        if (!m_format)
            return std::string("The audio could not be opened: out of memory.");
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Audio held in memory names nothing the decoder may open.
        return openStreams(nullptr, "none");
    }

    std::optional<std::string> open(const std::string& location)
    {
        if (!allowedLocation(location))
            return std::string("Only local files and http(s) addresses can be played.");
        std::string path = location;
        if (path.rfind("file://", 0) == 0)
            path = path.substr(7);
        // A local file is read through the file protocol alone, so a playlist in it cannot make the
        // program reach the addresses it names; a stream reaches the network and never local files.
        const bool local = path.find("://") == std::string::npos;
        if (local)
            path = "file:" + path;
        return openStreams(path.c_str(), local ? "file" : "http,https,tcp,tls,crypto");
    }

    // `protocols`: what the container may open, itself and whatever it names.
    std::optional<std::string> openStreams(const char* path, const char* protocols)
    {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", protocols, 0);
        // A stream that sends nothing for 20 s ends with an error instead of holding its reader.
        av_dict_set(&options, "rw_timeout", "20000000", 0);
        if (!m_format)
            m_format = avformat_alloc_context(); // encoded audio in memory comes with its own
        if (!m_format)
            return std::string("The audio could not be opened.");
        m_format->interrupt_callback.callback
            = [](void* flag) -> int { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; };
        m_format->interrupt_callback.opaque = &m_interrupted;
        int code = avformat_open_input(&m_format, path, nullptr, &options);
        av_dict_free(&options);
        if (code < 0)
            return "The audio could not be opened: " + ffmpegErrorText(code);
        if ((code = avformat_find_stream_info(m_format, nullptr)) < 0)
            return "The audio could not be read: " + ffmpegErrorText(code);
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return std::string("The file holds no audio.");
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec)
            return std::string("The audio could not be decoded.");
        avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar);
        // With the packets' time base the decoder moves a frame's time past the encoder's priming samples
        // it drops, so frame times agree with the first sample read.
        m_codec->pkt_timebase = m_format->streams[m_stream]->time_base;
        if (m_format->streams[m_stream]->start_time != AV_NOPTS_VALUE)
            m_streamStart = m_format->streams[m_stream]->start_time;
        if ((code = avcodec_open2(m_codec, codec, nullptr)) < 0)
            return "The audio could not be decoded: " + ffmpegErrorText(code);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, m_channels);
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_codec->ch_layout, m_codec->ch_layout.nb_channels);
        code = swr_alloc_set_opts2(&m_resampler, &outLayout, AV_SAMPLE_FMT_FLT, m_rate, &m_codec->ch_layout,
            m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        if (code >= 0)
            keepsTheLevel(m_resampler);
        if (code < 0 || swr_init(m_resampler) < 0)
            return std::string("The audio's format cannot be converted.");
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (m_format->duration > 0)
            m_duration = static_cast<double>(m_format->duration) / AV_TIME_BASE;
        else if (m_format->streams[m_stream]->duration > 0)
            m_duration = static_cast<double>(m_format->streams[m_stream]->duration)
                * av_q2d(m_format->streams[m_stream]->time_base);
        return std::nullopt;
    }

    double duration() const override { return m_duration; }
    void interrupt() override { m_interrupted = true; }
    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }

    bool seek(double seconds) override
    {
        seconds = std::max(seconds, 0.0);
        const AVRational base = m_format->streams[m_stream]->time_base;
        // Decoding starts a little before the time and what comes before it is dropped: compressed
        // frames overlap their neighbours, so the first frame after a jump is not yet right.
        const auto timestamp
            = m_streamStart + static_cast<std::int64_t>(std::max(0.0, seconds - seekPreroll) / av_q2d(base));
        if (av_seek_frame(m_format, m_stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(m_codec);
        swr_free(&m_resampler);
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, m_channels);
        swr_alloc_set_opts2(&m_resampler, &outLayout, AV_SAMPLE_FMT_FLT, m_rate, &m_codec->ch_layout,
            m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        keepsTheLevel(m_resampler);
        swr_init(m_resampler);
        m_pending.clear();
        m_pendingOffset = 0;
        m_ended = false;
        m_drained = false;
        m_skipUntil = seconds;
        m_skipFrames.reset();
        return true;
    }

    Result<std::size_t, std::string> read(float* out, std::size_t frames) override
    {
        std::size_t done = 0;
        const auto channels = static_cast<std::size_t>(m_channels);
        while (done < frames) {
            const std::size_t available = (m_pending.size() - m_pendingOffset) / channels;
            if (available > 0) {
                const std::size_t n = std::min(available, frames - done);
                std::copy_n(m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingOffset), n * channels,
                    out + done * channels);
                m_pendingOffset += n * channels;
                done += n;
                continue;
            }
            m_pending.clear();
            m_pendingOffset = 0;
            if (m_drained)
                break;
            if (auto failure = decodeMore())
                return Failure(*failure);
        }
        return done;
    }

private:
    static int readData(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* self = static_cast<FFmpegDecoder*>(opaque);
        const std::size_t left = self->m_data->size() - self->m_position;
        if (left == 0)
            return AVERROR_EOF;
        const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
        std::copy_n(self->m_data->data() + self->m_position, n, reinterpret_cast<char*>(buffer));
        self->m_position += n;
        return static_cast<int>(n);
    }

    static std::int64_t seekData(void* opaque, std::int64_t offset, int whence)
    {
        auto* self = static_cast<FFmpegDecoder*>(opaque);
        const auto size = static_cast<std::int64_t>(self->m_data->size());
        if (whence & AVSEEK_SIZE)
            return size;
        std::int64_t target = offset;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target += static_cast<std::int64_t>(self->m_position);
            break;
        case SEEK_END:
            target += size;
            break;
        default:
            return -1;
        }
        if (target < 0 || target > size)
            return -1;
        self->m_position = static_cast<std::size_t>(target);
        return target;
    }

    // Decodes the next frame into `m_pending`, converted.
    std::optional<std::string> decodeMore()
    {
        for (;;) {
            int code = avcodec_receive_frame(m_codec, m_frame);
            if (code == 0) {
                convert(m_frame);
                av_frame_unref(m_frame);
                if (!m_pending.empty())
                    return std::nullopt;
                continue;
            }
            if (code == AVERROR_EOF) {
                flushResampler();
                m_drained = true;
                return std::nullopt;
            }
            if (code != AVERROR(EAGAIN))
                return "The audio could not be decoded: " + ffmpegErrorText(code);
            if (m_ended) {
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            code = av_read_frame(m_format, m_packet);
            if (code == AVERROR_EOF) {
                m_ended = true;
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (code < 0)
                return "The audio could not be read: " + ffmpegErrorText(code);
            if (m_packet->stream_index == m_stream)
                avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
        }
    }

    void convert(AVFrame* frame)
    {
        const auto channels = static_cast<std::size_t>(m_channels);
        // After a seek: the output from the first decoded frame on runs on from that frame's time without
        // gaps, so the frames before the requested time are counted from there, not from each frame's own
        // time (the resampler holds some back from one frame to the next).
        const std::int64_t start
            = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (m_skipUntil && !m_skipFrames && start != AV_NOPTS_VALUE) {
            const double lead = *m_skipUntil
                - static_cast<double>(start - m_streamStart) * av_q2d(m_format->streams[m_stream]->time_base);
            m_skipFrames = static_cast<std::size_t>(std::max<long long>(0, std::llround(lead * m_rate)));
        }
        const int capacity = swr_get_out_samples(m_resampler, frame->nb_samples);
        if (capacity <= 0)
            return;
        std::vector<float> converted(static_cast<std::size_t>(capacity) * channels);
        auto* target = reinterpret_cast<std::uint8_t*>(converted.data());
        const int made = swr_convert(
            m_resampler, &target, capacity, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made <= 0)
            return;
        converted.resize(static_cast<std::size_t>(made) * channels);
        std::size_t skip = 0;
        if (m_skipFrames) {
            skip = std::min(*m_skipFrames, static_cast<std::size_t>(made));
            *m_skipFrames -= skip;
            if (*m_skipFrames == 0) {
                m_skipFrames.reset();
                m_skipUntil.reset();
            }
        }
        m_pending.assign(converted.begin() + static_cast<std::ptrdiff_t>(skip * channels), converted.end());
    }

    void flushResampler()
    {
        const auto channels = static_cast<std::size_t>(m_channels);
        std::vector<float> tail(4096 * channels);
        auto* target = reinterpret_cast<std::uint8_t*>(tail.data());
        const int made = swr_convert(m_resampler, &target, 4096, nullptr, 0);
        if (made > 0)
            m_pending.assign(
                tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(made) * channels));
    }

    int m_rate;
    int m_channels;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    std::int64_t m_streamStart = 0; // the time of the first sample read, in the stream's time base
    double m_duration = 0;
    std::atomic<bool> m_interrupted{false};
    std::vector<float> m_pending;
    std::size_t m_pendingOffset = 0;
    bool m_ended = false;
    bool m_drained = false;
    std::optional<double> m_skipUntil;
    std::optional<std::size_t> m_skipFrames;
    std::shared_ptr<const std::string> m_data;
    std::size_t m_position = 0;
    AVIOContext* m_io = nullptr;
};

} // namespace

} // namespace quillfen

// Opens `location`, or `data` where it is given, for decoding at `sampleRate` and `channels` (checked by
// the caller); nullptr with the reason in `error` when it cannot be opened.
extern "C" __attribute__((visibility("default"))) quillfen::AudioFileDecoder* quillfenOpenAudioDecoder(
    const std::string* location, const std::shared_ptr<const std::string>* data, int sampleRate, int channels,
    std::string* error)
{
    auto decoder = std::make_unique<quillfen::FFmpegDecoder>(sampleRate, channels);
    const std::optional<std::string> failure = data != nullptr ? decoder->openData(*data) : decoder->open(*location);
    if (failure) {
        *error = *failure;
        return nullptr;
    }
    return decoder.release();
}
