/*
 * Asks the FFmpeg module for a file's stored audio format through a symbol looked up at run time.
 */
#include "platform/Audio/AudioFileFormat.h"

#include "platform/Modules/BackendModule.h"

namespace quillfen {

Result<AudioFileFormat, std::string> readAudioFileFormat(const std::string& location)
{
    using ProbeFunction = bool (*)(const std::string*, int*, int*, std::int64_t*, std::string*);
    auto symbol = backendModuleSymbol("quillfen-ffmpeg", "quillfenReadAudioFileFormat");
    if (!symbol.ok())
        return Failure("Audio cannot be decoded on this system: " + symbol.error());
    AudioFileFormat format;
    std::string error;
    // On false the partly filled format is dropped and the module's text returned; the cast must
    // match the module's function.
    if (!reinterpret_cast<ProbeFunction>(symbol.value())(
            &location, &format.sampleRate, &format.channels, &format.frames, &error))
        return Failure(error);
    return format;
}

} // namespace quillfen
