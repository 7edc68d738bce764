/*
 * Encodes floating-point audio to MP3 through a LAME library loaded at run time. `make` opens the
 * library, looks up its functions, applies the settings and hands the library handle and encoder
 * state to the object, which releases both when destroyed. Blocks then go through `encode`,
 * `finish` drains what the encoder still holds, and `tagFrame` comes last, since the tag describes
 * the finished stream.
 */
#include "platform/Audio/LAMEEncoder.h"

#include <dlfcn.h>

#include <cstdlib>

namespace quillfen {

namespace {

using CloseFunction = int (*)(void*);
using EncodeInterleavedFunction = int (*)(void*, const float*, int, unsigned char*, int);
using EncodeFunction = int (*)(void*, const float*, const float*, int, unsigned char*, int);
using FlushFunction = int (*)(void*, unsigned char*, int);
using TagFunction = std::size_t (*)(void*, unsigned char*, std::size_t);
using InitFunction = void* (*)();
using SetterFunction = int (*)(void*, int);
using InitParamsFunction = int (*)(void*);

constexpr std::size_t tagCapacity = 7200;

// For a library that cannot be opened or lacks a function; `refused` is for one that loaded but
// reported an error. Callers can tell the two apart by the failure kind.
LAMEEncoderError unavailable(const std::string& detail)
{
    return {LAMEEncoderFailure::libraryUnavailable, "The MP3 encoder (LAME) could not be loaded: " + detail};
}

LAMEEncoderError refused(const std::string& detail)
{
    return {LAMEEncoderFailure::encoderFailed, "The MP3 encoder failed: " + detail};
}

} // namespace

// The functions needed after `make` returns. `make` gives up if one is missing, so the methods and
// the destructor call them without a null check.
struct LAMEEncoder::Functions {
    CloseFunction close = nullptr;
    EncodeInterleavedFunction encodeStereo = nullptr;
    EncodeFunction encodeMono = nullptr;
    FlushFunction finish = nullptr;
    TagFunction getTag = nullptr;
};

std::string LAMEEncoder::defaultLibraryName()
{
    // A variable that is set but empty counts as not set.
    if (const char* named = std::getenv("QUILLFEN_LAME_LIBRARY"); named != nullptr && *named != '\0')
        return named;
    return "libmp3lame.so.0";
}

// Takes over the library handle and the encoder state; the caller must not release them
// afterwards.
LAMEEncoder::LAMEEncoder(void* library, void* state, std::unique_ptr<Functions> functions)
    : m_library(library)
    , m_state(state)
    , m_functions(std::move(functions))
{
}

LAMEEncoder::~LAMEEncoder()
{
    // The state goes first: the function that frees it lives in the library, which may be unmapped
    // by the next call.
    m_functions->close(m_state);
    dlclose(m_library);
}

Result<std::unique_ptr<LAMEEncoder>, LAMEEncoderError> LAMEEncoder::make(
    int channels, int kilobitsPerSecond, const std::string& library)
{
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        // dlerror may return null, from which no string may be built, so the library's name stands
        // in.
        return Failure(unavailable(why != nullptr ? why : library));
    }
    auto functions = std::make_unique<Functions>();
    functions->close = reinterpret_cast<CloseFunction>(dlsym(handle, "lame_close"));
    functions->encodeStereo
        = reinterpret_cast<EncodeInterleavedFunction>(dlsym(handle, "lame_encode_buffer_interleaved_ieee_float"));
    functions->encodeMono = reinterpret_cast<EncodeFunction>(dlsym(handle, "lame_encode_buffer_ieee_float"));
    functions->finish = reinterpret_cast<FlushFunction>(dlsym(handle, "lame_encode_flush"));
    functions->getTag = reinterpret_cast<TagFunction>(dlsym(handle, "lame_get_lametag_frame"));
    auto init = reinterpret_cast<InitFunction>(dlsym(handle, "lame_init"));
    if (init == nullptr || functions->close == nullptr || functions->encodeStereo == nullptr
        || functions->encodeMono == nullptr || functions->finish == nullptr || functions->getTag == nullptr) {
        // No encoder state exists yet, so the library is all there is to release.
        dlclose(handle);
        return Failure(unavailable("a function of the library is missing."));
    }
    void* state = init();
    if (state == nullptr) {
        dlclose(handle);
        return Failure(refused("it could not be started."));
    }
    // Applied in this order through setters looked up by name. The rate is fixed, so samples given
    // to `encode` must already be at 44100 Hz.
    const std::pair<const char*, int> settings[] = {
        {"lame_set_in_samplerate", 44100},
        {"lame_set_out_samplerate", 44100},
        {"lame_set_num_channels", channels},
        {"lame_set_mode", channels == 1 ? 3 : 1}, // mono, joint stereo
        {"lame_set_VBR", 0}, // constant bit rate
        {"lame_set_brate", kilobitsPerSecond},
        {"lame_set_quality", 2},
    };
    // Cleanup for every failure once the state exists, in the same order as the destructor. It
    // must not be used after `functions` has been moved into the encoder.
    auto abandon = [&](LAMEEncoderError error) {
        functions->close(state);
        dlclose(handle);
        return Failure(std::move(error));
    };
    for (const auto& [name, value] : settings) {
        auto setter = reinterpret_cast<SetterFunction>(dlsym(handle, name));
        if (setter == nullptr)
            return abandon(unavailable(std::string("the function ") + name + " is missing."));
        // The message names the setter and the value, as in "lame_set_num_channels refused 3."
        if (setter(state, value) != 0)
            return abandon(refused(std::string(name) + " refused " + std::to_string(value) + "."));
    }
    // Must follow all the setters and precede the first block: it checks the settings together and
    // prepares the encoder from them.
    auto initParams = reinterpret_cast<InitParamsFunction>(dlsym(handle, "lame_init_params"));
    if (initParams == nullptr)
        return abandon(unavailable("the function lame_init_params is missing."));
    if (initParams(state) != 0)
        return abandon(refused("the settings were not accepted."));
    return std::unique_ptr<LAMEEncoder>(new LAMEEncoder(handle, state, std::move(functions)));
}

