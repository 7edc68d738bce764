// The per-frame picture of a composition: corrections, fades, grade, orientation, crop zoom and pan, the
// cut to the output, text clips and captions, on whole rows in linear light.

#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"

#include "Quillfen/Foundation/SrgbTransfer.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewColorState.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewCropState.h"
#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen {

namespace {

// Rec. 709 luma weights, which the saturation control mixes towards.
constexpr float lumaRed = 0.2125f;
constexpr float lumaGreen = 0.7154f;
constexpr float lumaBlue = 0.0721f;

// x' = a·x + b·y + c, y' = d·x + e·y + f.
struct Affine {
    double a = 1, b = 0, c = 0;
    double d = 0, e = 1, f = 0;

    // This map after `first`.
    Affine after(const Affine& first) const
    {
        return {a * first.a + b * first.d, a * first.b + b * first.e, a * first.c + b * first.f + c,
            d * first.a + e * first.d, d * first.b + e * first.e, d * first.c + e * first.f + f};
    }
    static Affine translation(double x, double y) { return {1, 0, x, 0, 1, y}; }
    static Affine scaling(double x, double y) { return {x, 0, 0, 0, y, 0}; }
};

// The inverse of the orientation transform for a picture of `width` × `height`: from a point of the
// oriented picture to the point of the source it shows (y downwards). A quarter turn clockwise takes
// a vector (x, y) to (−y, x); the mirror follows the turn; the result is fitted into the frame.
Affine inverseOrientation(const VideoEditorOrientation& orientation, double width, double height)
{
    const int turns = orientation.quarterTurns & 3;
    const bool odd = (turns & 1) != 0;
    const double turnedWidth = odd ? height : width;
    const double turnedHeight = odd ? width : height;
    const double k = std::min(height / turnedHeight, width / turnedWidth);
    // Undo the fit, then the mirror, then the turns (each inverse turn takes (x, y) to (y, −x)).
    Affine undo = Affine::scaling(1 / k, 1 / k).after(Affine::translation(-width / 2, -height / 2));
    if (orientation.flippedHorizontally)
        undo = Affine::scaling(-1, 1).after(undo);
    for (int i = 0; i < turns; ++i)
        undo = Affine{0, 1, 0, -1, 0, 0}.after(undo);
    return Affine::translation(width / 2, height / 2).after(undo);
}

using Tap = VideoEditorCompositorWorkspace::Tap;

void computeTaps(
    std::vector<Tap>& taps, int count, double scale, double offset, int sourceLength, int stride, bool blackOutside)
{
    taps.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double position = scale * (i + 0.5) + offset;
        Tap& tap = taps[static_cast<std::size_t>(i)];
        tap.inside = !blackOutside || (position >= 0 && position <= sourceLength);
        const double centre = position - 0.5;
        const double floorValue = std::floor(centre);
        int index = static_cast<int>(std::clamp(floorValue, -1.0, static_cast<double>(sourceLength)));
        tap.weight = static_cast<float>(std::clamp(centre - floorValue, 0.0, 1.0));
        const int lo = std::clamp(index, 0, sourceLength - 1);
        const int hi = std::clamp(index + 1, 0, sourceLength - 1);
        tap.first = lo * stride;
        tap.second = hi * stride;
    }
}

struct Corrections {
    double brightness = 0;
    double exposure = 0;
    double saturation = 1;
    const VideoEditorColor* color = nullptr;
};

