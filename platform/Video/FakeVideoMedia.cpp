/*
 * Serves video probing, frame reading, movie writing and export from memory, without opening the
 * files its paths name. Media registered by path yield frames of a single colour computed from the
 * time, and what the writers receive is recorded by path for later inspection. The readers and
 * writers it hands out keep a reference to it and lock its mutex, so it must outlive them.
 * Failures set in advance are returned by the matching step, and copyStreams takes its source from
 * the exports finished earlier.
 */
#include "platform/Video/FakeVideoMedia.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

// Works on its own copy of the media entry, so a later addMedia or failMedia for the path does not
// change a reader already open. The request count and the planes switch stay with the owner.
class FakeVideoMedia::Reader final : public VideoFrameReader {
public:
    using VideoFrameReader::exactFrameAt;
    Reader(FakeVideoMedia& owner, Media media)
        : m_owner(owner)
        , m_media(std::move(media))
    {
    }

    const VideoMediaInfo& info() const override { return m_media.info; }

    Result<VideoImage, std::string> frameAt(double seconds, int maxWidth, int maxHeight, double) override
    {
        {
            // Counted before the size check, so refused requests count too. The lock ends with
            // this block, and the colour function below runs without it.
            std::lock_guard lock(m_owner.m_mutex);
            ++m_owner.m_frameRequests;
        }
        if (maxWidth < 1 || maxHeight < 1)
            return Failure(std::string("The frame's size must be at least one pixel."));
        const double width = std::max(1, m_media.info.displayWidth());
        const double height = std::max(1, m_media.info.displayHeight());
        // Fits the frame inside the limits, keeps its proportions and never enlarges it: 1920x1080
        // within 640x640 gives min(1, 0.333, 0.593), so 640x360.
        const double scale = std::min({1.0, maxWidth / width, maxHeight / height});
        VideoImage image;
        image.width = std::max(1, static_cast<int>(std::lround(width * scale)));
        image.height = std::max(1, static_cast<int>(std::lround(height * scale)));
        // The inner max keeps the upper bound from falling below zero, which std::clamp does not
        // allow.
        const double time = std::clamp(seconds, 0.0, std::max(0.0, m_media.info.duration));
        image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, m_media.colourAt(time));
        return image;
    }

    std::optional<std::string> exactFrameAt(double seconds, VideoImage& image, int width, int height) override
    {
        // Goes through frameAt, so an exact frame adds one to the request count as well. `image`
        // is left alone if this fails.
        auto frame = frameAt(seconds, maximumVideoSide, maximumVideoSide, 0);
        if (!frame.ok())
            return frame.error();
        image = std::move(frame).value();
        // One colour throughout: scaling only changes the size.
        if (width > 0 && height > 0 && (width != image.width || height != image.height)) {
            const std::uint32_t colour = image.pixels.empty() ? 0xff000000u : image.pixels.front();
            image.width = width;
            image.height = height;
            image.pixels.assign(static_cast<std::size_t>(width) * height, colour);
        }
        return std::nullopt;
    }

    // Returning no error with `planes` left empty tells the caller to ask for the frame as an
    // image. This happens when planes are switched off or the media is rotated.
    std::optional<std::string> exactPlanesAt(double seconds, VideoDecodedPlanes& planes) override
    {
        planes = {};
        bool handsPlanes = false;
        {
            std::lock_guard lock(m_owner.m_mutex);
            handsPlanes = m_owner.m_decoderPlanes;
        }
        if (!handsPlanes || m_media.info.rotation != 0) {
            // Decoded, but not in planes: the frame is then asked for as an image.
            auto frame = frameAt(seconds, 1, 1, 0);
            return frame.ok() ? std::nullopt : std::optional<std::string>(frame.error());
        }
        // One pixel is enough to learn the colour, as it is the same across the frame.
        auto frame = frameAt(seconds, 1, 1, 0);
        if (!frame.ok())
            return frame.error();
        const std::uint32_t colour = frame.value().pixels.front();
        // The pixel holds red, green and blue from the high byte to the low one below the top
        // byte: 0xff336699 gives 51, 102 and 153.
        const std::int32_t r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
        const int width = std::max(1, m_media.info.width);
        const int height = std::max(1, m_media.info.height);
        // Rounded up so that an odd last column or row still has chroma: 5x3 gives 3x2, hence 15
        // luma bytes and 6 for each chroma plane, 27 in all.
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
        const std::size_t chromaSize = static_cast<std::size_t>(chromaWidth) * chromaHeight;
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(lumaSize + 2 * chromaSize);
        std::fill_n(bytes->begin(), lumaSize, video_yuv::luma(r, g, b));
        // The chroma functions get four times each channel, the sum that four equal pixels would
        // give.
        std::fill_n(
            bytes->begin() + static_cast<std::ptrdiff_t>(lumaSize), chromaSize, video_yuv::cb(4 * r, 4 * g, 4 * b));
        std::fill_n(bytes->begin() + static_cast<std::ptrdiff_t>(lumaSize + chromaSize), chromaSize,
            video_yuv::cr(4 * r, 4 * g, 4 * b));
        planes.width = width;
        planes.height = height;
        planes.luma = bytes->data();
        planes.cb = bytes->data() + lumaSize;
        planes.cr = bytes->data() + lumaSize + chromaSize;
        planes.lumaStride = width;
        planes.cbStride = chromaWidth;
        planes.crStride = chromaWidth;
        planes.matrix = VideoYuvMatrix::bt709;
        planes.fullRange = false;
        {
            std::lock_guard lock(m_owner.m_mutex);
            // Recorded in a form that can expire, so this list does not keep the buffer alive and
            // heldDecoderPlanes can tell which are still in use. It comes before the move below,
            // which empties `bytes`.
            m_owner.m_handedPlanes.push_back(bytes);
        }
        // The plane pointers lead into this buffer and hold only as long as something owns it.
        planes.owner = std::move(bytes);
        return std::nullopt;
    }

