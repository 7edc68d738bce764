/*
 * Exports sound to an MP3 file and holds the lists, lookups and titles for the settings that
 * describe it. A run goes through fixed stages: make the encoder, find a sample source, create the
 * file, then read, encode and write block by block. At the end it writes the encoder's last bytes,
 * puts the tag over the start and syncs the file. Errors of the encoder, the source and the system
 * are turned into one error type on the way out.
 */
#include "Quillfen/ClipEditor/MP3Export.h"

#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/LAMEEncoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace quillfen {

using namespace audioeditorerror;

const std::vector<MP3ExportSettings::Bitrate>& MP3ExportSettings::allBitrates()
{
    static const std::vector<Bitrate> all{Bitrate::kb64, Bitrate::kb128, Bitrate::kb192, Bitrate::kb256};
    return all;
}

const std::vector<MP3ExportSettings::Channels>& MP3ExportSettings::allChannels()
{
    static const std::vector<Channels> all{Channels::mono, Channels::stereo};
    return all;
}

// Goes through the offered values instead of casting, so a number that is not a listed rate, such
// as 100, gives nullopt and never an unnamed enum value.
std::optional<MP3ExportSettings::Bitrate> MP3ExportSettings::bitrateFromRaw(int raw)
{
    for (Bitrate bitrate : allBitrates()) {
        if (static_cast<int>(bitrate) == raw)
            return bitrate;
    }
    return std::nullopt;
}

std::optional<MP3ExportSettings::Channels> MP3ExportSettings::channelsFromRaw(int raw)
{
    for (Channels channels : allChannels()) {
        if (static_cast<int>(channels) == raw)
            return channels;
    }
    return std::nullopt;
}

std::string MP3ExportSettings::title(Bitrate bitrate)
{
    return std::to_string(static_cast<int>(bitrate)) + " kbps";
}

std::string MP3ExportSettings::title(Channels channels)
{
    return channels == Channels::mono ? "Mono" : "Stereo";
}

MP3ExportRequest::MP3ExportRequest(
    std::string source, double duration, std::string destination, MP3ExportSettings settings)
    : m_source(std::move(source))
    , m_duration(duration)
    , m_destination(std::move(destination))
    , m_settings(settings)
    , m_library(LAMEEncoder::defaultLibraryName())
{
}

MP3ExportRequest::MP3ExportRequest(
    SampleSource samples, double duration, std::string destination, MP3ExportSettings settings)
    : m_samples(std::move(samples))
    , m_duration(duration)
    , m_destination(std::move(destination))
    , m_settings(settings)
    , m_library(LAMEEncoder::defaultLibraryName())
{
}

namespace {

AudioEditorError fromEncoder(const LAMEEncoderError& error)
{
    AudioEditorError mapped = AudioEditorError::withCode(
        error.failure == LAMEEncoderFailure::libraryUnavailable ? executableLoad : fileWriteUnknown);
    return mapped;
}

} // namespace

