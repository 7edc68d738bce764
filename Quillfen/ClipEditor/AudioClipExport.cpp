/*
 * Renders audio clips to 16-bit PCM WAV files, either one clip's selection at its source's rate or
 * a mix of several clips at a fixed rate. Both renderers pull float frames from decoders in
 * blocks, scale them by gain and fades, and push them through PCM16WAVWriter, whose close() must
 * run last to fill in the header. writeAudioExport() wraps such a render: it compares the
 * destination with the sources, has the callback fill a temporary file, reads that back and
 * renames it into place. A failing step returns its error at once and leaves the cleaning up to
 * destructors.
 */
#include "Quillfen/ClipEditor/AudioClipExport.h"

#include "Quillfen/ClipEditor/WaveformPeaks.h"
#include "core/Uuid.h"
#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/AudioFileFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace quillfen {

namespace fs = std::filesystem;

namespace {

using namespace audioeditorerror;

// WAV header numbers are little-endian, so the lowest byte goes first whatever the host's byte
// order: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void putLE(std::array<std::uint8_t, 44>& header, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        header[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, 44> wavHeader(int sampleRate, int channels, std::uint32_t dataBytes)
{
    std::array<std::uint8_t, 44> header{};
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first eight bytes, so it is the other 36 header bytes plus
    // the samples: 1000 data bytes give 1036 in a file of 1044.
    putLE(header, 4, 36 + dataBytes, 4);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    putLE(header, 16, 16, 4);
    putLE(header, 20, 1, 2); // linear PCM
    putLE(header, 22, static_cast<std::uint32_t>(channels), 2);
    putLE(header, 24, static_cast<std::uint32_t>(sampleRate), 4);
    // Bytes per second and, below it, bytes per frame, at two bytes a sample: 44100 Hz stereo
    // gives 176400 and 4.
    putLE(header, 28, static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    putLE(header, 32, static_cast<std::uint32_t>(channels * 2), 2);
    putLE(header, 34, 16, 2);
    std::memcpy(header.data() + 36, "data", 4);
    putLE(header, 40, dataBytes, 4);
    return header;
}

// The resolved form of a path (links followed as far as the path exists) and the file's identity.
struct ResolvedFile {
    fs::path path;
    std::optional<std::pair<dev_t, ino_t>> identity;
};

// Falls back to a purely textual clean-up of the path when the links can't be followed. The
// identity stays empty when stat() fails, as it does for a destination that doesn't exist yet.
ResolvedFile resolve(const std::string& location)
{
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(location, error), error);
    if (error)
        path = fs::absolute(location).lexically_normal();
    ResolvedFile resolved{path, std::nullopt};
    struct stat status { };
    if (::stat(path.c_str(), &status) == 0)
        resolved.identity = std::pair{status.st_dev, status.st_ino};
    return resolved;
}

// A mix clip's volume at `u` seconds into the clip on the timeline: its gain with its fades, within 0...2.
double mixClipVolume(const AudioTimelineExportClip& clip, double u)
{
    double factor = clip.gain;
    // The fade-in rises linearly from silence: at u = 0.09 of the 0.18 s the gain is halved. Times
    // before the clip count as zero.
    if (clip.usesFadeIn && u < audioExportFadeSeconds)
        factor *= std::max(u, 0.0) / audioExportFadeSeconds;
    if (clip.usesFadeOut) {
        // Time left until the selection ends. The two fades multiply, so they overlap in a clip
        // shorter than 0.36 s: halfway through a 0.2 s clip each gives 0.1 / 0.18, together about
        // 0.31 of the gain.
        const double r = (clip.selection.end - clip.selection.start) - u;
        if (r < audioExportFadeSeconds)
            factor *= std::max(r, 0.0) / audioExportFadeSeconds;
    }
    return std::clamp(factor, 0.0, 2.0);
}

// Adds a clip decoder's frames into `mix` (interleaved stereo; mono on both sides), the first of them at
// timeline frame `firstFrame`, each at the clip's volume at its own time.
void addInto(float* mix, const float* frames, std::size_t count, int channels, const AudioTimelineExportClip& clip,
    std::int64_t firstFrame)
{
    for (std::size_t f = 0; f < count; ++f) {
        // The time comes from the absolute timeline frame and not from the position in the block,
        // so fades run on smoothly across block borders.
        const double u
            = static_cast<double>(firstFrame + static_cast<std::int64_t>(f)) / audioMixSampleRate - clip.timelineStart;
        const auto volume = static_cast<float>(mixClipVolume(clip, u));
        const float left = frames[channels == 1 ? f : f * 2];
        const float right = frames[channels == 1 ? f : f * 2 + 1];
        // Adds instead of assigning because several clips may sound at once. The sum may pass 1.0
        // here; it is clipped when the writer turns it into integers.
        mix[f * 2] += left * volume;
        mix[f * 2 + 1] += right * volume;
    }
}

} // namespace