private:
    FakeVideoMedia& m_owner;
    Media m_media;
};

class FakeVideoMedia::Writer final : public VideoWriter {
public:
    Writer(FakeVideoMedia& owner, std::string path)
        : m_owner(owner)
        , m_path(std::move(path))
    {
    }

    // Looks the movie up by path on each call. Times have to rise strictly, so a repeated time is
    // refused, and nothing is accepted after finish().
    std::optional<std::string> addFrame(const VideoImage& image, double seconds, double duration) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        WrittenMovie& movie = m_owner.m_written[m_path];
        if (movie.finished)
            return std::string("The movie is already finished.");
        if (!movie.frames.empty() && seconds <= movie.frames.back().seconds)
            return std::string("The frames' times must increase.");
        movie.frames.push_back({seconds, duration, image});
        return std::nullopt;
    }

    std::optional<std::string> finish() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_written[m_path].finished = true;
        return std::nullopt;
    }

private:
    FakeVideoMedia& m_owner;
    std::string m_path;
};

namespace {

// The fake writer's prepared frame: a copy of the image, written as `addFrame` writes it, or planes
// written into.
class CopiedExportFrame final : public PreparedExportFrame {
public:
    // The writer that made the frame, kept only to compare addresses in addPreparedFrame.
    const void* owner = nullptr;
    VideoImage image;
    std::optional<FakeVideoMedia::ExportedPlanes> planes;
};

} // namespace

class FakeVideoMedia::ExportWriter final : public MovieExportWriter {
public:
    ExportWriter(FakeVideoMedia& owner, std::string path, std::optional<ExportVideoSettings> video, bool planes)
        : m_owner(owner)
        , m_path(std::move(path))
        , m_video(std::move(video))
        , m_planes(planes)
    {
    }

    // An export dropped without finish() is thus marked as removed, while a finished one keeps its
    // record.
    ~ExportWriter() override { cancel(); }

    std::optional<std::string> addFrame(const VideoImage& image, double seconds) override
    {
        return record(image, std::nullopt, seconds);
    }

    // Common end of addFrame and addPreparedFrame. A set failure is returned only after the checks
    // for a closed file and for missing video, and nothing is stored unless every check passes.
    std::optional<std::string> record(
        const VideoImage& image, const std::optional<ExportedPlanes>& planes, double seconds)
    {
        std::lock_guard lock(m_owner.m_mutex);
        WrittenExport& written = m_owner.m_exports[m_path];
        if (auto refused = refusal(written))
            return refused;
        if (!written.settings.video)
            return std::string("The file holds no video.");
        if (auto failure = m_owner.exportFailure(ExportStep::frame))
            return failure;
        // Frames filled through framePlanes carry an empty image, so emptiness is an error only
        // without planes.
        if (image.isEmpty() && !planes)
            return std::string("The frame is empty.");
        const ExportVideoSettings& video = *written.settings.video;
        const auto frame
            = [&](double time) { return std::llround(time * video.frameRateNumerator / video.frameRateDenominator); };
        // Times are compared as frame numbers, not seconds. At 30/1, after a frame at 0.50 (number
        // 15), 0.51 gives 15.3, rounds to 15 and is refused; 0.52 gives 15.6, rounds to 16 and is
        // accepted.
        if (!written.frames.empty() && frame(seconds) <= frame(written.frames.back().seconds))
            return std::string("The frames' times must increase.");
        written.frames.push_back({seconds, image, planes});
        return std::nullopt;
    }

