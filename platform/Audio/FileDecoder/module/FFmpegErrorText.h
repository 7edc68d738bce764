#pragma once

// For the modules that use FFmpeg: the text of one of its error codes.

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace quillfen {

inline std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace quillfen