Result<std::unique_ptr<PCM16WAVWriter>, AudioEditorError> PCM16WAVWriter::create(
    const std::string& path, int sampleRate, int channels)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return Failure(AudioEditorError::fromErrno("The export file could not be created"));
    // Reserves the 44 header bytes with a data size of zero, so that samples can follow at once.
    // close() writes the header again when the size is known.
    auto header = wavHeader(sampleRate, channels, 0);
    if (!writeAllBytes(descriptor, header.data(), header.size())) {
        ::close(descriptor);
        return Failure(AudioEditorError::fromErrno("The export file could not be written"));
    }
    // The constructor is private, which rules out std::make_unique here. From this point the
    // writer owns the descriptor.
    return std::unique_ptr<PCM16WAVWriter>(new PCM16WAVWriter(descriptor, sampleRate, channels));
}

PCM16WAVWriter::PCM16WAVWriter(int descriptor, int sampleRate, int channels)
    : m_descriptor(descriptor)
    , m_sampleRate(sampleRate)
    , m_channels(channels)
{
}

PCM16WAVWriter::~PCM16WAVWriter()
{
    // close() sets the descriptor to -1, so this closes only a file given up halfway. Such a file
    // keeps the header that states zero data bytes.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

AudioExportResult PCM16WAVWriter::write(const float* interleaved, std::size_t frames)
{
    const std::size_t samples = frames * static_cast<std::size_t>(m_channels);
    // The scratch buffer is a member so that its memory is reused from block to block.
    m_scratch.resize(samples);
    for (std::size_t s = 0; s < samples; ++s) {
        // Full scale is 32768, which the positive side can't hold: 0.5 becomes 16384, -1.0 becomes
        // -32768 and 1.0 is clamped to 32767. NaN is turned into silence first, because std::clamp
        // would let it through and converting it to an integer is undefined.
        const float scaled = std::nearbyint(interleaved[s] * 32768.0F);
        m_scratch[s] = static_cast<std::int16_t>(std::clamp(std::isnan(scaled) ? 0.0F : scaled, -32768.0F, 32767.0F));
    }
    // The header keeps 36 plus the data size in 32 bits, so the data may reach 4294967259 bytes at
    // most. The test comes before the write, so a refused block changes neither the file nor the
    // count.
    if (m_dataBytes + samples * 2 > 0xFFFFFFFFULL - 36)
        return Failure(AudioEditorError::withCode(fileWriteUnknown));
    if (!writeAllBytes(m_descriptor, m_scratch.data(), samples * 2))
        return Failure(AudioEditorError::fromErrno("The export file could not be written"));
    m_dataBytes += samples * 2;
    return {};
}

AudioExportResult PCM16WAVWriter::close()
{
    // A repeated close() does nothing and succeeds.
    if (m_descriptor < 0)
        return {};
    const auto header = wavHeader(m_sampleRate, m_channels, static_cast<std::uint32_t>(m_dataBytes));
    // pwrite() at offset 0 replaces the placeholder header without regard to where the last sample
    // left the file position.
    const bool written = ::pwrite(m_descriptor, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size());
    const int closed = ::close(m_descriptor);
    // The descriptor is forgotten even when closing failed, since its number may soon belong to
    // another file and the destructor must not close that one.
    m_descriptor = -1;
    if (!written || closed != 0)
        return Failure(AudioEditorError::fromErrno("The export file could not be completed"));
    return {};
}

AudioExportResult writeAudioExport(const std::string& destination, const std::vector<std::string>& sources,
    const std::function<AudioExportResult(const std::string& temporaryPath)>& render)
{
    const ResolvedFile target = resolve(destination);
    for (const std::string& source : sources) {
        const ResolvedFile resolved = resolve(source);
        const bool samePath = resolved.path == target.path;
        // The has_value() test matters: two empty identities compare equal, so without it a
        // missing source and a new destination would pass for the same file.
        const bool sameFile = target.identity.has_value() && resolved.identity == target.identity;
        if (samePath || sameFile)
            return Failure(AudioEditorError::withCode(fileWriteInvalidFileName));
    }
    // The temporary file sits in the destination's own folder because rename() can't move a file
    // between file systems. The folder is that of the resolved path, so when the destination is a
    // link, the file it leads to is replaced and the link stays.
    const fs::path temporary = target.path.parent_path() / ("." + Uuid::random().toString() + ".wav");
    // Declared before the render so that the temporary file is removed on each return below. After
    // a successful rename that name no longer exists and the removal has nothing to do.
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } cleanup{temporary};
    if (auto rendered = render(temporary.string()); !rendered.ok())
        return rendered;
    // The finished file must open as audio and hold at least one frame before it may take the
    // destination's place.
    auto written = readAudioFileFormat(temporary.string());
    if (!written.ok())
        return Failure(AudioEditorError::platformError(written.error()));
    if (written.value().frames < 1)
        return Failure(AudioEditorError::withCode(fileWriteUnknown));
    // One rename replaces an existing file (or puts the new one in place) atomically.
    if (::rename(temporary.c_str(), target.path.c_str()) != 0)
        return Failure(AudioEditorError::fromErrno("The export could not be saved"));
    return {};
}

