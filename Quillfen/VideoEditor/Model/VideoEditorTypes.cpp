// The video project's value records: output sizes and presets, the equalizer's macro positions, the
// tracks of a new project, and the clips derived from a clip (copy, split, detached sound), which all
// pass one normalisation that brings every field back into its range.

#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"

#include "Quillfen/VideoEditor/Model/VideoEditorClamping.h"

#include <algorithm>
#include <cmath>

namespace quillfen {

namespace {

using videoeditor::finiteClamped;

struct Box {
    double width;
    double height;
};

// The boxes are all landscape; renderSize turns them for standing aspects.
Box baseBox(VideoEditorExportResolution resolution)
{
    switch (resolution) {
    case VideoEditorExportResolution::uhd8K:
        return {7680, 4320};
    case VideoEditorExportResolution::uhd4K:
        return {3840, 2160};
    case VideoEditorExportResolution::fullHD:
        return {1920, 1080};
    case VideoEditorExportResolution::hd:
        return {1280, 720};
    }
    return {1920, 1080};
}

// Halving, flooring and doubling drops an odd unit, so 607.5 becomes 606, and anything under 2
// becomes 2.
int evenAtLeastTwo(double length)
{
    const int even = static_cast<int>(std::floor(length / 2)) * 2;
    return std::max(even, 2);
}

// The larger of `value` and 0, 0 when it is not a number.
double nonNegative(double value)
{
    return value > 0 ? value : 0;
}

// The clip normalisation: every range re-established from whatever `source` holds, a fresh id, the
// keyframes held within the source, the time map rebuilt and the fades fitted into the new length.
VideoEditorClip normalizedCopy(const VideoEditorClip& source)
{
    // The order of the steps matters: the source length bounds keyframes and trims, these shape
    // the time map, and the map's length bounds the fades.
    VideoEditorClip clip = source;
    clip.id = Uuid::random();
    clip.sourceDuration = std::max(source.sourceDuration, VideoEditorClip::minimumSourceDuration);
    // std::max returns its first argument when that is NaN, so the line above does not catch it.
    if (std::isnan(source.sourceDuration))
        clip.sourceDuration = VideoEditorClip::minimumSourceDuration;

    clip.volume = finiteClamped(source.volume, 0, 3, 1);
    clip.opacity = finiteClamped(source.opacity, 0, 1, 1);
    clip.brightness = finiteClamped(source.brightness, -1, 1, 0);
    clip.exposure = finiteClamped(source.exposure, -2, 2, 0);
    clip.saturation = finiteClamped(source.saturation, 0, 2, 1);
    clip.cropScale = finiteClamped(source.cropScale, 1, 4, 1);
    // The offset range follows from the scale already clamped: none at scale 1, up to 1 either way
    // at scale 3.
    const double travel = std::max((clip.cropScale - 1) / 2, 0.0);
    clip.cropOffset.x = finiteClamped(source.cropOffset.x, -travel, travel, 0);
    clip.cropOffset.y = finiteClamped(source.cropOffset.y, -travel, travel, 0);

    const bool audio = clip.kind == VideoEditorMediaKind::audio;
    if (audio)
        clip.orientation = {};

    VideoEditorClipAnimation& animation = clip.animation;
    animation.rate = finiteClamped(source.animation.rate, 0.1, 4, 1);
    // Keyframes past the source end are moved onto it rather than removed.
    auto heldWithinSource = [&](std::vector<VideoEditorKeyframe> keyframes) {
        for (VideoEditorKeyframe& keyframe : keyframes)
            keyframe.time = std::min(keyframe.time, clip.sourceDuration);
        return keyframes;
    };
    // An audio clip has no picture to pan over, so its pan list is emptied while its speed
    // keyframes stay.
    animation.setKeyframes(audio ? std::vector<VideoEditorKeyframe>{} : heldWithinSource(source.animation.pan),
        VideoEditorKeyframeProperty::cropPan);
    animation.setKeyframes(heldWithinSource(source.animation.speed), VideoEditorKeyframeProperty::speed);

    if (clip.waveformPeaks.size() > VideoEditorClip::maximumWaveformPeaks)
        clip.waveformPeaks.resize(VideoEditorClip::maximumWaveformPeaks);
    // The comparison is false for NaN, so such a peak becomes 0 like a negative one.
    for (float& peak : clip.waveformPeaks)
        peak = peak > 0 ? std::min(peak, 1.0f) : 0.0f;

    clip.sound.normalize();
    clip.color.normalize();

    // An unset start stays unset; a negative or NaN one becomes 0.
    if (clip.timelineStart && !(*clip.timelineStart >= 0))
        clip.timelineStart = 0.0;

    // The start trim is settled first and the end trim gets what is left, so at least 0.05 s of
    // source remains. With a 10 s source and trims of 8 and 5, the end trim shrinks to 1.95.
    clip.trimStart = std::min(
        std::max(clip.sourceDuration - VideoEditorClip::minimumSourceDuration, 0.0), nonNegative(source.trimStart));
    clip.trimEnd
        = std::min(std::max(clip.sourceDuration - clip.trimStart - VideoEditorClip::minimumSourceDuration, 0.0),
            nonNegative(source.trimEnd));

    // The stored map may describe other trims or speeds, and the fades below need the new length.
    clip.rebuildTimeMap();
    const double duration = clip.timelineDuration();
    // The fade in has priority: on a 4 s clip, two fades of 3 s become 3 and 1.
    clip.fadeIn = std::min(duration, nonNegative(source.fadeIn));
    clip.fadeOut = std::min(std::max(duration - clip.fadeIn, 0.0), nonNegative(source.fadeOut));
    return clip;
}

} // namespace

std::string exportPreset(VideoEditorExportResolution resolution, VideoEditorFrameRate frameRate)
{
    switch (resolution) {
    case VideoEditorExportResolution::uhd8K:
        return "HEVC7680x4320";
    case VideoEditorExportResolution::uhd4K:
        // The comparison is strict, so a frame lasting exactly 1/30 s takes the plain preset.
        return frameDuration(frameRate) < 1.0 / 30.0 ? "HEVC3840x2160" : "3840x2160";
    case VideoEditorExportResolution::fullHD:
        return "1920x1080";
    case VideoEditorExportResolution::hd:
        return "1280x720";
    }
    return "1920x1080";
}

double ratio(VideoEditorCropAspect aspect)
{
    switch (aspect) {
    case VideoEditorCropAspect::cinema:
        return 21.0 / 9.0;
    case VideoEditorCropAspect::widescreen:
        return 16.0 / 9.0;
    case VideoEditorCropAspect::photo:
        return 3.0 / 2.0;
    case VideoEditorCropAspect::classic:
        return 4.0 / 3.0;
    case VideoEditorCropAspect::print:
        return 5.0 / 4.0;
    case VideoEditorCropAspect::square:
        return 1;
    case VideoEditorCropAspect::portrait:
        return 4.0 / 5.0;
    case VideoEditorCropAspect::vertical:
        return 9.0 / 16.0;
    }
    return 16.0 / 9.0;
}

VideoEditorRenderSize renderSize(VideoEditorCropAspect aspect, VideoEditorExportResolution resolution)
{
    const Box box = baseBox(resolution);
    const double r = ratio(aspect);
    const bool standing = aspect == VideoEditorCropAspect::portrait || aspect == VideoEditorCropAspect::vertical;
    // The height is the largest that keeps both sides in the box, with the box's sides swapped for
    // standing aspects. At full HD, square gives 1080 by 1080 and 9:16 gives min(1080 / 0.5625,
    // 1920) = 1920 high and 1080 wide. The returned ratio is the exact aspect, not that of the
    // rounded sides.
    const double height = standing ? std::min(box.height / r, box.width) : std::min(box.width / r, box.height);
    return {evenAtLeastTwo(r * height), evenAtLeastTwo(height), r};
}

VideoEditorEqualizer::VideoEditorEqualizer(std::vector<double> values)
{
    if (values.size() > static_cast<std::size_t>(bandCount))
        values.resize(bandCount);
    for (double& gain : values)
        gain = finiteClamped(gain, -maximumGain, maximumGain, 0);
    // Shorter lists are padded only here, after the given values have been clamped.
    values.resize(bandCount, 0.0);
    gains = std::move(values);
}

const std::vector<double>& VideoEditorEqualizer::bandFrequencies()
{
    static const std::vector<double> frequencies{20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500,
        630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    return frequencies;
}

const std::vector<int>& VideoEditorEqualizer::positionBands()
{
    // These indices point into bandFrequencies: 63, 250, 1000, 4000 and 16000 Hz, six bands apart.
    static const std::vector<int> bands{5, 11, 17, 23, 29};
    return bands;
}

// The other four anchors are read from the present gains before any band is overwritten. Gains set
// by hand between anchors are lost, as every band is rewritten. A negative position is ignored
// too.
void VideoEditorEqualizer::setPosition(int position, double gain)
{
    const std::vector<int>& bands = positionBands();
    if (position < 0 || position >= static_cast<int>(bands.size()))
        return;
    std::vector<double> anchors;
    for (int band : bands)
        anchors.push_back(static_cast<std::size_t>(band) < gains.size() ? gains[static_cast<std::size_t>(band)] : 0);
    anchors[static_cast<std::size_t>(position)] = finiteClamped(gain, -maximumGain, maximumGain, 0);

    for (std::size_t i = 0; i < gains.size(); ++i) {
        const int band = static_cast<int>(i);
        // Bands outside the outermost anchors have nothing to interpolate towards and take the
        // nearest anchor's gain.
        if (band <= bands.front()) {
            gains[i] = anchors.front();
        } else if (band >= bands.back()) {
            gains[i] = anchors.back();
        } else {
            // The search stops at the first anchor at or past the band, which exists because bands
            // from the last anchor on were handled above. With 0 dB at band 5 and 6 dB at band 11,
            // band 8 gets 3 dB.
            std::size_t k = 1;
            while (bands[k] < band)
                ++k;
            const double below = anchors[k - 1];
            gains[i] = below
                + static_cast<double>(band - bands[k - 1]) / static_cast<double>(bands[k] - bands[k - 1])
                    * (anchors[k] - below);
        }
    }
}

bool VideoEditorEqualizer::isFlat() const
{
    return std::all_of(gains.begin(), gains.end(), [](double gain) { return std::abs(gain) < 0.001; });
}

std::vector<VideoEditorTrack> VideoEditorTrack::defaultPair()
{
    return {
        {Uuid::random(), VideoEditorMediaKind::video, "VIDEO 1"},
        {Uuid::random(), VideoEditorMediaKind::audio, "AUDIO 1"},
    };
}

// Has to run after a change to the animation, the trims or the source length, as timelineDuration,
// split and the keyframe marks read the stored map.
void VideoEditorClip::rebuildTimeMap()
{
    timeMap = VideoEditorTimeMap(animation, trimStart, sourceDuration - trimEnd);
}

VideoEditorClip VideoEditorClip::duplicated() const
{
    return normalizedCopy(*this);
}

// The head keeps this clip's id and timeline start; the tail gets a new id and no start, leaving
// its placement to the caller. This clip is unchanged.
std::optional<std::pair<VideoEditorClip, VideoEditorClip>> VideoEditorClip::split(double fraction) const
{
    if (timeMap.segments.empty())
        return std::nullopt;
    const double duration = timelineDuration();
    const double cut = fraction <= 0 ? 0 : (fraction > 1 ? duration : fraction * duration);
    // The negated test also refuses a NaN fraction. Fractions at or beyond either end leave one
    // part empty and are refused as well.
    if (!(cut >= minimumSourceDuration && duration - cut >= minimumSourceDuration))
        return std::nullopt;
    // The fraction counts timeline time, while trims count source time. For an untrimmed 10 s
    // source at speed 2, half of the 5 s clip is 2.5 s, which is source second 5.
    const double sourceCut = timeMap.sourceTime(cut);

    VideoEditorClip head = *this;
    // The head skips the normalisation, which would change its id, so its trim, map and fades are
    // set by hand. trimEnd is measured back from the source's end.
    head.trimEnd = sourceDuration - sourceCut;
    head.timeMap = VideoEditorTimeMap(animation, trimStart, sourceCut);
    // The cut edge gets no fade on either side: the fade in stays with the head and the fade out
    // goes to the tail.
    head.fadeOut = 0;
    head.fadeIn = std::min(nonNegative(fadeIn), head.timelineDuration());

    // The copied time map is still that of the whole clip until normalizedCopy rebuilds it from
    // the new trim start.
    VideoEditorClip tailSource = *this;
    tailSource.trimStart = sourceCut;
    tailSource.fadeIn = 0;
    tailSource.timelineStart = std::nullopt;
    return std::pair{std::move(head), normalizedCopy(tailSource)};
}

std::optional<VideoEditorClip> VideoEditorClip::detachedAudioCopy() const
{
    if (kind != VideoEditorMediaKind::video || !hasAudio || !includesAudio)
        return std::nullopt;
    // Trims, speed, volume, fades and sound settings carry over, so the copy runs as long as the
    // picture. Picture settings go back to neutral, and the normalisation drops the pan keyframes
    // once the kind is audio.
    VideoEditorClip source = *this;
    source.title = title + " Audio";
    source.kind = VideoEditorMediaKind::audio;
    source.opacity = 1;
    source.brightness = 0;
    source.exposure = 0;
    source.saturation = 1;
    source.cropScale = 1;
    source.cropOffset = {};
    source.orientation = {};
    source.color = VideoEditorColor{};
    // The copied track and start belong to the video clip, so both are cleared for the caller to
    // fill.
    source.trackID = std::nullopt;
    source.timelineStart = std::nullopt;
    return normalizedCopy(source);
}

} // namespace quillfen