    std::optional<std::string> prepareFrame(
        const VideoImage& image, std::unique_ptr<PreparedExportFrame>& prepared) override
    {
        // Reuses the frame the caller passes back; a null pointer or a frame of another type is
        // replaced by a new one.
        auto* copy = dynamic_cast<CopiedExportFrame*>(prepared.get());
        if (copy == nullptr) {
            prepared = std::make_unique<CopiedExportFrame>();
            copy = static_cast<CopiedExportFrame*>(prepared.get());
            copy->owner = this;
        }
        copy->image = image;
        // A reused frame may still hold planes from framePlanes, which would otherwise be recorded
        // along with the new image.
        copy->planes.reset();
        return std::nullopt;
    }

    // Fixed when the writer is created: a later setExportPlanes affects only writers made after
    // it.
    bool takesPlanes() const override { return m_planes && m_video; }

    // Hands out pointers into the prepared frame's own vectors for the caller to fill before
    // addPreparedFrame. They stop being valid when the frame is destroyed or prepared again.
    Result<VideoYuvPlanes, std::string> framePlanes(std::unique_ptr<PreparedExportFrame>& prepared) override
    {
        if (!takesPlanes())
            return Failure(std::string("The writer takes images only."));
        auto* copy = dynamic_cast<CopiedExportFrame*>(prepared.get());
        if (copy == nullptr) {
            prepared = std::make_unique<CopiedExportFrame>();
            copy = static_cast<CopiedExportFrame*>(prepared.get());
            copy->owner = this;
        }
        copy->image = VideoImage{};
        ExportedPlanes& planes = copy->planes.emplace();
        planes.width = m_video->width;
        planes.height = m_video->height;
        // createExportWriter accepts even sizes only, so a quarter of the luma size is exactly one
        // chroma plane: 640x480 gives 307200 luma bytes and 76800 for each chroma plane, in rows
        // of 320.
        const auto lumaSize = static_cast<std::size_t>(planes.width) * planes.height;
        planes.luma.assign(lumaSize, 0);
        planes.cb.assign(lumaSize / 4, 0);
        planes.cr.assign(lumaSize / 4, 0);
        return VideoYuvPlanes{planes.width, planes.height, planes.luma.data(), planes.cb.data(), planes.cr.data(),
            planes.width, planes.width / 2, planes.width / 2};
    }

    std::optional<std::string> addPreparedFrame(const PreparedExportFrame& prepared, double seconds) override
    {
        const auto* copy = dynamic_cast<const CopiedExportFrame*>(&prepared);
        // The null test covers frames of another type, the owner test frames made by a different
        // writer.
        if (copy == nullptr || copy->owner != this)
            return std::string("The frame was prepared by another writer.");
        return record(copy->image, copy->planes, seconds);
    }

    std::optional<std::string> addAudio(const float* interleaved, std::size_t frames) override
    {
        std::lock_guard lock(m_owner.m_mutex);
        WrittenExport& written = m_owner.m_exports[m_path];
        if (auto refused = refusal(written))
            return refused;
        if (!written.settings.audio)
            return std::string("The file holds no audio.");
        if (auto failure = m_owner.exportFailure(ExportStep::audio))
            return failure;
        // `frames` counts one sample for each channel, so 480 frames of stereo append 960 floats
        // while audioFrames grows by 480.
        written.audio.insert(written.audio.end(), interleaved,
            interleaved + frames * static_cast<std::size_t>(written.settings.audio->channels));
        written.audioFrames += frames;
        return std::nullopt;
    }

    std::optional<std::string> finish() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        WrittenExport& written = m_owner.m_exports[m_path];
        // Tested before refusal(), which would report a finished file as an error; a second
        // finish() after a successful one therefore succeeds.
        if (written.finished)
            return std::nullopt;
        if (auto refused = refusal(written))
            return refused;
        if (auto failure = m_owner.exportFailure(ExportStep::finish)) {
            // A failed finish closes the export for good: later frames, audio and finish() calls
            // are refused.
            written.removed = true;
            return failure;
        }
        written.finished = true;
        return std::nullopt;
    }

    // After a successful finish() the record stays as it is, but this writer accepts no more
    // frames or audio.
    void cancel() override
    {
        std::lock_guard lock(m_owner.m_mutex);
        m_cancelled = true;
        WrittenExport& written = m_owner.m_exports[m_path];
        if (!written.finished)
            written.removed = true;
    }