AudioExportResult renderAudioClip(const AudioClipExportRequest& request)
{
    auto opened = openAudioFileForReading(request.sourcePath);
    if (!opened.ok())
        return Failure(opened.error());
    OpenedAudioFile& file = opened.value();
    const double rate = file.sampleRate;
    // Seconds are cut down to whole frames: at 44100 Hz a selection from 0.5 to 1.5 s covers
    // frames 22050 up to, but not including, 66150. The end is also held to the file's length.
    const auto startFrame = static_cast<std::int64_t>(rate * request.selection.start);
    const std::int64_t endFrame = std::min(file.frames, static_cast<std::int64_t>(rate * request.selection.end));
    if (!(startFrame < endFrame))
        return Failure(AudioEditorError::withCode(fileWriteUnknown));
    auto writer = PCM16WAVWriter::create(request.destinationPath, file.sampleRate, file.channels);
    if (!writer.ok())
        return Failure(writer.error());
    constexpr std::int64_t block = 8192;
    const auto channels = static_cast<std::size_t>(file.channels);
    std::vector<float> buffer(static_cast<std::size_t>(block) * channels);
    const std::int64_t total = endFrame - startFrame;
    // The fade length in frames, 7938 at 44100 Hz. The minimum of 1 keeps the divisions below from
    // dividing by zero at very low rates.
    const std::int64_t fadeFrames = std::max<std::int64_t>(static_cast<std::int64_t>(rate * audioExportFadeSeconds), 1);
    const auto fade = static_cast<float>(fadeFrames);
    if (startFrame > 0)
        file.decoder->seek(static_cast<double>(startFrame) / rate);
    std::int64_t written = 0;
    while (written < total) {
        // A read may give fewer frames than asked for, so the loop advances by what arrived and
        // not by the block size.
        auto read = file.decoder->read(buffer.data(), static_cast<std::size_t>(std::min(total - written, block)));
        if (!read.ok())
            return Failure(AudioEditorError::platformError(read.error()));
        // No frames before the selection is complete means the source ends earlier than its stated
        // length. Without this return the loop would never finish.
        if (read.value() == 0)
            return Failure(AudioEditorError::withCode(fileReadCorruptFile));
        for (std::size_t i = 0; i < read.value(); ++i) {
            const std::int64_t s = written + static_cast<std::int64_t>(i);
            // s counts frames since the selection's start and w the frames still to come after
            // this one. With fades on, the first frame (s = 0) and the last (w = 0) are therefore
            // fully silent.
            const std::int64_t w = total - s - 1;
            float factor = request.gain;
            if (request.fadeIn && s < fadeFrames)
                factor *= static_cast<float>(s) / fade;
            if (request.fadeOut && w < fadeFrames)
                factor *= static_cast<float>(w) / fade;
            // At a factor of exactly 1 the samples go on untouched.
            if (factor != 1.0F) {
                for (std::size_t c = 0; c < channels; ++c)
                    buffer[i * channels + c] *= factor;
            }
        }
        if (auto put = writer.value()->write(buffer.data(), read.value()); !put.ok())
            return put;
        written += static_cast<std::int64_t>(read.value());
    }
    // The result of close() is the result of the render, since the file is incomplete until its
    // header is rewritten.
    return writer.value()->close();
}

