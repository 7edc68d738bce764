// The per-clip processing of an audio lane.

#include "Quillfen/VideoEditor/Render/VideoEditorEqualizerTap.h"

#include "Quillfen/VideoEditor/Render/VideoEditorDynamicsProcessor.h"
#include "Quillfen/VideoEditor/Render/VideoEditorGraphicEqualizer.h"
#include "Quillfen/VideoEditor/Render/VideoEditorOutputMeter.h"
#include "Quillfen/VideoEditor/Render/VideoEditorSoundDSP.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

// Runs a lane's blocks through the settings of whichever clip is playing, and holds the
// compression presets those clips choose from. `prepare` makes the stages for one stream format,
// and `process` then cuts each block at clip borders. For every slice `activateSegment` switches
// the stages to the clip found at that time, and `processSlice` applies them. The active index and
// the two use flags link these steps: they change only when the clip does, so filter state runs on
// from block to block within a clip. The finished block goes to the meter last.
std::optional<VideoEditorCompressorSettings> videoEditorCompressorSettings(VideoEditorCompression compression)
{
    switch (compression) {
    case VideoEditorCompression::off:
        return std::nullopt;
    case VideoEditorCompression::gentle:
        // The values follow the struct's order, threshold and head room first. Their sum is the
        // ceiling the output approaches: -6 dB here, -16 for balanced and -24 for strong. An
        // expansion ratio of 1 leaves quiet sound alone.
        return VideoEditorCompressorSettings{-18, 12, 0.01, 0.1, 1, -100, 0};
    case VideoEditorCompression::balanced:
        return VideoEditorCompressorSettings{-24, 8, 0.01, 0.1, 1, -100, 0};
    case VideoEditorCompression::strong:
        return VideoEditorCompressorSettings{-30, 6, 0.005, 0.15, 1, -100, 0};
    }
    return std::nullopt;
}

bool VideoEditorEqualizerSegment::isNeutral() const
{
    // Volume and fades don't count, since the tap never applies them to the sound; a time map
    // alone doesn't either, as only the sound settings use it.
    return equalizer.isFlat() && compression == VideoEditorCompression::off && sound.isNeutral();
}

std::unique_ptr<VideoEditorTapEffect> VideoEditorTapEffects::makeEqualizer(double sampleRate, int channels, std::size_t)
{
    return std::make_unique<VideoEditorGraphicEqualizer>(sampleRate, channels);
}

std::unique_ptr<VideoEditorTapEffect> VideoEditorTapEffects::makeCompressor(
    double sampleRate, int channels, std::size_t)
{
    return std::make_unique<VideoEditorDynamicsProcessor>(sampleRate, channels);
}

std::unique_ptr<VideoEditorTapSoundProcessor> VideoEditorTapEffects::makeSoundProcessor()
{
    return std::make_unique<VideoEditorSoundDSP>();
}

VideoEditorTapEffects& VideoEditorTapEffects::standard()
{
    // Made on the first call and shared by all taps that use the default stages.
    static VideoEditorTapEffects effects;
    return effects;
}

bool VideoEditorEqualizerTap::needed(const std::vector<VideoEditorEqualizerSegment>& segments, bool metered)
{
    // Without a meter a lane whose clips need no processing plays untouched; a metered lane always has a
    // tap, so that the meter hears it, silence included.
    return metered || std::any_of(segments.begin(), segments.end(), [](const VideoEditorEqualizerSegment& segment) {
        return !segment.isNeutral();
    });
}

std::unique_ptr<VideoEditorEqualizerTap> VideoEditorEqualizerTap::make(
    std::vector<VideoEditorEqualizerSegment> segments, std::shared_ptr<VideoEditorOutputMeter> meter,
    VideoEditorTapEffects& effects)
{
    if (!needed(segments, meter != nullptr))
        return nullptr;
    // The constructor is private, so `std::make_unique` could not reach it.
    return std::unique_ptr<VideoEditorEqualizerTap>(
        new VideoEditorEqualizerTap(std::move(segments), std::move(meter), effects));
}

// Only a reference to `effects` is kept, and `prepare` calls it again, so it must outlive the tap.
// The sound processor is made once here and survives `unprepare`, unlike the other two stages.
VideoEditorEqualizerTap::VideoEditorEqualizerTap(std::vector<VideoEditorEqualizerSegment> segments,
    std::shared_ptr<VideoEditorOutputMeter> meter, VideoEditorTapEffects& effects)
    : m_segments(std::move(segments))
    , m_meter(std::move(meter))
    , m_effects(effects)
    , m_sound(effects.makeSoundProcessor())
{
}

VideoEditorEqualizerTap::~VideoEditorEqualizerTap()
{
    unprepare();
}

void VideoEditorEqualizerTap::prepare(double sampleRate, int channels, std::size_t maxFrames)
{
    // Preparing again drops the stages of the old format and forgets the active clip, so the next
    // slice configures the new stages.
    unprepare();
    m_sampleRate = std::max(sampleRate, 1.0);
    m_channels = std::max(channels, 1);
    if (m_sound)
        m_sound->configure(m_sampleRate, m_channels);
    if (m_meter)
        m_meterLane = m_meter->makeLane(m_meterID, m_sampleRate);
    const auto any = [&](auto needs) { return std::any_of(m_segments.begin(), m_segments.end(), needs); };
    if (any([](const VideoEditorEqualizerSegment& segment) { return !segment.equalizer.isFlat(); }))
        m_equalizer = m_effects.makeEqualizer(m_sampleRate, m_channels, maxFrames);
    if (any([](const VideoEditorEqualizerSegment& segment) {
            return segment.compression != VideoEditorCompression::off;
        }))
        m_compressor = m_effects.makeCompressor(m_sampleRate, m_channels, maxFrames);
    m_prepared = true;
}