// Decodes `source` into linear light with the corrections and fade folded into one 3 × 3 matrix and an
// offset per row.
void decodeCorrected(const VideoImage& source, std::vector<float>& out, const Corrections& c, double fade, bool correct)
{
    const SrgbByteTables& t = SrgbByteTables::shared();
    const std::size_t count = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    out.resize(count * 3);
    float* dst = out.data();
    const std::uint32_t* src = source.pixels.data();
    if (!correct) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t p = src[i];
            dst[3 * i] = t.toLinear[(p >> 16) & 0xff];
            dst[3 * i + 1] = t.toLinear[(p >> 8) & 0xff];
            dst[3 * i + 2] = t.toLinear[p & 0xff];
        }
        return;
    }
    const float s = static_cast<float>(c.saturation);
    const float gain = static_cast<float>(std::exp2(c.exposure) * fade);
    // out = gain · (s·in + (1 − s)·luma(in) + brightness)
    const float rest = 1 - s;
    const float m[9] = {gain * (s + rest * lumaRed), gain * rest * lumaGreen, gain * rest * lumaBlue,
        gain * rest * lumaRed, gain * (s + rest * lumaGreen), gain * rest * lumaBlue, gain * rest * lumaRed,
        gain * rest * lumaGreen, gain * (s + rest * lumaBlue)};
    const float offset = gain * static_cast<float>(c.brightness);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = src[i];
        const float r = t.toLinear[(p >> 16) & 0xff];
        const float g = t.toLinear[(p >> 8) & 0xff];
        const float b = t.toLinear[p & 0xff];
        dst[3 * i] = m[0] * r + m[1] * g + m[2] * b + offset;
        dst[3 * i + 1] = m[3] * r + m[4] * g + m[5] * b + offset;
        dst[3 * i + 2] = m[6] * r + m[7] * g + m[8] * b + offset;
    }
}

// Composites `image`, scaled by `scale` with its top-left corner at (left, top), over the picture of
// `width` × `height` in linear light, its alpha multiplied by `alpha`.
void compositeOverlay(std::vector<float>& picture, int width, int height, const VideoEditorOverlayImage& image,
    double scale, double left, double top, float alpha)
{
    if (image.isEmpty() || !(scale > 0) || alpha <= 0)
        return;
    const double right = left + image.width * scale;
    const double bottom = top + image.height * scale;
    const int x0 = std::max(0, static_cast<int>(std::floor(left)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(right)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(bottom)));
    if (x0 >= x1 || y0 >= y1)
        return;
    // Outside the image is transparent: sample a border of one transparent pixel.
    auto fetch = [&](int x, int y, int channel) -> float {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return 0;
        return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + channel];
    };
    const double inverse = 1 / scale;
    for (int y = y0; y < y1; ++y) {
        const double v = (y + 0.5 - top) * inverse - 0.5;
        const int iy = static_cast<int>(std::floor(v));
        const float fy = static_cast<float>(v - iy);
        float* row = picture.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = x0; x < x1; ++x) {
            const double u = (x + 0.5 - left) * inverse - 0.5;
            const int ix = static_cast<int>(std::floor(u));
            const float fx = static_cast<float>(u - ix);
            float sample[4];
            for (int ch = 0; ch < 4; ++ch) {
                const float top0 = fetch(ix, iy, ch) + fx * (fetch(ix + 1, iy, ch) - fetch(ix, iy, ch));
                const float bottom0 = fetch(ix, iy + 1, ch) + fx * (fetch(ix + 1, iy + 1, ch) - fetch(ix, iy + 1, ch));
                sample[ch] = (top0 + fy * (bottom0 - top0)) * alpha;
            }
            const float keep = 1 - sample[3];
            float* px = row + static_cast<std::size_t>(x) * 3;
            px[0] = sample[0] + keep * px[0];
            px[1] = sample[1] + keep * px[1];
            px[2] = sample[2] + keep * px[2];
        }
    }
}

} // namespace

VideoEditorOverlayImage videoEditorOverlayImage(const VideoImage& image)
{
    VideoEditorOverlayImage overlay;
    if (image.isEmpty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return overlay;
    overlay.width = image.width;
    overlay.height = image.height;
    overlay.rgba.resize(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        const double alpha = static_cast<double>(p >> 24) / 255;
        float* out = overlay.rgba.data() + i * 4;
        out[3] = static_cast<float>(alpha);
        for (int ch = 0; ch < 3; ++ch) {
            const double premultiplied = static_cast<double>((p >> (16 - 8 * ch)) & 0xff) / 255;
            const double straight = alpha > 0 ? std::min(premultiplied / alpha, 1.0) : 0.0;
            out[ch] = static_cast<float>(srgbToLinear(straight) * alpha);
        }
    }
    return overlay;
}

namespace {

class IdentityColorGrader final : public VideoEditorColorGrader {
public:
    bool isNeutral(const VideoEditorColor&) const override { return true; }
    void apply(const VideoEditorColor&, float*, int) const override { }
};

class EmptyCaptionSource final : public VideoEditorCaptionSource {
public:
    const VideoEditorOverlayImage* captionImage(double) const override { return nullptr; }
};

} // namespace

std::shared_ptr<const VideoEditorColorGrader> makeIdentityColorGrader()
{
    return std::make_shared<IdentityColorGrader>();
}

std::shared_ptr<const VideoEditorCaptionSource> makeEmptyCaptionSource()
{
    return std::make_shared<EmptyCaptionSource>();
}

std::vector<VideoEditorVisualSegment> videoEditorVisualSegments(
    const std::vector<VideoEditorClip>& clips, const std::vector<VideoEditorTrack>& tracks)
{
    std::vector<VideoEditorVisualSegment> segments;
    const auto starts = videoeditor_lanes::effectiveStarts(clips);
    int layer = 0;
    for (const VideoEditorTrack& track : tracks) {
        if (track.kind != VideoEditorMediaKind::video)
            continue;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const VideoEditorClip& clip = clips[i];
            if (clip.trackID != track.id)
                continue;
            const double start = *starts[i];
            const double end = start + clip.timelineDuration();
            segments.push_back({clip.id, start, end, layer, clip.opacity, clip.fadeIn, clip.fadeOut, clip.brightness,
                clip.exposure, clip.saturation, clip.cropScale, clip.cropOffset, clip.orientation, clip.animation,
                clip.timeMap, clip.color});
        }
        ++layer;
    }
    return segments;
}