private:
    // Expects the caller to hold the owner's mutex. Cancellation belongs to this writer, while the
    // finished and removed marks belong to the record at the path.
    std::optional<std::string> refusal(const WrittenExport& written) const
    {
        if (m_cancelled)
            return std::string("The export was cancelled.");
        if (written.finished || written.removed)
            return std::string("The file is already finished.");
        return std::nullopt;
    }

    FakeVideoMedia& m_owner;
    std::string m_path;
    std::optional<ExportVideoSettings> m_video;
    bool m_planes = false;
    bool m_cancelled = false;
};

// Takes no lock, because its callers already hold m_mutex. The failure is not used up: it is
// returned each time until failExport clears it.
std::optional<std::string> FakeVideoMedia::exportFailure(ExportStep step) const
{
    const auto found = m_exportFailures.find(step);
    if (found == m_exportFailures.end())
        return std::nullopt;
    return found->second;
}

void FakeVideoMedia::setDecoderPlanes(bool handed)
{
    std::lock_guard lock(m_mutex);
    m_decoderPlanes = handed;
}

// Counts all the planes handed out so far, released or not; heldDecoderPlanes counts those whose
// buffer still has an owner.
int FakeVideoMedia::handedDecoderPlanes() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_handedPlanes.size());
}

int FakeVideoMedia::heldDecoderPlanes() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(
        m_handedPlanes.begin(), m_handedPlanes.end(), [](const auto& handed) { return !handed.expired(); }));
}

void FakeVideoMedia::setExportPlanes(bool taken)
{
    std::lock_guard lock(m_mutex);
    m_exportPlanes = taken;
}

// Passing no text clears the failure for that step.
void FakeVideoMedia::failExport(ExportStep step, std::optional<std::string> text)
{
    std::lock_guard lock(m_mutex);
    if (text)
        m_exportFailures[step] = *text;
    else
        m_exportFailures.erase(step);
}

// Returns a copy taken under the lock, so the caller can examine it while a writer goes on adding
// to the record. An export still in progress or removed is returned too.
std::optional<FakeVideoMedia::WrittenExport> FakeVideoMedia::writtenExport(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_exports.find(path);
    if (found == m_exports.end())
        return std::nullopt;
    return found->second;
}

std::vector<FakeVideoMedia::StreamCopy> FakeVideoMedia::streamCopies() const
{
    std::lock_guard lock(m_mutex);
    return m_copies;
}

Result<std::unique_ptr<MovieExportWriter>, std::string> FakeVideoMedia::createExportWriter(
    const std::string& path, const MovieExportSettings& settings)
{
    std::lock_guard lock(m_mutex);
    // A set failure comes before the settings are checked, so it is returned even for settings
    // that would be refused.
    if (auto failure = exportFailure(ExportStep::create))
        return Failure(*failure);
    if (!settings.video && !settings.audio)
        return Failure(std::string("The export holds neither video nor audio."));
    if (settings.video
        && (settings.video->width < 2 || settings.video->height < 2 || settings.video->width % 2 != 0
            || settings.video->height % 2 != 0 || settings.video->frameRateNumerator < 1
            || settings.video->frameRateDenominator < 1))
        return Failure(std::string("The movie's size must be even and at most 16384 on each side."));
    if (settings.audio && (settings.audio->channels < 1 || settings.audio->sampleRate < 8000))
        return Failure(std::string("The audio's sample rate, channels or bit rate are not supported."));
    // Replaces any earlier record at the path, so frames and marks of a previous export do not
    // carry over.
    m_exports[path] = WrittenExport{settings, {}, {}, 0, false, false};
    return std::unique_ptr<MovieExportWriter>(
        std::make_unique<ExportWriter>(*this, path, settings.video, m_exportPlanes));
}

