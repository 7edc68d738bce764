// Exported movies (H.264 or HEVC video and AAC audio in MPEG-4) and audio alone (M4A) written with
// FFmpeg's encoders, and stream copies cut to a length, for the video module. Each file is written
// beside its destination and takes its place only when it is finished.

#include "platform/Video/module/FFmpegMovieExport.h"

#include "platform/Audio/FileDecoder/module/FFmpegErrorText.h"
#include "platform/Video/PartialFile.h"
#include "platform/Video/module/FFmpegVideoShared.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

namespace quillfen {

namespace {

// Removes a file, ignoring failure (it may not exist).
void removeFile(const std::string& path)
{
    std::remove(path.c_str());
}

// Writes the display matrix that turns the stored frames `rotation` degrees clockwise when shown.
bool setRotation(AVStream* stream, int rotation)
{
    // An unturned movie gets no matrix at all, and that counts as success, so false means that
    // memory ran out.
    if (rotation == 0)
        return true;
    // The stream owns this side data and frees it with itself. It has to be attached before the
    // header is written, since that is when the muxer reads it.
    auto* matrix
        = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    if (matrix == nullptr)
        return false;
    av_display_rotation_set(matrix, rotation); // takes the clockwise angle, as rotationOf gives it
    return true;
}

// The caller owns the dictionary and frees it after the open call, which takes out the entries it
// used and leaves the rest. The whitelist keeps FFmpeg from opening anything but plain files under
// the name it is given.
AVDictionary* fileOptions()
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    return options;
}

// Opens a new file beside `destination` for `output` to write; the file's path goes to `partial`.
std::optional<std::string> openOutputFile(AVFormatContext* output, const std::string& destination, std::string& partial)
{
    // Every failure in here after the new file exists removes that file again, so a caller that
    // gets an error has nothing to clean up. A caller that gets success owns the file at `partial`
    // and has to finish or remove it.
    std::string error;
    const auto made = makePartialFileBeside(destination, error);
    if (!made)
        return "The file could not be written: " + error;
    partial = *made;
    // With the explicit protocol, a path that has a colon in it is still taken as a path and not
    // as a protocol name.
    const std::string location = "file:" + partial;
    // The muxer reopens its file by this name to move the index to the front.
    av_freep(&output->url);
    // The format context frees its name with FFmpeg's allocator, so the new one has to come from
    // av_strdup. The old name, set when the context was allocated, is that of the destination,
    // which must not be touched yet.
    output->url = av_strdup(location.c_str());
    if (output->url == nullptr) {
        removeFile(partial);
        return std::string("The file could not be written: out of memory.");
    }
    AVDictionary* options = fileOptions();
    const int code = avio_open2(&output->pb, location.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (code < 0) {
        removeFile(partial);
        return "The file could not be written: " + ffmpegErrorText(code);
    }
    return std::nullopt;
}

// Closes the finished file that `output` wrote at `partial` and puts it in the place of `destination`.
std::optional<std::string> finishOutputFile(
    AVFormatContext* output, const std::string& partial, const std::string& destination)
{
    // The trailer comes first, while the file is still open: it writes out the packets held back
    // for interleaving and then the index, without which the movie cannot be played.
    int code = av_write_trailer(output);
    // The result of closing counts too, because buffered data may reach the disk only now and fail
    // there. Closing also sets `pb` to null, so the cleanup that follows elsewhere does not close
    // it twice.
    if (code >= 0)
        code = avio_closep(&output->pb);
    if (code < 0)
        return "The file could not be finished: " + ffmpegErrorText(code);
    // This is the first moment at which the destination changes. On any earlier failure, the file
    // that was there stays as it was, and the partial file is left for the caller to remove.
    if (auto failure = putPartialFileInPlace(partial, destination))
        return "The file could not be put in place: " + *failure;
    return std::nullopt;
}

// All streams must be complete before this call. The muxer may replace their time bases here,
// which is why packets are rescaled to the stream's time base when they are written, even where
// both were set equal before.
std::optional<std::string> writeHeader(AVFormatContext* output, bool optimizeForNetwork)
{
    AVDictionary* options = nullptr;
    if (optimizeForNetwork)
        av_dict_set(&options, "movflags", "+faststart", 0);
    // FFmpeg may swap the dictionary for one with the entries it did not use, so it is freed on
    // both outcomes.
    const int code = avformat_write_header(output, &options);
    av_dict_free(&options);
    if (code < 0)
        return "The file could not be written: " + ffmpegErrorText(code);
    return std::nullopt;
}

// Freeing a format context does not close its file, so the file is closed first. `pb` is null when
// none was opened or when finishing has already closed it.
struct OutputFree {
    void operator()(AVFormatContext* output) const
    {
        if (output->pb != nullptr)
            avio_closep(&output->pb);
        avformat_free_context(output);
    }
};
using OutputPointer = std::unique_ptr<AVFormatContext, OutputFree>;

// swr_free wants the address of the pointer so that it can null it; here it nulls just the
// parameter.
struct ResamplerFree {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

const char* cancelledText = "The export was cancelled.";

// The planes of a YUV 4:2:0 frame.
VideoYuvPlanes planesOf(AVFrame& frame)
{
    // The order follows the members of VideoYuvPlanes: the size, then the Y, Cb and Cr pointers,
    // then their strides. FFmpeg's strides may be larger than the row's width, so rows have to be
    // stepped by stride. The result points into the frame's buffers and does not keep them alive.
    return {frame.width, frame.height, frame.data[0], frame.data[1], frame.data[2], frame.linesize[0],
        frame.linesize[1], frame.linesize[2]};
}

// A frame converted to the movie's YUV 4:2:0 by its own scaler, for the writer that made it.
class ConvertedFrame final : public PreparedExportFrame {
public:
    // The address of the writer that made the frame. It is compared and not followed, and it keeps
    // a frame of one movie's size out of another movie.
    const void* owner = nullptr;
    // A picture at the movie's size. Its buffers may be shared with the encoder after it was
    // added, so writability is checked before each new picture goes in.
    FramePointer frame;
    // Needed just for images whose size differs from the movie's; kept with the frame so that
    // later images of the same size reuse it.
    std::unique_ptr<SwsContext, ScalerFree> scaler;
    SwsContext* scalerColours = nullptr;
};

// Calls that encode or write hold `m_busy`, so pictures and sound may come from different threads.
// prepareFrame and framePlanes take no lock: they work on the caller's frame and read the movie's
// size, which create() has fixed, so frames can be converted while another is being encoded. Two
// threads must not prepare the same frame at once.
class FFmpegExportWriter final : public MovieExportWriter {
public:
    ~FFmpegExportWriter() override
    {
        // A writer dropped before finish() succeeded takes its partial file with it; after a
        // successful finish(), discard() does nothing.
        std::lock_guard lock(m_busy);
        discard();
    }

    // Settings are checked and both encoders opened before any file is made, so an unsupported
    // setting leaves nothing on disk. The header comes last because it needs the parameters of
    // every stream. No lock is taken, as nobody else has the writer yet; after a failure it is to
    // be destroyed, not used.
    std::optional<std::string> create(const std::string& path, const MovieExportSettings& settings)
    {
        if (!settings.video && !settings.audio)
            return std::string("The export holds neither video nor audio.");
        if (path.empty())
            return std::string("The file could not be written: no file was named.");
        if (settings.video) {
            const ExportVideoSettings& video = *settings.video;
            // Both sides must be even because each chroma sample covers two by two pixels, and the
            // row conversion walks rows and columns in pairs.
            if (video.width < 2 || video.height < 2 || video.width % 2 != 0 || video.height % 2 != 0
                || video.width > maximumVideoSide || video.height > maximumVideoSide)
                return std::string("The movie's size must be even and at most 16384 on each side.");
            if (video.frameRateNumerator < 1 || video.frameRateDenominator < 1)
                return std::string("The movie's frame rate must be positive.");
            // The remainder alone would let −90 and 360 through, so the range is tested as well.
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
        // "ipod" is the name of FFmpeg's M4A muxer. The destination's name given here is replaced
        // by the partial file's in openOutputFile.
        int code = avformat_alloc_output_context2(&output, nullptr, settings.video ? "mp4" : "ipod", location.c_str());
        if (code < 0 || output == nullptr)
            return "The file could not be written: " + ffmpegErrorText(code);
        m_output.reset(output);
        // One packet serves both encoders, since each use of it happens under the lock and ends
        // before the next.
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
        if (auto failure = openOutputFile(m_output.get(), path, m_partial))
            return failure;
        // Set only once the partial file exists, since discard() goes by it to decide whether
        // there is a file to remove. From here on a failure has to go through discard().
        m_created = true;
        if (auto failure = writeHeader(m_output.get(), settings.optimizeForNetwork)) {
            discard();
            return failure;
        }
        return std::nullopt;
    }

    std::optional<std::string> addFrame(const VideoImage& image, double seconds) override
    {
        {
            // The lock ends with this block because addPreparedFrame locks the same mutex again,
            // and std::mutex cannot be locked twice by one thread. The check here saves a
            // conversion in vain; the one that counts is repeated there. `m_ownFrame` is filled
            // outside the lock, so calls of addFrame must not overlap.
            std::lock_guard lock(m_busy);
            if (auto refusal = refusalToWork())
                return refusal;
        }
        if (auto failure = prepareFrame(image, m_ownFrame))
            return failure;
        return addPreparedFrame(*m_ownFrame, seconds);
    }

    std::optional<std::string> prepareFrame(
        const VideoImage& image, std::unique_ptr<PreparedExportFrame>& prepared) override
    {
        if (!m_video)
            return std::string("The file holds no video.");
        // The pixel count is compared with the size because both conversions below read width ×
        // height pixels without further checks.
        if (image.isEmpty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
            return std::string("The frame is empty.");
        auto made = convertedFrame(prepared);
        if (!made)
            return made.error();
        ConvertedFrame* picture = made.value();
        if (image.width == m_video->width && image.height == m_video->height) {
            // The encoder may still hold the last picture written from this frame: then it gets new memory.
            if (av_frame_make_writable(picture->frame.get()) < 0)
                return std::string("The frame cannot be converted.");
            // At equal size the fixed-point conversion does the whole job with no scaler. White,
            // for example, gives (56284 × 255 + 1081344) >> 16 = 235, the top of the limited luma
            // range, and black gives 16.
            videoYuvFromPixels(image.pixels.data(), planesOf(*picture->frame));
            return std::nullopt;
        }
        // The old context is released into the call, which either hands it back when sizes and
        // formats match or frees it and makes another. If the pointer kept it, it would be freed
        // twice. BGRA names the byte order in memory, which is how 0xAARRGGBB lies on a
        // little-endian machine.
        picture->scaler.reset(
            sws_getCachedContext(picture->scaler.release(), image.width, image.height, AV_PIX_FMT_BGRA, m_video->width,
                m_video->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        // The encoder may still hold the last picture written from this frame: then it gets new memory.
        if (!picture->scaler || av_frame_make_writable(picture->frame.get()) < 0)
            return std::string("The frame cannot be converted.");
        if (picture->scaler.get() != picture->scalerColours) {
            // The movie is BT.709 in limited range, as its stream says.
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // The 1 marks the image as full range and the 0 the movie as limited. Brightness stays
            // unchanged at 0, and contrast and saturation are 1.0 in 16.16 fixed point.
            sws_setColorspaceDetails(picture->scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
            picture->scalerColours = picture->scaler.get();
        }
        const uint8_t* planes[4] = {reinterpret_cast<const uint8_t*>(image.pixels.data()), nullptr, nullptr, nullptr};
        const int strides[4] = {image.width * 4, 0, 0, 0};
        // The whole image goes in as one slice starting at row 0, so no rows are left inside the
        // scaler for a later call.
        sws_scale(
            picture->scaler.get(), planes, strides, 0, image.height, picture->frame->data, picture->frame->linesize);
        return std::nullopt;
    }

    bool takesPlanes() const override { return m_video != nullptr; }

    Result<VideoYuvPlanes, std::string> framePlanes(std::unique_ptr<PreparedExportFrame>& prepared) override
    {
        // The planes returned belong to the frame in `prepared`. The caller fills them in place
        // and then passes that frame to addPreparedFrame; the pointers must be asked for anew for
        // each picture, as the frame may have moved to other memory.
        if (!m_video)
            return Failure(std::string("The file holds no video."));
        auto made = convertedFrame(prepared);
        if (!made)
            return Failure(made.error());
        // The encoder may still hold the last picture written from this frame: then the frame gets new
        // memory, without a copy of the old picture (every sample of it is written anew).
        AVFrame* frame = made.value()->frame.get();
        if (!av_frame_is_writable(frame)) {
            // Dropping the reference also resets the format and size, which is why they are set
            // again before new buffers are asked for. The encoder's own reference keeps the old
            // picture alive.
            av_frame_unref(frame);
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = m_video->width;
            frame->height = m_video->height;
            if (av_frame_get_buffer(frame, 0) < 0)
                return Failure(std::string("The frame cannot be converted."));
        }
        return planesOf(*frame);
    }

    std::optional<std::string> addPreparedFrame(const PreparedExportFrame& prepared, double seconds) override
    {
        std::lock_guard lock(m_busy);
        if (auto refusal = refusalToWork())
            return refusal;
        if (!m_video)
            return std::string("The file holds no video.");
        // The cast turns away frames of another kind, and the owner test those of another writer,
        // whose size may differ from this encoder's.
        const auto* picture = dynamic_cast<const ConvertedFrame*>(&prepared);
        if (picture == nullptr || picture->owner != this)
            return std::string("The frame was prepared by another writer.");
        if (!std::isfinite(seconds) || seconds < 0)
            return std::string("The frame's time is not valid.");
        const AVRational rate = m_video->framerate;
        // The time becomes the nearest whole frame number: at 30000/1001 frames a second, 1.0 s is
        // 29.97 and so frame 30.
        const auto index = static_cast<int64_t>(std::llround(seconds * rate.num / rate.den));
        // Two times that round to the same frame are refused, not merged: at 30 frames a second,
        // 0.100 s and 0.110 s both give frame 3. Gaps are allowed, and the first frame may be 0
        // because the last one starts at −1.
        if (index <= m_lastFrame)
            return std::string("The frames' times must increase.");
        // The encoder takes a reference to the prepared picture's memory, not a copy.
        av_frame_unref(m_videoFrame.get());
        if (av_frame_ref(m_videoFrame.get(), picture->frame.get()) < 0)
            return std::string("The file could not be written: out of memory.");
        // The encoder's time base is one frame, so the frame number is the timestamp as it stands.
        // It is set on the writer's own frame, leaving the prepared one unchanged.
        m_videoFrame->pts = index;
        m_lastFrame = index;
        auto failure = encode(m_video.get(), m_videoStream, m_videoFrame.get());
        // The writer lets go of the picture at once. Otherwise its reference would keep the
        // prepared frame unwritable, and the next picture would need new memory even after the
        // encoder was done with this one.
        av_frame_unref(m_videoFrame.get());
        return endOfWork(std::move(failure));
    }

    std::optional<std::string> addAudio(const float* interleaved, std::size_t frames) override
    {
        std::lock_guard lock(m_busy);
        if (auto refusal = refusalToWork())
            return refusal;
        if (!m_audio)
            return std::string("The file holds no audio.");
        // An empty block must stop here, since resample() takes null input with no frames as the
        // order to flush the resampler, which belongs to the end of the file.
        if (frames == 0)
            return std::nullopt;
        // The limit is 134217727 frames, so the cast to int below cannot overflow.
        if (interleaved == nullptr || frames > static_cast<std::size_t>(std::numeric_limits<int>::max() / 16))
            return std::string("The audio block is not valid.");
        return endOfWork(resample(interleaved, static_cast<int>(frames)));
    }

    std::optional<std::string> finish() override
    {
        // What is still held back comes out in the order it flows: the video encoder, then the
        // resampler's tail, the queue with its last short frame, the audio encoder, and at last
        // the trailer. Flushing a later stage first would lose what the earlier one still held.
        std::lock_guard lock(m_busy);
        // A repeated call after success succeeds again and does no work.
        if (m_finished)
            return std::nullopt;
        if (auto refusal = refusalToWork())
            return refusal;
        std::optional<std::string> failure;
        // No frame means the end of input: the encoder gives out the packets it held for
        // reordering and takes no more frames after that.
        if (m_video)
            failure = encode(m_video.get(), m_videoStream, nullptr);
        if (!failure && m_audio) {
            failure = resample(nullptr, 0);
            // The resampler's flush encodes whole frames only. This sends the remainder as one
            // short frame, which has to be the last one the encoder gets.
            if (!failure)
                failure = drainAudio(true);
            if (!failure)
                failure = encode(m_audio.get(), m_audioStream, nullptr);
        }
        // A cancel that came while the encoders were being drained is noticed here, before the
        // destination is touched.
        if (!failure && !m_cancelled) {
            failure = finishOutputFile(m_output.get(), m_partial, m_path);
        }
        if (failure || m_cancelled) {
            discard();
            return m_cancelled ? std::string(cancelledText) : failure;
        }
        // From now on discard() leaves everything alone, so neither the destructor nor a late
        // cancel() removes anything.
        m_finished = true;
        return std::nullopt;
    }

    void cancel() override
    {
        // The flag is set before the lock is tried, so a call that holds the lock can see it when
        // it ends, and any later call sees it when it starts. Trying the lock, not waiting for it,
        // lets cancel() return at once while a long encode runs.
        m_cancelled = true;
        // A call at work notices the request at its end and removes the file then.
        std::unique_lock lock(m_busy, std::try_to_lock);
        if (lock.owns_lock())
            discard();
    }

private:
    // The frame `prepared` holds, made at the movie's size on first use.
    Result<ConvertedFrame*, std::string> convertedFrame(std::unique_ptr<PreparedExportFrame>& prepared)
    {
        // The cast gives null both for an empty pointer and for a frame of another kind; either
        // way a new frame takes its place in `prepared`. A frame made here earlier is used again
        // with its buffers and scaler.
        auto* picture = dynamic_cast<ConvertedFrame*>(prepared.get());
        if (picture == nullptr) {
            auto made = std::make_unique<ConvertedFrame>();
            made->frame.reset(av_frame_alloc());
            if (!made->frame)
                return Failure(std::string("The frame cannot be converted."));
            made->frame->format = AV_PIX_FMT_YUV420P;
            made->frame->width = m_video->width;
            made->frame->height = m_video->height;
            if (av_frame_get_buffer(made->frame.get(), 0) < 0)
                return Failure(std::string("The frame cannot be converted."));
            made->owner = this;
            // The plain pointer stays valid after the move below, since ownership changes hands
            // but the object stays where it is.
            picture = made.get();
            prepared = std::move(made);
        }
        if (picture->owner != this)
            return Failure(std::string("The frame was prepared by another writer."));
        return picture;
    }

    std::optional<std::string> openVideo(const ExportVideoSettings& settings)
    {
        const bool hevc = settings.encoding.codec == VideoCodec::hevc;
        // The encoders are asked for by name first because the preset and crf options set below
        // are theirs. Any other encoder for the codec is the fallback; the results of setting
        // those options are not checked, so an encoder without them runs with its own defaults.
        const AVCodec* encoder = avcodec_find_encoder_by_name(hevc ? "libx265" : "libx264");
        if (encoder == nullptr)
            encoder = avcodec_find_encoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
        if (encoder == nullptr)
            return std::string(hevc ? "No HEVC encoder is available on this system."
                                    : "No H.264 encoder is available on this system.");
        // The stream belongs to the format context, so `m_videoStream` is a plain pointer and is
        // not freed by the writer.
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
        // One tick is one frame, 1001/30000 s at 30000/1001 frames a second, which lets frame
        // numbers serve as timestamps.
        codec->time_base = av_inv_q(codec->framerate);
        // A key frame at least about every two seconds, to keep seeking quick: 60000 / 1001 gives
        // 59. At one frame in three seconds the division gives 0, which the lower bound lifts to
        // 1.
        codec->gop_size
            = std::max(1, static_cast<int>(2 * settings.frameRateNumerator / settings.frameRateDenominator));
        // These tags tell players how to turn the samples back into colours. They have to agree
        // with what videoYuvFromPixels and the scaler's settings produce, or the movie's colours
        // shift.
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_range = AVCOL_RANGE_MPEG;
        // Zero lets the encoder choose its number of threads.
        codec->thread_count = 0;
        // MPEG-4 keeps the codec's parameter sets in the file's header and not in the packets. The
        // flag has to be set before the encoder is opened.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(codec->priv_data, "preset", settings.encoding.speed.c_str(), 0);
        // For this scale 0 is the best quality and 51 the worst; values outside are moved to the
        // nearest end.
        av_opt_set(codec->priv_data, "crf", std::to_string(std::clamp(settings.encoding.quality, 0, 51)).c_str(), 0);
        if (hevc)
            av_opt_set(codec->priv_data, "x265-params", "log-level=error", 0);
        int code = avcodec_open2(codec, encoder, nullptr);
        if (code < 0)
            return "The movie's encoder could not be started: " + ffmpegErrorText(code);
        // Copied after opening, because the parameter sets that go into the header exist only
        // then.
        if ((code = avcodec_parameters_from_context(m_videoStream->codecpar, codec)) < 0)
            return "The file could not be written: " + ffmpegErrorText(code);
        if (hevc)
            m_videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1'); // plays in more players than hev1
        // This is a wish: the muxer may choose a finer time base when the header is written.
        m_videoStream->time_base = codec->time_base;
        m_videoStream->avg_frame_rate = codec->framerate;
        if (!setRotation(m_videoStream, settings.rotation))
            return std::string("The file could not be written: out of memory.");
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
        // The list ends with a zero. When the encoder gives no list, the loop does not run and the
        // rate stays at 48 kHz, which the resampler then converts to.
        for (const int* supported = encoder->supported_samplerates; supported != nullptr && *supported != 0;
             ++supported) {
            if (*supported == settings.sampleRate)
                rate = settings.sampleRate;
        }
        codec->sample_rate = rate;
        // Planar 32-bit float, one plane for each channel. The queue, the resampler's output and
        // the frames in drainAudio use the same format and have to change together with it.
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&codec->ch_layout, settings.channels);
        codec->bit_rate = settings.bitrate;
        // One tick is one sample, so the running sample count serves as the timestamp.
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
        // Turns interleaved float at the input's rate into planar float at the encoder's rate; the
        // channel layout is the same on both sides.
        code = swr_alloc_set_opts2(&resampler, &codec->ch_layout, AV_SAMPLE_FMT_FLTP, rate, &inputLayout,
            AV_SAMPLE_FMT_FLT, settings.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        m_resampler.reset(resampler);
        // Ownership was taken just above, so a resampler that fails to start is still freed. When
        // allocation failed, the first test keeps swr_init from being called.
        if (code < 0 || swr_init(resampler) < 0)
            return std::string("The audio's format cannot be converted.");
        // An encoder that takes frames of any length reports 0; blocks of 1024 samples are used
        // then.
        m_frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        // Four frames are just the starting size, as the queue grows when more is written to it.
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, m_frameSize * 4));
        if (!m_fifo)
            return std::string("The file could not be written: out of memory.");
        return std::nullopt;
    }

    // Called with `m_busy` held, since it may discard the file. Cancellation is tested first, so
    // that a cancelled writer says so and does not report a finished file.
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

    // A cancel that arrived during the call replaces the call's own result, even a success. Any
    // other failure is passed on as it is, and the file is not removed here.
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
        // An upper bound that counts the samples still inside the resampler, so one call of
        // swr_convert has room for everything it can give out.
        const int capacity = swr_get_out_samples(m_resampler.get(), frames);
        if (capacity < 0)
            return std::string("The audio cannot be converted.");
        if (capacity > 0) {
            const int channels = m_audio->ch_layout.nb_channels;
            m_planes.resize(static_cast<std::size_t>(channels));
            // All channels share one block, each `capacity` samples long: with 2 channels and a
            // capacity of 1000, they start at 0 and 1000. The block is resized before the pointers
            // are taken, because resizing may move it. Both vectors keep their memory between
            // calls.
            m_planeData.resize(static_cast<std::size_t>(channels) * static_cast<std::size_t>(capacity));
            for (int channel = 0; channel < channels; ++channel)
                m_planes[static_cast<std::size_t>(channel)] = reinterpret_cast<uint8_t*>(
                    m_planeData.data() + static_cast<std::size_t>(channel) * static_cast<std::size_t>(capacity));
            const auto* input = reinterpret_cast<const uint8_t*>(interleaved);
            // Null input makes the resampler give out its tail. Fewer samples than `capacity` may
            // come back, and just that many are queued.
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
        // With frames of 1024 samples and 2500 queued, two frames are encoded and 452 samples wait
        // for the next block; with `all`, they go out as a third, shorter frame.
        while (av_audio_fifo_size(m_fifo.get()) >= m_frameSize || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(m_frameSize, av_audio_fifo_size(m_fifo.get()));
            // Each round gets new buffers, since the encoder may still hold a reference to the
            // last ones.
            av_frame_unref(m_audioFrame.get());
            m_audioFrame->nb_samples = count;
            m_audioFrame->format = AV_SAMPLE_FMT_FLTP;
            m_audioFrame->sample_rate = m_audio->sample_rate;
            if (av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout) < 0
                || av_frame_get_buffer(m_audioFrame.get(), 0) < 0)
                return std::string("The file could not be written: out of memory.");
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_audioFrame->data), count) < count)
                return std::string("The audio cannot be converted.");
            // Timestamps come from the samples encoded so far, not from the caller, so the sound
            // is laid down without gaps from time 0.
            m_audioFrame->pts = m_audioSamples;
            m_audioSamples += count;
            if (auto failure = encode(m_audio.get(), m_audioStream, m_audioFrame.get()))
                return failure;
        }
        return std::nullopt;
    }

    // Both encoders go through here, with `m_busy` held because the packet and the muxer are
    // shared. A null frame starts the final draining.
    std::optional<std::string> encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
    {
        int code = avcodec_send_frame(codec, frame);
        if (code < 0)
            return "The export could not be encoded: " + ffmpegErrorText(code);
        // One frame may yield no packet or several, so packets are taken until the encoder has
        // none left. As this happens after every frame, the encoder has room for the next one.
        while ((code = avcodec_receive_packet(codec, m_packet.get())) >= 0) {
            if (m_packet->duration <= 0 && codec == m_video.get())
                m_packet->duration = 1; // one frame; the last frame is shown that long
            // From the encoder's ticks to those the muxer chose: frame 30 at 1/30 s becomes 15360
            // if the stream counts in 1/15360 s.
            av_packet_rescale_ts(m_packet.get(), codec->time_base, stream->time_base);
            // The write below takes over the packet's data and leaves the packet blank, ready for
            // the next round.
            m_packet->stream_index = stream->index;
            // The muxer holds packets back until the other stream's catch up, so the file is interleaved
            // by time whatever order the caller keeps.
            code = av_interleaved_write_frame(m_output.get(), m_packet.get());
            if (code < 0)
                return "The file could not be written: " + ffmpegErrorText(code);
        }
        // These two are the normal ends of the loop: the encoder wants more input, or it has been
        // drained after the null frame.
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            return "The export could not be encoded: " + ffmpegErrorText(code);
        return std::nullopt;
    }

    // Closes and removes an unfinished file; a file at the destination stays as it was.
    void discard()
    {
        // Several paths can lead here for one writer, so a second call does nothing, and a
        // finished file is left alone.
        if (m_finished || m_discarded)
            return;
        m_discarded = true;
        // The file is closed before it is removed, as some systems refuse to delete an open file.
        if (m_output && m_output->pb != nullptr)
            avio_closep(&m_output->pb);
        if (m_created)
            removeFile(m_partial);
    }

    // Guards the encoders, the muxer, the queue and the state flags below. It is not recursive, so
    // the private methods expect it held and do not lock it.
    std::mutex m_busy;
    // Atomic because cancel() sets it without holding the lock.
    std::atomic<bool> m_cancelled{false};
    std::string m_path;
    std::string m_partial; // where the file is written until it is finished
    OutputPointer m_output;
    PacketPointer m_packet;
    AVStream* m_videoStream = nullptr;
    CodecPointer m_video;
    FramePointer m_videoFrame;
    // The frame addFrame converts into, kept so that its memory and scaler serve the next image.
    std::unique_ptr<PreparedExportFrame> m_ownFrame;
    int64_t m_lastFrame = -1;
    AVStream* m_audioStream = nullptr;
    CodecPointer m_audio;
    FramePointer m_audioFrame;
    std::unique_ptr<SwrContext, ResamplerFree> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoFree> m_fifo;
    // Pointers into `m_planeData`, set anew on each resample().
    std::vector<uint8_t*> m_planes;
    std::vector<float> m_planeData;
    int m_frameSize = 1024;
    // Samples handed to the encoder so far, at the encoder's rate and not the input's.
    int64_t m_audioSamples = 0;
    bool m_created = false;
    // Once this or `m_discarded` is set, refusalToWork() turns all further work away.
    bool m_finished = false;
    bool m_discarded = false;
};

} // namespace

std::optional<std::string> copyStreamsTrimmed(
    const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::string("The copy's length must be positive.");
    if (destination.empty())
        return std::string("The file could not be written: no file was named.");
    // Packets are copied without decoding, so this is quick and loses no quality, and the cut can
    // fall only between packets.
    auto input = openInput(source);
    if (!input.ok())
        return input.error();
    AVFormatContext* in = input.value().get();
    bool hasVideo = false;
    // Streams that isPicture() accepts do not count as video, so a file whose other streams are
    // all sound becomes M4A.
    for (unsigned index = 0; index < in->nb_streams; ++index)
        hasVideo = hasVideo
            || (in->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !isPicture(in->streams[index]));
    const std::string location = "file:" + destination;
    AVFormatContext* output = nullptr;
    int code = avformat_alloc_output_context2(&output, nullptr, hasVideo ? "mp4" : "ipod", location.c_str());
    if (code < 0 || output == nullptr)
        return "The file could not be written: " + ffmpegErrorText(code);
    // From here on, each early return frees the context and closes its file if one is open.
    OutputPointer out(output);
    // Each kept stream: its output stream and where it is cut, in its own time base.
    std::vector<int> mapped(in->nb_streams, -1);
    // Kept in each stream's own ticks, so that packets can be compared with the cut before they
    // are rescaled.
    std::vector<int64_t> ends(in->nb_streams, 0);
    for (unsigned index = 0; index < in->nb_streams; ++index) {
        AVStream* stream = in->streams[index];
        const AVMediaType type = stream->codecpar->codec_type;
        if ((type != AVMEDIA_TYPE_VIDEO || isPicture(stream)) && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* copy = avformat_new_stream(output, nullptr);
        if (copy == nullptr || avcodec_parameters_copy(copy->codecpar, stream->codecpar) < 0)
            return std::string("The file could not be written: out of memory.");
        // The source's tag may not be valid in this container; 0 lets the muxer pick its own,
        // except for HEVC, which gets the same tag as in exported movies.
        copy->codecpar->codec_tag = stream->codecpar->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
        copy->time_base = stream->time_base;
        copy->avg_frame_rate = stream->avg_frame_rate;
        if (type == AVMEDIA_TYPE_VIDEO && !setRotation(copy, rotationOf(stream)))
            return std::string("The file could not be written: out of memory.");
        mapped[index] = copy->index;
        // For example, 2.5 s in a stream that counts in 1/15360 s ends at 38400.
        ends[index] = static_cast<int64_t>(std::llround(seconds / av_q2d(stream->time_base)));
    }
    // Tested before the output file is opened, so a source with nothing to copy leaves no file
    // behind.
    if (std::all_of(mapped.begin(), mapped.end(), [](int stream) { return stream < 0; }))
        return std::string("The file holds no video or audio.");
    std::string partial;
    if (auto failure = openOutputFile(output, destination, partial))
        return failure;
    // For failures after the partial file exists: it closes the file and then removes it. Closing
    // is harmless when finishOutputFile has already done so, since the pointer is null then.
    const auto fail = [&](std::string failure) {
        avio_closep(&out->pb);
        removeFile(partial);
        return std::optional<std::string>(std::move(failure));
    };
    if (auto failure = writeHeader(output, optimizeForNetwork))
        return fail(*failure);
    PacketPointer packet(av_packet_alloc());
    if (!packet)
        return fail("The file could not be written: out of memory.");
    while ((code = av_read_frame(in, packet.get())) >= 0) {
        const int index = packet->stream_index;
        // With the cut at 38400, a packet at 38400 is dropped, while one at 38000 lasting 512 is
        // kept and shortened to 400. Packets without a timestamp are kept as they are.
        const int64_t pts = packet->pts;
        // The index is checked against the table first, because some containers reveal new streams
        // while being read. Reading goes on after a packet past the cut, since packets of other
        // streams, or reordered frames that are shown earlier, may still follow.
        if (index < 0 || index >= static_cast<int>(mapped.size()) || mapped[index] < 0
            || (pts != AV_NOPTS_VALUE && pts >= ends[index])) {
            // The packet's data has to be let go before the next read reuses the packet.
            av_packet_unref(packet.get());
            continue;
        }
        // A packet that outlasts the cut is shown only up to it.
        if (pts != AV_NOPTS_VALUE && packet->duration > 0 && pts + packet->duration > ends[index])
            packet->duration = ends[index] - pts;
        AVStream* target = output->streams[mapped[index]];
        av_packet_rescale_ts(packet.get(), in->streams[index]->time_base, target->time_base);
        packet->stream_index = target->index;
        // The byte position was that of the source file and means nothing in the copy; −1 stands
        // for unknown.
        packet->pos = -1;
        code = av_interleaved_write_frame(output, packet.get());
        if (code < 0)
            return fail("The file could not be written: " + ffmpegErrorText(code));
    }
    // The loop ends on any error, and just the end of the file means that everything was read.
    // Anything else discards the copy, so a damaged source does not pass as a shorter movie.
    if (code != AVERROR_EOF)
        return fail("The file could not be read: " + ffmpegErrorText(code));
    if (auto failure = finishOutputFile(output, partial, destination))
        return fail(*failure);
    return std::nullopt;
}

Result<std::unique_ptr<MovieExportWriter>, std::string> createFFmpegExportWriter(
    const std::string& path, const MovieExportSettings& settings)
{
    // On failure the writer is destroyed on return, and its destructor cleans up what create() had
    // set up, so the caller gets either a writer ready for frames or an error text.
    auto writer = std::make_unique<FFmpegExportWriter>();
    if (auto failure = writer->create(path, settings))
        return Failure(*failure);
    return std::unique_ptr<MovieExportWriter>(std::move(writer));
}

} // namespace quillfen