void VideoEditorEqualizerTap::unprepare()
{
    m_prepared = false;
    // The lane stays in the meter until the meter is cleared.
    m_meterLane.reset();
    m_equalizer.reset();
    m_compressor.reset();
    m_activeSegment.reset();
    m_usesEqualizer = false;
    m_usesCompression = false;
}

std::optional<std::size_t> VideoEditorEqualizerTap::segmentIndex(
    const std::vector<VideoEditorEqualizerSegment>& segments, double time)
{
    // The search keeps to the half-open range [lo, hi). With clips 0-2, 2-5 and 7-9, time 2 finds
    // index 1 at once, because an end belongs to the next clip; time 5 moves lo to 2, then hi to
    // 2, and finds none.
    std::size_t lo = 0;
    std::size_t hi = segments.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (time < segments[mid].start)
            hi = mid;
        else if (time >= segments[mid].end)
            lo = mid + 1;
        else
            return mid;
    }
    return std::nullopt;
}

void VideoEditorEqualizerTap::process(float* interleaved, std::size_t frames, bool startOfStream, double time)
{
    // Done before the early return below, so even an empty first block clears the state.
    // Forgetting the active clip makes the next slice configure its stages again.
    if (startOfStream) {
        if (m_equalizer)
            m_equalizer->reset();
        if (m_compressor)
            m_compressor->reset();
        m_activeSegment.reset();
        m_usesEqualizer = false;
        m_usesCompression = false;
    }
    // A NaN time would fail both comparisons in `segmentIndex` and so match a clip; it is turned
    // away here.
    if (!m_prepared || frames == 0 || !std::isfinite(time))
        return;

    std::size_t done = 0;
    while (done < frames) {
        // Counted from the block's start rather than added up slice by slice, so rounding errors
        // don't pile up.
        const double sliceTime = time + static_cast<double>(done) / m_sampleRate;
        activateSegment(sliceTime);
        std::optional<double> boundary;
        if (m_activeSegment) {
            boundary = m_segments[*m_activeSegment].end;
        } else {
            // In a gap the slice runs up to the next clip; the list is sorted, so the first later
            // start is the nearest. After the last clip there is no boundary and the rest is one
            // slice.
            const auto next = std::find_if(m_segments.begin(), m_segments.end(),
                [&](const VideoEditorEqualizerSegment& segment) { return segment.start > sliceTime; });
            if (next != m_segments.end())
                boundary = next->start;
        }
        const std::size_t left = frames - done;
        std::size_t length = left;
        if (boundary) {
            // A boundary less than a frame away still gives a slice of one frame.
            const double toBoundary = std::ceil((*boundary - sliceTime) * m_sampleRate - 0.000001);
            // A border 0.01 s ahead at 48000 gives 480 frames; the small amount subtracted above
            // keeps a rounding error from making it 481. A length of 0 would stall the loop, hence
            // at least 1, and the cap keeps a huge distance within what the integer cast can hold.
            length = toBoundary < 1 ? 1 : std::min(left, static_cast<std::size_t>(std::min(toBoundary, 1e15)));
        }
        processSlice(interleaved + done * static_cast<std::size_t>(m_channels), length, sliceTime);
        done += length;
    }
    // Recorded once all slices are done, so the meter hears the processed sound, with gaps between
    // clips included.
    if (m_meterLane)
        m_meterLane->record(interleaved, frames, m_channels, time, &m_segments);
}

void VideoEditorEqualizerTap::activateSegment(double time)
{
    const std::optional<std::size_t> found = segmentIndex(m_segments, time);
    // Also true when both are empty, so a gap that spans several blocks changes nothing.
    if (found == m_activeSegment)
        return;
    m_activeSegment = found;
    const VideoEditorEqualizerSegment* segment = found ? &m_segments[*found] : nullptr;
    if (m_sound)
        m_sound->update(segment ? segment->sound : VideoEditorSound{});
    m_usesEqualizer = segment && !segment->equalizer.isFlat();
    m_usesCompression = segment && segment->compression != VideoEditorCompression::off;
    // Every change of clip starts the stages afresh: no filter or envelope state crosses a boundary.
    if (m_equalizer) {
        m_equalizer->reset();
        if (m_usesEqualizer)
            m_equalizer->configure(*segment);
    }
    if (m_compressor) {
        m_compressor->reset();
        if (m_usesCompression)
            m_compressor->configure(*segment);
    }
}

// The compressor follows the equaliser and so reacts to the equalised level; the sound settings
// come last. In a gap both flags are false and no clip is active, so the samples pass unchanged.
void VideoEditorEqualizerTap::processSlice(float* interleaved, std::size_t frames, double time)
{
    if (m_usesEqualizer && m_equalizer)
        m_equalizer->process(interleaved, frames);
    if (m_usesCompression && m_compressor)
        m_compressor->process(interleaved, frames);
    if (m_activeSegment && m_sound) {
        const VideoEditorEqualizerSegment& segment = m_segments[*m_activeSegment];
        if (!segment.sound.isNeutral())
            m_sound->process(interleaved, frames, segment.timeMap ? &*segment.timeMap : nullptr, time, segment.start);
    }
}

} // namespace quillfen