std::optional<std::string> FakeVideoMedia::copyStreams(
    const std::string& source, const std::string& destination, double seconds, bool optimizeForNetwork)
{
    std::lock_guard lock(m_mutex);
    // Noted before any check, so streamCopies() also lists attempts that fail. The destination's
    // old record is likewise gone even when the copy then fails.
    m_copies.push_back({source, destination, seconds, optimizeForNetwork});
    m_exports.erase(destination); // an existing destination is replaced
    if (auto failure = exportFailure(ExportStep::copy))
        return failure;
    // Written as a negation so that a NaN length is refused along with zero and negative ones.
    if (!(seconds > 0))
        return std::string("The copy's length must be positive.");
    const auto found = m_exports.find(source);
    if (found == m_exports.end() || !found->second.finished || found->second.removed)
        return std::string("The file could not be opened: No such file or directory");
    WrittenExport copy = found->second;
    // Frames are kept by their start time: a length of 2 keeps one at 1.97 and drops one at 2.0.
    std::erase_if(copy.frames, [&](const ExportedFrame& frame) { return frame.seconds >= seconds; });
    if (copy.settings.audio) {
        // Cuts the audio to the same length and never extends it: 1.5 seconds at 48000 Hz keeps at
        // most 72000 frames, which is 144000 floats in stereo.
        const auto kept = std::min(
            copy.audioFrames, static_cast<std::size_t>(std::llround(seconds * copy.settings.audio->sampleRate)));
        copy.audioFrames = kept;
        copy.audio.resize(kept * static_cast<std::size_t>(copy.settings.audio->channels));
    }
    copy.settings.optimizeForNetwork = optimizeForNetwork;
    m_exports[destination] = std::move(copy);
    return std::nullopt;
}

void FakeVideoMedia::addMedia(
    const std::string& path, VideoMediaInfo info, std::function<std::uint32_t(double)> colourAt)
{
    std::lock_guard lock(m_mutex);
    // Replaces the whole entry, which also clears a failure set by failMedia.
    m_media[path] = Media{std::move(info), std::move(colourAt), std::nullopt};
}

void FakeVideoMedia::failMedia(const std::string& path, VideoProbeError error)
{
    std::lock_guard lock(m_mutex);
    // Creates the entry if the path is unknown, so media can be made to fail without being added
    // first. Both probe and openFrames then report the failure.
    m_media[path].failure = std::move(error);
}

void FakeVideoMedia::setWriteFailure(std::optional<std::string> failure)
{
    std::lock_guard lock(m_mutex);
    // Read by createWriter only; a writer already open is not affected, and exports fail through
    // failExport instead.
    m_writeFailure = std::move(failure);
}

std::optional<FakeVideoMedia::WrittenMovie> FakeVideoMedia::writtenMovie(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_written.find(path);
    if (found == m_written.end())
        return std::nullopt;
    return found->second;
}

int FakeVideoMedia::probeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_probes;
}

int FakeVideoMedia::frameRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_frameRequests;
}

void FakeVideoMedia::holdProbes(bool held)
{
    {
        std::lock_guard lock(m_mutex);
        m_probesHeld = held;
    }
    // Notified after the lock is released, so that a woken probe can take the mutex straight away.
    m_probeGate.notify_all();
}

Result<VideoMediaInfo, VideoProbeError> FakeVideoMedia::probe(const std::string& path)
{
    std::unique_lock lock(m_mutex);
    // Waiting releases the mutex, so other calls, including the holdProbes(false) that ends the
    // wait, can go on. The count rises only afterwards, so a held probe is not yet in
    // probeCount().
    m_probeGate.wait(lock, [this] { return !m_probesHeld; });
    ++m_probes;
    const auto found = m_media.find(path);
    if (found == m_media.end())
        return Failure(
            VideoProbeError{VideoProbeFailure::cannotOpen, "The file could not be opened: No such file or directory"});
    if (found->second.failure)
        return Failure(*found->second.failure);
    return found->second.info;
}

Result<std::unique_ptr<VideoFrameReader>, std::string> FakeVideoMedia::openFrames(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_media.find(path);
    if (found == m_media.end())
        return Failure(std::string("The file could not be opened: No such file or directory"));
    if (found->second.failure)
        return Failure(found->second.failure->description);
    // Media without a video track can still be probed, but no reader is given for it.
    if (found->second.info.videoTracks == 0)
        return Failure(std::string("The file holds no video."));
    return std::unique_ptr<VideoFrameReader>(std::make_unique<Reader>(*this, found->second));
}

Result<std::unique_ptr<VideoWriter>, std::string> FakeVideoMedia::createWriter(
    const std::string& path, const VideoWriterSettings& settings)
{
    std::lock_guard lock(m_mutex);
    if (m_writeFailure)
        return Failure(*m_writeFailure);
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 != 0 || settings.height % 2 != 0)
        return Failure(std::string("The movie's size must be even and at most 16384 on each side."));
    // Starts an empty, unfinished record, dropping any movie written to this path before.
    m_written[path] = WrittenMovie{settings, {}, false};
    return std::unique_ptr<VideoWriter>(std::make_unique<Writer>(*this, path));
}

} // namespace quillfen
