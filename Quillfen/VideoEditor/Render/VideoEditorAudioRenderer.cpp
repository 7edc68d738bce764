// The sound of a composition's audio lanes, mixed to stereo.

#include "Quillfen/VideoEditor/Render/VideoEditorAudioRenderer.h"

#include "platform/Audio/AudioFileDecoder.h"
#include "platform/Audio/TimeStretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace quillfen {

namespace {

// Samples are interleaved: frame i lies at 2i and 2i + 1. The mixing loop of `render` writes these
// two by hand, so it depends on this value too.
constexpr std::size_t channelCount = 2;
// Speeds of ranges are at most 4 (time maps clamp them); the window keeps room for a little more.
constexpr double widestSpeed = 4.5;

// Integer division truncates toward zero, which already rounds a negative quotient up. Only an
// inexact positive one needs the extra 1: 7 / 2 gives 3 and becomes 4, while -7 / 2 gives -3 and
// stays.
std::int64_t ceilDivide(std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t quotient = numerator / denominator;
    return (numerator % denominator != 0 && (numerator > 0) == (denominator > 0)) ? quotient + 1 : quotient;
}

// The first frame at or after a timeline time.
std::int64_t frameAtOrAfter(VideoEditorMediaTime time, int sampleRate)
{
    // Both the start and the end of a range are rounded this way, so ranges that touch share one
    // boundary without a gap or a doubled frame. With an edge at 10.2 frames, the earlier range
    // plays through frame 10 and the later one begins at 11.
    return ceilDivide(time.value * sampleRate, VideoEditorMediaTime::timescale);
}

class DecodedAudioSource final : public VideoEditorAudioSource {
public:
    DecodedAudioSource(std::unique_ptr<AudioFileDecoder> decoder, int sampleRate)
        : m_decoder(std::move(decoder))
        , m_sampleRate(sampleRate)
    {
    }
    // The decoder seeks by seconds. The cast comes before the division so that the fraction of a
    // second is kept.
    bool seek(std::int64_t frame) override { return m_decoder->seek(static_cast<double>(frame) / m_sampleRate); }
    Result<std::size_t, std::string> read(float* interleaved, std::size_t frames) override
    {
        return m_decoder->read(interleaved, frames);
    }

private:
    std::unique_ptr<AudioFileDecoder> m_decoder;
    int m_sampleRate;
};

// The volumes and ramps of a lane as one curve: at any time the change that began last holds (a ramp
// after its end holds its end value); 1 before the first.
class GainCurve {
public:
    explicit GainCurve(const VideoEditorAudioLaneParameters& parameters)
    {
        for (const auto& change : parameters.volumes)
            m_events.push_back({change.time, change.time, change.volume, change.volume});
        // A ramp that begins with a volume change wins over it.
        for (const auto& ramp : parameters.ramps)
            m_events.push_back({ramp.start, ramp.end, ramp.from, ramp.to});
        // The sort must be stable: ramps were added after volume changes, and `at` takes the last
        // event of those with equal starts. That is what lets a ramp win a tie.
        std::stable_sort(
            m_events.begin(), m_events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
    }

    // Finds the last event that starts at or before `time`. A ramp from 0 to 1 between 2 s and 4 s
    // gives 0.25 at 2.5 s and 1 from 4 s on, until another event starts.
    double at(double time) const
    {
        const auto after = std::upper_bound(
            m_events.begin(), m_events.end(), time, [](double t, const Event& event) { return t < event.start; });
        if (after == m_events.begin())
            return 1.0;
        const Event& event = *(after - 1);
        // Volume changes are stored with equal start and end and are answered here, which also
        // keeps the division below from having a zero divisor.
        if (time >= event.end || event.end <= event.start)
            return event.to;
        return event.from + (event.to - event.from) * (time - event.start) / (event.end - event.start);
    }

private:
    struct Event {
        double start;
        double end;
        double from;
        double to;
    };
    std::vector<Event> m_events;
};

// A stretch of one source's decoded frames, read forward as the lane plays and re-read from a seek when
// the lane jumps. Frames before the source's start and after its end are silent.
class SourceWindow {
public:
    explicit SourceWindow(std::size_t capacity)
        : m_capacity(capacity)
        , m_frames(capacity * channelCount)
    {
    }