AudioExportResult renderAudioTimelineMix(
    const std::vector<AudioTimelineExportClip>& clips, const std::string& destination, double duration)
{
    // Written as a negation so that a NaN duration is refused as well.
    if (clips.empty() || !(duration > 0))
        return Failure(AudioEditorError::withCode(fileWriteUnknown));
    // A clip waiting for or taking its turn in the mix. firstFrame + done is the next timeline
    // frame it has to supply. The clip pointer leads into the caller's list, which stays in place
    // for the whole render.
    struct Scheduled {
        const AudioTimelineExportClip* clip;
        std::unique_ptr<AudioFileDecoder> decoder;
        int channels;
        std::int64_t firstFrame; // timeline frame at which the clip enters
        std::int64_t frames; // its length in mix frames
        std::int64_t done = 0;
    };
    std::vector<Scheduled> scheduled;
    for (const AudioTimelineExportClip& clip : clips) {
        // An empty or reversed selection leaves the clip out of the mix without failing the
        // export.
        if (!(clip.selection.start < clip.selection.end))
            continue;
        auto format = readAudioFileFormat(clip.sourcePath);
        if (!format.ok())
            return Failure(AudioEditorError::platformError(format.error()));
        const double rate = format.value().sampleRate;
        const auto startFrame = static_cast<std::int64_t>(clip.selection.start * rate);
        const std::int64_t endFrame
            = std::min(format.value().frames, static_cast<std::int64_t>(clip.selection.end * rate));
        if (!(startFrame < endFrame))
            continue;
        // The mix takes mono as it is (on both sides) and everything else as stereo.
        const int channels = format.value().channels == 1 ? 1 : 2;
        // The decoder is opened at the mix rate, so its frames need no further rate conversion
        // here. Selection frames above are still counted at the source's rate.
        auto decoder = AudioFileDecoder::open(clip.sourcePath, audioMixSampleRate, channels);
        if (!decoder.ok())
            return Failure(AudioEditorError::platformError(decoder.error()));
        if (startFrame > 0)
            decoder.value()->seek(static_cast<double>(startFrame) / rate);
        // Converts the selection's length to mix frames: 96000 frames at 48000 Hz become 88200.
        const auto frames = static_cast<std::int64_t>(
            std::llround(static_cast<double>(endFrame - startFrame) * audioMixSampleRate / rate));
        scheduled.push_back({&clip, std::move(decoder).value(), channels,
            static_cast<std::int64_t>(clip.timelineStart * audioMixSampleRate), frames});
    }
    // When no clip has anything to play, the export fails instead of producing silence.
    if (scheduled.empty())
        return Failure(AudioEditorError::withCode(fileWriteUnknown));
    auto writer = PCM16WAVWriter::create(destination, audioMixSampleRate, 2);
    if (!writer.ok())
        return Failure(writer.error());
    constexpr std::int64_t block = 512;
    std::vector<float> mix(block * 2);
    std::vector<float> scratch(block * 2);
    const auto totalFrames = static_cast<std::int64_t>(duration * audioMixSampleRate);
    for (std::int64_t t = 0; t < totalFrames; t += block) {
        // The last block may be shorter: one second is 44100 frames, 86 blocks of 512 and one of
        // 68.
        const std::int64_t n = std::min(totalFrames - t, block);
        std::fill(mix.begin(), mix.end(), 0.0F);
        for (Scheduled& item : scheduled) {
            // The part of this block that the clip covers. A clip of 1000 frames entering at 700
            // gives, in the block from 512 to 1024, from = 700 and to = 1024: 324 frames, placed
            // 188 frames into the mix buffer.
            const std::int64_t from = std::max(t, item.firstFrame + item.done);
            const std::int64_t to = std::min(t + n, item.firstFrame + item.frames);
            if (from >= to)
                continue;
            auto read = item.decoder->read(scratch.data(), static_cast<std::size_t>(to - from));
            if (!read.ok())
                return Failure(AudioEditorError::platformError(read.error()));
            // Shortening the clip to what it really delivered makes from >= to in later blocks, so
            // the decoder isn't asked again and the rest of the clip's time stays silent.
            if (read.value() < static_cast<std::size_t>(to - from))
                item.frames = item.done + static_cast<std::int64_t>(read.value()); // the file ended early
            addInto(mix.data() + (from - t) * 2, scratch.data(), read.value(), item.channels, *item.clip, from);
            item.done += static_cast<std::int64_t>(read.value());
        }
        if (auto put = writer.value()->write(mix.data(), static_cast<std::size_t>(n)); !put.ok())
            return put;
    }
    return writer.value()->close();
}

AudioExportResult exportAudioTimeline(
    const std::vector<AudioTimelineExportClip>& clips, const std::string& destination, double duration)
{
    std::vector<std::string> sources;
    // Includes clips the mix will skip, so their files can't be overwritten either.
    for (const auto& clip : clips)
        sources.push_back(clip.sourcePath);
    // Capturing by reference is enough because the callback runs before writeAudioExport()
    // returns.
    return writeAudioExport(destination, sources,
        [&](const std::string& temporary) { return renderAudioTimelineMix(clips, temporary, duration); });
}

} // namespace quillfen
