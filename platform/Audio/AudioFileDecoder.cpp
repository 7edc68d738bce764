/*
 * Opens audio decoders through a function looked up by name in a module at run time. Both public
 * entry points pass through one helper, which checks the format, finds the symbol and turns the
 * module's raw pointer and error text into a Result.
 */
#include "platform/Audio/AudioFileDecoder.h"

#include "platform/Modules/BackendModule.h"

namespace quillfen {

namespace {

// The decoder lives in the module quillfen-ffmpeg (FFmpeg and its codec libraries), opened with the
// first file or stream.
Result<std::unique_ptr<AudioFileDecoder>, std::string> openDecoder(
    const std::string* location, const std::shared_ptr<const std::string>* data, int sampleRate, int channels)
{
    // The bounds are inclusive, and a format outside them fails before the module is looked up.
    if (sampleRate < 8000 || sampleRate > 384000 || channels < 1 || channels > 8)
        return Failure(std::string("The requested output format is not supported."));
    using OpenFunction
        = AudioFileDecoder* (*)(const std::string*, const std::shared_ptr<const std::string>*, int, int, std::string*);
    auto symbol = backendModuleSymbol("quillfen-ffmpeg", "quillfenOpenAudioDecoder");
    if (!symbol.ok())
        return Failure("Audio cannot be decoded on this system: " + symbol.error());
    std::string error;
    // One of `location` and `data` is null, which tells the module its source. The cast must match
    // the module's function exactly, since nothing checks it.
    AudioFileDecoder* decoder
        = reinterpret_cast<OpenFunction>(symbol.value())(location, data, sampleRate, channels, &error);
    if (decoder == nullptr)
        return Failure(error);
    return std::unique_ptr<AudioFileDecoder>(decoder);
}

} // namespace

Result<std::unique_ptr<AudioFileDecoder>, std::string> AudioFileDecoder::open(
    const std::string& location, int sampleRate, int channels)
{
    return openDecoder(&location, nullptr, sampleRate, channels);
}

Result<std::unique_ptr<AudioFileDecoder>, std::string> AudioFileDecoder::openData(
    std::shared_ptr<const std::string> data, int sampleRate, int channels)
{
    return openDecoder(nullptr, &data, sampleRate, channels);
}

} // namespace quillfen