Result<void, AudioEditorError> MP3ExportRequest::run(
    const Progress& progress, const std::function<bool()>& isCancelled, const MonotonicNow& now) const
{
    const MonotonicNow clock = now ? now : [] { return std::chrono::steady_clock::now(); };
    // Asked before any work, so a request cancelled early leaves the destination untouched.
    if ((isCancelled && isCancelled()))
        return Failure(AudioEditorError::cancelled());
    const int channels = static_cast<int>(m_settings.channels);
    auto encoder = LAMEEncoder::make(channels, static_cast<int>(m_settings.bitrate), m_library);
    if (!encoder.ok())
        return Failure(fromEncoder(encoder.error()));
    // A given sample source takes the place of the media file. Otherwise the decoder goes into a
    // shared_ptr, because std::function needs a copyable callable, and the lambda keeps it alive
    // for the loop.
    SampleSource samplesOf = m_samples;
    if (!samplesOf) {
        auto decoder = AudioFileDecoder::open(m_source, 44100, channels);
        if (!decoder.ok())
            return Failure(AudioEditorError::withCode(fileReadCorruptFile));
        samplesOf = [decoder = std::shared_ptr<AudioFileDecoder>(std::move(decoder.value()))](
                        float* interleaved, std::size_t frames, int) { return decoder->read(interleaved, frames); };
    }

    // Opened after the encoder and the source, so a failure of either leaves an existing file as
    // it was. O_TRUNC empties an existing file, and O_NOFOLLOW refuses a destination that is
    // itself a symbolic link.
    const int descriptor = ::open(m_destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return Failure(AudioEditorError::withCode(fileWriteUnknown));
    // From here on every way out but success removes the file.
    bool succeeded = false;
    // Holds `succeeded` by reference, so the destructor sees its value at the moment of leaving.
    // Errors built from errno in a return statement are made before this destructor runs, so close
    // and unlink cannot change their cause.
    struct Finally {
        int descriptor;
        const std::string& path;
        const bool& succeeded;
        ~Finally()
        {
            ::close(descriptor);
            if (!succeeded)
                ::unlink(path.c_str());
        }
    } finally{descriptor, m_destination, succeeded};

    const double seconds = std::max(m_duration, 0.0);
    const auto totalFrames = static_cast<std::int64_t>(std::llround(seconds * 44100));
    constexpr std::size_t block = 4096;
    std::vector<float> samples(block * static_cast<std::size_t>(channels));
    auto lastReport = clock();
    std::int64_t written = 0;
    while (written < totalFrames) {
        auto read = samplesOf(samples.data(), block, channels);
        if ((isCancelled && isCancelled()))
            return Failure(AudioEditorError::cancelled());
        if (!read.ok())
            return Failure(AudioEditorError::platformError(read.error()));
        if (read.value() == 0)
            break; // the source has ended
        // Cuts the last block to the asked length: for 10000 frames the blocks are 4096, 4096 and
        // 1808.
        const auto use = std::min<std::int64_t>(totalFrames - written, static_cast<std::int64_t>(read.value()));
        auto bytes = encoder.value()->encode(samples.data(), static_cast<std::size_t>(use) * channels, channels);
        if (!bytes.ok())
            return Failure(fromEncoder(bytes.error()));
        if (!writeAllBytes(descriptor, bytes.value().data(), bytes.value().size()))
            return Failure(AudioEditorError::fromErrno("The MP3 file could not be written"));
        // Taken before `written` grows, so progress tells where the block just written began.
        const double presented = static_cast<double>(written) / 44100;
        written += use;
        if (const auto at = clock(); at - lastReport >= std::chrono::milliseconds(100)) {
            if (progress)
                progress(std::min(presented / std::max(seconds, 0.001), 0.99));
            lastReport = at;
        }
    }
    if ((isCancelled && isCancelled()))
        return Failure(AudioEditorError::cancelled());
    auto tail = encoder.value()->finish();
    if (!tail.ok())
        return Failure(fromEncoder(tail.error()));
    if (!writeAllBytes(descriptor, tail.value().data(), tail.value().size()))
        return Failure(AudioEditorError::fromErrno("The MP3 file could not be written"));
    // The tag is fetched after finish and written with pwrite at offset 0, over bytes already in
    // the file. An empty tag leaves the stream as it is.
    const std::vector<std::uint8_t> tag = encoder.value()->tagFrame();
    if (!tag.empty()) {
        if (::pwrite(descriptor, tag.data(), tag.size(), 0) != static_cast<ssize_t>(tag.size()))
            return Failure(AudioEditorError::fromErrno("The MP3 file's tag could not be written"));
    }
    // Synced before `succeeded` is set, so a write error that shows up this late still fails the
    // export and removes the file.
    if (::fsync(descriptor) != 0)
        return Failure(AudioEditorError::fromErrno("The MP3 file could not be saved"));
    succeeded = true;
    if (progress)
        progress(1.0);
    return {};
}

} // namespace quillfen