    std::size_t capacity() const { return m_capacity; }

    Result<void, std::string> use(const std::string& path, int sampleRate, const VideoEditorAudioSourceOpener& open)
    {
        // Ranges cut from the same file keep the open source and the frames already decoded. The
        // rate is not compared, because the renderer passes the same one for its whole life.
        if (m_source && path == m_path)
            return {};
        // Dropped before opening, so that after a failed open there is no source and the next call
        // with the same path tries again.
        m_source.reset();
        m_path = path;
        m_count = 0;
        m_start = 0;
        m_sourceAt = 0;
        m_ended = false;
        auto opened = open(path, sampleRate);
        if (!opened)
            return Failure(opened.error());
        m_source = std::move(opened).value();
        return {};
    }

    // Makes frames first...last (last - first < capacity) available through `frame`.
    Result<void, std::string> cover(std::int64_t first, std::int64_t last)
    {
        if (!m_source)
            return Failure(std::string("No source is open."));
        const std::int64_t end = m_start + static_cast<std::int64_t>(m_count);
        // A window of frames 100 to 149 can serve a start anywhere from 100 to 150. At 150 nothing
        // is kept, but reading carries on without a seek; 151 or 99 begins a new window.
        if (first < m_start || first > end) {
            m_start = first;
            m_count = 0;
        } else {
            const auto dropped = static_cast<std::size_t>(first - m_start);
            // The kept frames move to the front so that the free room is one stretch at the end.
            // Source and destination may overlap, hence memmove.
            std::memmove(m_frames.data(), m_frames.data() + dropped * channelCount,
                (m_count - dropped) * channelCount * sizeof(float));
            m_count -= dropped;
            m_start = first;
        }
        // Each pass asks for as much as there is room for, not just up to `last`, so later blocks
        // can often be served from memory. Because `last - first` is below the capacity, there is
        // room left as long as a frame is missing.
        while (m_start + static_cast<std::int64_t>(m_count) <= last) {
            const std::int64_t next = m_start + static_cast<std::int64_t>(m_count);
            float* into = m_frames.data() + m_count * channelCount;
            const std::size_t room = m_capacity - m_count;
            // Interpolation at the very start of a file asks for frame -1. Such frames are filled
            // with silence here, so the source is not asked to seek below 0.
            if (next < 0) {
                const auto silent
                    = static_cast<std::size_t>(std::min<std::int64_t>(-next, static_cast<std::int64_t>(room)));
                std::fill(into, into + silent * channelCount, 0.0f);
                m_count += silent;
                continue;
            }
            // Only a jump causes a seek. A successful one also clears an earlier end of file, and
            // a failed one makes the source count as ended, which plays as silence.
            if (next != m_sourceAt) {
                m_ended = !m_source->seek(next);
                m_sourceAt = next;
            }
            std::size_t got = 0;
            if (!m_ended) {
                auto read = m_source->read(into, room);
                if (!read) {
                    // The rest of the window becomes silence and the error goes up. `m_sourceAt`
                    // stays at the failed frame, so when the lane plays on past the window, the
                    // mismatch leads to a seek and another attempt at reading.
                    m_ended = true;
                    std::fill(into, into + room * channelCount, 0.0f);
                    m_count += room;
                    return Failure(read.error());
                }
                got = read.value();
                // Only a read of 0 frames means the end; a short read just takes another pass of
                // the loop.
                m_ended = got == 0;
            }
            // Silence past the end is counted like decoded frames. The position therefore keeps
            // moving, and playing on stays silent without further seeks or reads.
            if (m_ended) {
                std::fill(into, into + room * channelCount, 0.0f);
                got = room;
            }
            m_count += got;
            m_sourceAt = next + static_cast<std::int64_t>(got);
        }
        return {};
    }

