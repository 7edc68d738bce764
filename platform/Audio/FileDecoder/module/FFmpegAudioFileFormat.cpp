// Reading an audio file's stored format (rate, channels, length) with FFmpeg, without decoding it.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cmath>
#include <cstdint>
#include <string>

// Opens the container, picks its best audio stream and works out the length in frames from the
// stated duration. It returns true only when rate and channel count are both positive; on false
// the reason is in `error`, and the other outputs may already have been written.
extern "C" __attribute__((visibility("default"))) bool quillfenReadAudioFileFormat(
    const std::string* location, int* sampleRate, int* channels, std::int64_t* frames, std::string* error)
{
    std::string path = *location;
    if (path.rfind("file://", 0) == 0)
        path = path.substr(7);
    else if (path.find("://") != std::string::npos) {
        *error = "Only local audio files can be read.";
        return false;
    }
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // Also binds what the container itself names, so a local playlist cannot lead to the network.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int code = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    // FFmpeg frees the context itself when opening fails, so there is nothing to close on this
    // path.
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        *error = std::string("The audio could not be opened: ") + text;
        return false;
    }
    bool found = false;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = format->streams[index];
            *sampleRate = stream->codecpar->sample_rate;
            *channels = stream->codecpar->ch_layout.nb_channels;
            // The stream's duration counts in its own time base, the container's in microseconds.
            // 88200 ticks of 1/44100 s are 2 s; 2500000 container units are 2.5 s, or 120000
            // frames at 48000 Hz. With neither known the length is 0 and the call still succeeds.
            double seconds = 0;
            if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
                seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
            else if (format->duration > 0)
                seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
            *frames = static_cast<std::int64_t>(std::llround(seconds * *sampleRate));
            found = *sampleRate > 0 && *channels > 0;
        }
    }
    avformat_close_input(&format);
    if (!found)
        *error = "The file holds no audio.";
    return found;
}