// `count` is the number of samples over all channels, and `channels` should match what `make` was
// given. A count other than 1 takes the interleaved stereo path, which reads two samples per
// frame.
Result<std::vector<std::uint8_t>, LAMEEncoderError> LAMEEncoder::encode(
    const float* samples, std::size_t count, int channels)
{
    // An incomplete last frame is dropped: 5 stereo samples make 2 frames. A channel count of 0 or
    // less gives no frames instead of a division by zero.
    const std::size_t frames = channels > 0 ? count / static_cast<std::size_t>(channels) : 0;
    // LAME's worst case for a block, 1.25 bytes per frame plus 7200: 2304 stereo samples are 1152
    // frames and get 1440 + 7200 = 8640 bytes.
    std::vector<std::uint8_t> out(frames * 5 / 4 + 7200, 0);
    // The mono function still takes a left and a right pointer, so the same samples serve as both.
    const int made = channels == 1 ? m_functions->encodeMono(
                         m_state, samples, samples, static_cast<int>(frames), out.data(), static_cast<int>(out.size()))
                                   : m_functions->encodeStereo(m_state, samples, static_cast<int>(frames), out.data(),
                                       static_cast<int>(out.size()));
    if (made < 0)
        return Failure(refused("a block could not be encoded (" + std::to_string(made) + ")."));
    // May leave nothing: LAME holds samples back until it can complete an MP3 frame, so an empty
    // result is a success.
    out.resize(static_cast<std::size_t>(made));
    return out;
}

// Call once after the last block; the bytes returned belong at the end of the stream.
Result<std::vector<std::uint8_t>, LAMEEncoderError> LAMEEncoder::finish()
{
    std::vector<std::uint8_t> out(7200, 0);
    const int made = m_functions->finish(m_state, out.data(), static_cast<int>(out.size()));
    if (made < 0)
        return Failure(refused("the stream could not be finished (" + std::to_string(made) + ")."));
    out.resize(static_cast<std::size_t>(made));
    return out;
}

std::vector<std::uint8_t> LAMEEncoder::tagFrame()
{
    std::vector<std::uint8_t> out(tagCapacity, 0);
    const std::size_t size = m_functions->getTag(m_state, out.data(), out.size());
    // LAME returns the size it needs when the buffer is too small and copies nothing, so a larger
    // value means there is no tag to hand out. A size of 0 gives an empty result as well.
    if (size > tagCapacity)
        return {};
    out.resize(size);
    return out;
}

} // namespace quillfen