    // `index` must lie within the frames last covered; nothing is checked here. The pointer holds
    // until the next `cover`, which may move or overwrite the frames.
    const float* frame(std::int64_t index) const
    {
        return m_frames.data() + static_cast<std::size_t>(index - m_start) * channelCount;
    }

private:
    std::size_t m_capacity;
    std::vector<float> m_frames;
    std::unique_ptr<VideoEditorAudioSource> m_source;
    std::string m_path;
    std::int64_t m_start = 0; // the window's first frame
    std::size_t m_count = 0;
    std::int64_t m_sourceAt = 0; // where the source's next read starts
    bool m_ended = false;
};

// Catmull-Rom interpolation through four neighbouring samples, at `t` between y1 and y2.
float interpolate(float y0, float y1, float y2, float y3, float t)
{
    // The cubic passes through the middle samples: t = 0 gives y1 and t = 1 gives y2, since a + b
    // + c comes to y2 - y1. For samples 0, 0, 1, 1 and t = 0.5 it gives 0.5.
    const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
    const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c = -0.5f * y0 + 0.5f * y2;
    return ((a * t + b) * t + c) * t + y1;
}

} // namespace

VideoEditorAudioSourceOpener videoEditorDecodedAudioSources()
{
    return [](const std::string& path, int sampleRate) -> Result<std::unique_ptr<VideoEditorAudioSource>, std::string> {
        // The decoder is asked for the renderer's rate and channel count, so frame numbers in the
        // window are frames at that rate and nothing is converted later.
        auto decoder = AudioFileDecoder::open(path, sampleRate, static_cast<int>(channelCount));
        if (!decoder)
            return Failure(decoder.error());
        return std::unique_ptr<VideoEditorAudioSource>(
            std::make_unique<DecodedAudioSource>(std::move(decoder).value(), sampleRate));
    };
}

// Everything that has to survive from one block to the next is kept per lane, so a jump or a
// failure on one lane leaves the streams of the others alone.
struct VideoEditorAudioRenderer::Lane {
    Lane(VideoEditorAudioRenderLane lane, std::size_t windowFrames)
        : ranges(std::move(lane.ranges))
        , parameters(std::move(lane.parameters))
        , gain(parameters)
        , window(windowFrames)
    {
    }

    std::vector<VideoEditorCompositionRange> ranges;
    VideoEditorAudioLaneParameters parameters;
    // Must be declared after `parameters`: members are initialised in declaration order, and the
    // curve is built from that member, the argument having been moved from.
    GainCurve gain;
    SourceWindow window;
    std::unique_ptr<VideoEditorEqualizerTap> tap;
    // Empty until the first block, which therefore counts as the start of a stream.
    std::optional<std::int64_t> nextFrame; // where the lane's last block ended

    // The time stretcher of a spectral lane and where its stream stands.
    std::unique_ptr<TimeStretcher> stretcher;
    std::optional<std::size_t> stretchedRange;
    std::int64_t stretchedNextFrame = 0; // the timeline frame its next output belongs to
    // Runs ahead of the output, because the stretcher is fed before it gives frames back. It has
    // to be kept separately and cannot be worked out from `stretchedNextFrame`.
    std::int64_t stretchedSourceFrame = 0; // the source frame it reads next
    std::vector<float> stretchScratch;
};

VideoEditorAudioRenderer::VideoEditorAudioRenderer(std::vector<VideoEditorAudioRenderLane> lanes, Settings settings)
    : m_settings(std::move(settings))
{
    // The rate is used as a divisor and the block size sets every buffer, so both are raised to at
    // least 1 before anything is built from them.
    m_settings.sampleRate = std::max(m_settings.sampleRate, 1);
    m_settings.maxBlockFrames = std::max<std::size_t>(m_settings.maxBlockFrames, 1);
    if (!m_settings.sources)
        m_settings.sources = videoEditorDecodedAudioSources();
    if (m_settings.stretching == nullptr)
        m_settings.stretching = &TimeStretching::system();
    if (m_settings.effects == nullptr)
        m_settings.effects = &VideoEditorTapEffects::standard();
    const std::size_t block = m_settings.maxBlockFrames;
    // One buffer serves all lanes in turn, so two calls of `render` on the same renderer must not
    // overlap.
    m_laneBuffer.resize(block * channelCount);
    // For a block of 4096 frames this is 18432 + 8 = 18440. The 8 extra frames leave room for the
    // neighbours that interpolation reads; `renderRange` subtracts the same 8 when it sizes its
    // pieces.
    const auto windowFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(block) * widestSpeed)) + 8;
    for (VideoEditorAudioRenderLane& source : lanes) {
        auto lane = std::make_unique<Lane>(std::move(source), windowFrames);
        if (lane->parameters.tap) {
            lane->tap = VideoEditorEqualizerTap::make(
                lane->parameters.tap->segments, lane->parameters.tap->meter, *m_settings.effects);
            // `make` may give no tap, and the lane then goes straight to its gain.
            if (lane->tap)
                lane->tap->prepare(m_settings.sampleRate, static_cast<int>(channelCount), block);
        }
        lane->stretchScratch.resize(block * channelCount);
        m_lanes.push_back(std::move(lane));
    }
}