double videoEditorFadeRamps(double start, double end, double fadeIn, double fadeOut, double t)
{
    const double in = fadeIn > 0 ? std::max(t - start, 0.0) / fadeIn : 1.0;
    const double out = fadeOut > 0 ? std::max(end - t, 0.0) / fadeOut : 1.0;
    return std::min({1.0, in, out});
}

double videoEditorFadeFactor(const VideoEditorVisualSegment& segment, double t)
{
    return segment.opacity * videoEditorFadeRamps(segment.start, segment.end, segment.fadeIn, segment.fadeOut, t);
}

VideoEditorFrameCompositor::Settings VideoEditorFrameCompositor::settings(const std::vector<VideoEditorClip>& clips,
    const std::vector<VideoEditorTrack>& tracks, std::vector<VideoEditorTextOverlay> texts, bool burnsCaptions)
{
    Settings made;
    made.segments = videoEditorVisualSegments(clips, tracks);
    for (const VideoEditorClip& clip : clips)
        made.clipPaths[clip.id] = clip.renderedURL.value_or(clip.url);
    made.texts = std::move(texts);
    made.burnsCaptions = burnsCaptions;
    return made;
}

VideoEditorFrameCompositor::VideoEditorFrameCompositor(Settings settings)
    : m_settings(std::move(settings))
{
    if (!m_settings.grader)
        m_settings.grader = makeIdentityColorGrader();
    if (!m_settings.captions)
        m_settings.captions = makeEmptyCaptionSource();
    SrgbByteTables::shared();
}

const VideoEditorVisualSegment* VideoEditorFrameCompositor::visibleSegment(double t) const
{
    const VideoEditorVisualSegment* best = nullptr;
    for (const VideoEditorVisualSegment& segment : m_settings.segments) {
        if (segment.start <= t && t < segment.end && (!best || segment.layer > best->layer))
            best = &segment;
    }
    return best;
}

std::optional<VideoEditorFrameSource> VideoEditorFrameCompositor::frameSource(double t) const
{
    const VideoEditorVisualSegment* segment = visibleSegment(t);
    if (!segment)
        return std::nullopt;
    const auto path = m_settings.clipPaths.find(segment->clipID);
    return VideoEditorFrameSource{segment->clipID, path == m_settings.clipPaths.end() ? std::string() : path->second,
        segment->timeMap.sourceTime(t - segment->start)};
}

