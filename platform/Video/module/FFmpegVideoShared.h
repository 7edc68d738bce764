#pragma once

// What the video module's source files share: owners of FFmpeg's objects and the opening of local files.

#include "core/Result.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace quillfen {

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

// Opens a local file (the file protocol alone) and reads what its streams hold.
Result<InputPointer, std::string> openInput(const std::string& path);
// Cover art in an audio file is a picture, not a video track.
bool isPicture(const AVStream* stream);
// The display rotation of a video stream, clockwise: 0, 90, 180 or 270.
int rotationOf(const AVStream* stream);

} // namespace quillfen