// Defined here because destroying the lanes needs the complete `Lane`, which the header only
// declares.
VideoEditorAudioRenderer::~VideoEditorAudioRenderer() = default;

Result<void, std::string> VideoEditorAudioRenderer::render(
    std::int64_t firstFrame, float* interleaved, std::size_t frames)
{
    // A longer request is shortened without an error, and the frames beyond the limit are not
    // written.
    frames = std::min(frames, m_settings.maxBlockFrames);
    std::fill(interleaved, interleaved + frames * channelCount, 0.0f);
    std::optional<std::string> failure;
    const int rate = m_settings.sampleRate;
    for (const std::unique_ptr<Lane>& lanePointer : m_lanes) {
        Lane& lane = *lanePointer;
        float* buffer = m_laneBuffer.data();
        // Gaps between ranges and ranges that fail write nothing, so without this the previous
        // lane's sound would show through.
        std::fill(buffer, buffer + frames * channelCount, 0.0f);
        const std::int64_t lastFrame = firstFrame + static_cast<std::int64_t>(frames);
        // The ranges that overlap the block.
        auto range = std::upper_bound(lane.ranges.begin(), lane.ranges.end(), firstFrame,
            [&](std::int64_t frame, const VideoEditorCompositionRange& candidate) {
                // Finds the first range that ends after the block starts. Ends rise with the order
                // of the ranges, which the binary search relies on. With ends at frames 100 and
                // 200, a block from 100 starts with the second range.
                return frame < frameAtOrAfter(candidate.timelineEnd(), rate);
            });
        for (; range != lane.ranges.end(); ++range) {
            // Cuts the range to the block. In a block from 0 to 4096, a range over frames 4000 to
            // 9000 gives 96 frames, written 4000 frames into the buffer.
            const std::int64_t begin = std::max(firstFrame, frameAtOrAfter(range->timelineStart, rate));
            const std::int64_t end = std::min(lastFrame, frameAtOrAfter(range->timelineEnd(), rate));
            if (frameAtOrAfter(range->timelineStart, rate) >= lastFrame)
                break;
            // A range can be too short to hold a frame: one from 10.2 to 10.8 frames has both
            // edges rounded to 11.
            if (begin >= end)
                continue;
            auto rendered = renderRange(lane, static_cast<std::size_t>(range - lane.ranges.begin()), begin,
                buffer + static_cast<std::size_t>(begin - firstFrame) * channelCount,
                static_cast<std::size_t>(end - begin));
            // The first failure is remembered while the remaining ranges and lanes still render.
            if (!rendered && !failure)
                failure = rendered.error();
        }
        // Compared before `nextFrame` is moved on; any block that does not begin where the last
        // one ended is reported to the tap as a new stream.
        const bool startOfStream = lane.nextFrame != firstFrame;
        lane.nextFrame = lastFrame;
        // The tap gets the whole block, silent parts included, and runs before the gain, so
        // volumes and fades do not change the level it works on.
        if (lane.tap)
            lane.tap->process(buffer, frames, startOfStream, static_cast<double>(firstFrame) / rate);
        for (std::size_t i = 0; i < frames; ++i) {
            // The gain is looked up for each frame by its timeline time, so a fade comes out the
            // same however the timeline is cut into blocks.
            const auto gain = static_cast<float>(
                lane.gain.at(static_cast<double>(firstFrame + static_cast<std::int64_t>(i)) / rate));
            interleaved[i * channelCount] += buffer[i * channelCount] * gain;
            interleaved[i * channelCount + 1] += buffer[i * channelCount + 1] * gain;
        }
    }
    if (failure)
        return Failure(*failure);
    return {};
}