void VideoEditorFrameCompositor::render(
    double t, const VideoImage& source, VideoImage& output, VideoEditorCompositorWorkspace& workspace) const
{
    const Settings& s = m_settings;
    const bool hasSource
        = !source.isEmpty() && source.pixels.size() == static_cast<std::size_t>(source.width) * source.height;
    int sourceWidth = source.width;
    int sourceHeight = source.height;
    if (!hasSource) {
        if (!s.applyingCrop || s.outputWidth <= 0 || s.outputHeight <= 0) {
            output = VideoImage{};
            return;
        }
        sourceWidth = s.outputWidth;
        sourceHeight = s.outputHeight;
    }

    // 1-2. The visible clip and its colour settings, live ones first.
    const VideoEditorVisualSegment* segment = hasSource ? visibleSegment(t) : nullptr;
    Corrections corrections;
    std::optional<VideoEditorPreviewColorState::Settings> liveColour;
    double fade = 1;
    bool correct = false;
    bool grade = false;
    if (segment) {
        corrections = {segment->brightness, segment->exposure, segment->saturation, &segment->color};
        if (s.colorState)
            liveColour = s.colorState->settings(segment->clipID);
        if (liveColour)
            corrections = {liveColour->brightness, liveColour->exposure, liveColour->saturation, &liveColour->color};
        fade = videoEditorFadeFactor(*segment, t);
        if (fade >= 0.999)
            fade = 1;
        correct = corrections.brightness != 0 || corrections.saturation != 1 || corrections.exposure != 0 || fade != 1;
        grade = !s.grader->isNeutral(*corrections.color);
    }

    // 3-4. Corrections and fade, then the grade, on the source in linear light.
    std::vector<float>& colour = workspace.colour;
    if (hasSource) {
        decodeCorrected(source, colour, corrections, fade, correct);
        if (grade)
            s.grader->apply(*corrections.color, colour.data(), sourceWidth * sourceHeight);
    } else {
        colour.assign(static_cast<std::size_t>(sourceWidth) * sourceHeight * 3, 0.0f);
    }

    // 5. The frame rectangle R.
    const VideoEditorRect frame{0, 0, static_cast<double>(sourceWidth), static_cast<double>(sourceHeight)};
    const VideoEditorRect cut = s.applyingCrop ? aspectFitRect(frame, s.aspect) : frame;

    // 6-7. Zoom and pan.
    double scale = 1;
    VideoEditorCropOffset pan;
    if (segment) {
        scale = segment->cropScale;
        VideoEditorCropOffset offset = segment->cropOffset;
        const VideoEditorClipAnimation* animation = &segment->animation;
        const VideoEditorTimeMap* timeMap = &segment->timeMap;
        std::optional<VideoEditorPreviewCropState::Crop> live;
        if (s.cropState)
            live = s.cropState->crop(segment->clipID);
        if (live) {
            scale = live->scale;
            offset = live->offset;
            animation = &live->animation;
            if (live->timeMap)
                timeMap = &*live->timeMap;
        }
        if (!(scale > 0) || !std::isfinite(scale))
            scale = 1;
        const double sourceTime = timeMap->sourceTime(t - segment->start);
        if (const auto sample = VideoEditorClipAnimation::interpolate(animation->pan, sourceTime, timeMap))
            pan = {sample->value, sample->y};
        else
            pan = offset;
        const double limit = scale <= 1 ? 0 : (std::min(scale, 4.0) - 1) / 2;
        pan.x = std::clamp(pan.x, -limit, limit);
        pan.y = std::clamp(pan.y, -limit, limit);
    }

    // 9. The output rectangle O.
    int outWidth = sourceWidth;
    int outHeight = sourceHeight;
    if (s.applyingCrop) {
        if (s.outputWidth > 0 && s.outputHeight > 0) {
            outWidth = s.outputWidth;
            outHeight = s.outputHeight;
        } else {
            outWidth = std::max(1, static_cast<int>(std::lround(cut.width)));
            outHeight = std::max(1, static_cast<int>(std::lround(cut.height)));
        }
    }

    // From an output point back to the source: undo the cut and output scale, the zoom and pan, the
    // orientation.
    Affine map;
    if (s.applyingCrop)
        map = Affine::translation(cut.x, cut.y).after(Affine::scaling(cut.width / outWidth, cut.height / outHeight));
    const bool zoomed = scale != 1 || pan.x != 0 || pan.y != 0;
    if (zoomed) {
        const double cx = cut.midX();
        const double cy = cut.midY();
        const Affine undoZoom = Affine::translation(cx, cy)
                                    .after(Affine::scaling(1 / scale, 1 / scale))
                                    .after(Affine::translation(-cx - pan.x * cut.width, -cy - pan.y * cut.height));
        map = undoZoom.after(map);
    }
    const bool oriented
        = segment && ((segment->orientation.quarterTurns & 3) != 0 || segment->orientation.flippedHorizontally);
    if (oriented)
        map = inverseOrientation(segment->orientation, sourceWidth, sourceHeight).after(map);

    std::vector<float>& picture = workspace.picture;
    const bool identity = map.a == 1 && map.b == 0 && map.c == 0 && map.d == 0 && map.e == 1 && map.f == 0
        && outWidth == sourceWidth && outHeight == sourceHeight;
    if (identity) {
        picture.swap(colour);
    } else {
        // Every map here keeps the axes or swaps them (quarter turns only), so each output column and
        // each output row has its own source position along one source axis.
        const bool swapped = map.a == 0 && map.e == 0;
        const int rowStride = sourceWidth * 3;
        std::vector<Tap>& columns = workspace.columns;
        std::vector<Tap>& rows = workspace.rows;
        if (!swapped) {
            computeTaps(columns, outWidth, map.a, map.c, sourceWidth, 3, oriented);
            computeTaps(rows, outHeight, map.e, map.f, sourceHeight, rowStride, oriented);
        } else {
            computeTaps(columns, outWidth, map.d, map.f, sourceHeight, rowStride, oriented);
            computeTaps(rows, outHeight, map.b, map.c, sourceWidth, 3, oriented);
        }
        picture.resize(static_cast<std::size_t>(outWidth) * outHeight * 3);
        const float* src = colour.data();
        for (int y = 0; y < outHeight; ++y) {
            const Tap& row = rows[static_cast<std::size_t>(y)];
            float* dst = picture.data() + static_cast<std::size_t>(y) * outWidth * 3;
            if (!row.inside) {
                std::fill(dst, dst + static_cast<std::size_t>(outWidth) * 3, 0.0f);
                continue;
            }
            const float* upper = src + row.first;
            const float* lower = src + row.second;
            const float wy = row.weight;
            for (int x = 0; x < outWidth; ++x) {
                const Tap& column = columns[static_cast<std::size_t>(x)];
                float* px = dst + static_cast<std::size_t>(x) * 3;
                if (!column.inside) {
                    px[0] = px[1] = px[2] = 0;
                    continue;
                }
                const float wx = column.weight;
                for (int ch = 0; ch < 3; ++ch) {
                    const float a = upper[column.first + ch];
                    const float b = upper[column.second + ch];
                    const float c = lower[column.first + ch];
                    const float d = lower[column.second + ch];
                    const float top = a + wx * (b - a);
                    const float bottom = c + wx * (d - c);
                    px[ch] = top + wy * (bottom - top);
                }
            }
        }
    }

    // 10. Text clips, in order.
    const double height = outHeight;
    const double width = outWidth;
    for (const VideoEditorTextOverlay& text : s.texts) {
        if (!(text.start <= t && t < text.end))
            continue;
        const double g = videoEditorFadeRamps(text.start, text.end, text.fadeIn, text.fadeOut, t);
        const double k = height / 1080;
        const double left = text.position.x * width - text.image.width * k / 2;
        const double top = text.position.y * height - text.image.height * k / 2;
        compositeOverlay(
            picture, outWidth, outHeight, text.image, k, left, top, g < 0.999 ? static_cast<float>(g) : 1.0f);
    }

    // 11. The caption, over the text.
    if (s.burnsCaptions) {
        if (const VideoEditorOverlayImage* caption = s.captions->captionImage(t); caption && !caption->isEmpty()) {
            const double w = caption->width;
            const double h = caption->height;
            const double k
                = std::min({height / 1080, 0.88 * width / std::max(w, 1.0), h < 1 ? 0.5 * height : 0.5 * height / h});
            const double left = width / 2 - w * k / 2;
            const double top = height - 0.06 * height - h * k;
            compositeOverlay(picture, outWidth, outHeight, *caption, k, left, top, 1.0f);
        }
    }

    // 12. Back to sRGB.
    const SrgbByteTables& tt = SrgbByteTables::shared();
    output.width = outWidth;
    output.height = outHeight;
    output.pixels.resize(static_cast<std::size_t>(outWidth) * outHeight);
    const float* px = picture.data();
    std::uint32_t* out = output.pixels.data();
    const std::size_t count = output.pixels.size();
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = 0xff000000u | (static_cast<std::uint32_t>(tt.encode(px[3 * i])) << 16)
            | (static_cast<std::uint32_t>(tt.encode(px[3 * i + 1])) << 8) | tt.encode(px[3 * i + 2]);
    }
    if (identity)
        picture.swap(colour);
}

} // namespace quillfen