Result<void, std::string> VideoEditorAudioRenderer::renderRange(
    Lane& lane, std::size_t rangeIndex, std::int64_t firstFrame, float* interleaved, std::size_t frames)
{
    const VideoEditorCompositionRange& range = lane.ranges[rangeIndex];
    // Both lengths serve as divisors further on, here for the speed and in `renderStretched` for
    // the ratio.
    if (range.timelineDuration.value <= 0 || range.sourceDuration.value <= 0)
        return {};
    if (auto opened = lane.window.use(range.sourcePath, m_settings.sampleRate, m_settings.sources); !opened)
        return opened;
    const bool sameSpeed = range.timelineDuration == range.sourceDuration;
    // A spectral lane needs the stretcher only when the lengths differ; at equal lengths the code
    // below reads the source at speed 1.
    if (lane.parameters.spectralPitch && !sameSpeed)
        return renderStretched(lane, rangeIndex, firstFrame, interleaved, frames);

    const double rate = m_settings.sampleRate;
    // Source length over timeline length: 4 s of source in 2 s of timeline is speed 2.
    const double speed
        = static_cast<double>(range.sourceDuration.value) / static_cast<double>(range.timelineDuration.value);
    const double sourceOrigin = range.sourceStart.seconds() * rate;
    const double timelineOrigin = range.timelineStart.seconds() * rate;
    // The source frame (fractional) under timeline frame `frame`.
    const auto sourcePosition
        = [&](std::int64_t frame) { return sourceOrigin + (static_cast<double>(frame) - timelineOrigin) * speed; };
    // Pieces short enough that their source frames fit in the window.
    const auto piece = std::max<std::size_t>(
        1, static_cast<std::size_t>(static_cast<double>(lane.window.capacity() - 8) / std::max(speed, 1e-9)));
    // With the default block of 4096 a piece is (18440 - 8) / speed frames: a whole block at speed
    // 4.5, and 2048 frames at speed 9, where the block takes two pieces.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t count = std::min(piece, frames - done);
        const std::int64_t from = firstFrame + static_cast<std::int64_t>(done);
        // Interpolation reads one frame before and two after each position. A piece whose
        // positions run from 10.5 to 20.5 needs source frames 9 to 22.
        const std::int64_t first = static_cast<std::int64_t>(std::floor(sourcePosition(from))) - 1;
        const std::int64_t last
            = static_cast<std::int64_t>(std::floor(sourcePosition(from + static_cast<std::int64_t>(count) - 1))) + 2;
        if (auto covered = lane.window.cover(first, last); !covered)
            return covered;
        float* out = interleaved + done * channelCount;
        for (std::size_t i = 0; i < count; ++i) {
            // Worked out from the frame number rather than by adding up the speed, so no rounding
            // error builds up and a seek gives the same position as playing through.
            const double position = sourcePosition(from + static_cast<std::int64_t>(i));
            const double whole = std::floor(position);
            const auto index = static_cast<std::int64_t>(whole);
            const auto t = static_cast<float>(position - whole);
            const float* y0 = lane.window.frame(index - 1);
            const float* y1 = lane.window.frame(index);
            const float* y2 = lane.window.frame(index + 1);
            const float* y3 = lane.window.frame(index + 2);
            // On a whole source frame the decoded sample is copied unchanged.
            for (std::size_t c = 0; c < channelCount; ++c)
                out[i * channelCount + c] = t == 0.0f ? y1[c] : interpolate(y0[c], y1[c], y2[c], y3[c], t);
        }
        done += count;
    }
    return {};
}

Result<void, std::string> VideoEditorAudioRenderer::renderStretched(
    Lane& lane, std::size_t rangeIndex, std::int64_t firstFrame, float* interleaved, std::size_t frames)
{
    const VideoEditorCompositionRange& range = lane.ranges[rangeIndex];
    const int rate = m_settings.sampleRate;
    const std::size_t block = m_settings.maxBlockFrames;
    // Made when the lane first meets a range to stretch, then reused for its later ranges. If
    // making it fails, the next such block tries again.
    if (!lane.stretcher) {
        auto made = m_settings.stretching->create(rate, static_cast<int>(channelCount), block);
        if (!made)
            return Failure(made.error());
        lane.stretcher = std::move(made).value();
    }
    TimeStretcher& stretcher = *lane.stretcher;
    // The inverse of the speed in `renderRange`: 2 s of source over 4 s of timeline is a ratio of
    // 2.
    const double ratio
        = static_cast<double>(range.timelineDuration.value) / static_cast<double>(range.sourceDuration.value);

    // The stream goes on where the last block left it, into the next range when that range carries on
    // in the same source; anything else starts it afresh at the source frame under `firstFrame`.
    bool continues = lane.stretchedRange && lane.stretchedNextFrame == firstFrame;
    if (continues && *lane.stretchedRange != rangeIndex) {
        const VideoEditorCompositionRange& previous = lane.ranges[*lane.stretchedRange];
        // The ranges must be neighbours and meet exactly both in the source and on the timeline.
        // Their speeds may differ, since the ratio is set again below without a reset.
        continues = *lane.stretchedRange + 1 == rangeIndex && previous.sourcePath == range.sourcePath
            && previous.sourceStart + previous.sourceDuration == range.sourceStart
            && previous.timelineEnd() == range.timelineStart;
    }
    float* scratch = lane.stretchScratch.data();
    const auto feed = [&]() -> Result<void, std::string> {
        // At most one block is fed at a time, the size the stretcher was created for and one that
        // fits in the window.
        const std::size_t wanted = std::min(stretcher.samplesRequired(), block);
        const std::int64_t first = lane.stretchedSourceFrame;
        if (auto covered = lane.window.cover(first, first + static_cast<std::int64_t>(wanted) - 1); !covered)
            return covered;
        stretcher.process(lane.window.frame(first), wanted);
        lane.stretchedSourceFrame += static_cast<std::int64_t>(wanted);
        return {};
    };
    // Gives up on a stretcher that stops producing output rather than spinning.
    constexpr int patience = 4096;

    stretcher.setTimeRatio(ratio);
    if (!continues) {
        stretcher.reset();
        stretcher.setTimeRatio(ratio);
        const double timelineOffset = static_cast<double>(firstFrame) / rate - range.timelineStart.seconds();
        // Timeline time shrinks by the ratio to become source time. For a range at 10 s with
        // source start 3 s and ratio 2, a block at 14 s starts at 3 + 4 / 2 = 5 s, frame 240000 at
        // a rate of 48000.
        lane.stretchedSourceFrame
            = static_cast<std::int64_t>(std::llround((range.sourceStart.seconds() + timelineOffset / ratio) * rate));
        // The scratch buffer may still hold output discarded at an earlier start, and the padding
        // has to be silence.
        std::fill(scratch, scratch + block * channelCount, 0.0f);
        for (std::size_t pad = stretcher.startPad(); pad > 0;) {
            const std::size_t count = std::min(pad, block);
            stretcher.process(scratch, count);
            pad -= count;
        }
        int tries = 0;
        // The stretcher's first output is its delay. It is thrown away so that the next frame
        // retrieved belongs to `firstFrame`.
        for (std::size_t delay = stretcher.startDelay(); delay > 0 && tries < patience; ++tries) {
            if (const std::size_t available = stretcher.available(); available > 0) {
                delay -= stretcher.retrieve(scratch, std::min({available, delay, block}));
                continue;
            }
            if (auto fed = feed(); !fed)
                return fed;
        }
    }
    lane.stretchedRange = rangeIndex;
    std::size_t produced = 0;
    // Ready output is taken before more is fed, and what is left over waits in the stretcher for
    // the next block. If the tries run out, the remaining frames keep the silence `render` put
    // there.
    for (int tries = 0; produced < frames && tries < patience; ++tries) {
        if (const std::size_t available = stretcher.available(); available > 0) {
            produced += stretcher.retrieve(
                interleaved + produced * channelCount, std::min({available, frames - produced, block}));
            continue;
        }
        if (auto fed = feed(); !fed)
            return fed;
    }
    // Not reached when a feed fails. A stream that was continuing then keeps its old frame number,
    // so the following block does not match and starts afresh.
    lane.stretchedNextFrame = firstFrame + static_cast<std::int64_t>(frames);
    return {};
}

} // namespace quillfen
