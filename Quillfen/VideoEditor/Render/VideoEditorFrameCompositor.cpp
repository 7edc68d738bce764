// The per-frame picture of a composition: corrections, fades, grade, orientation, crop zoom and pan, the
// cut to the output, text clips and captions, on whole rows in linear light.

#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"

#include "Quillfen/Foundation/SrgbCodePacking.h"
#include "Quillfen/Foundation/SrgbTransfer.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewColorState.h"
#include "Quillfen/VideoEditor/Model/VideoEditorPreviewCropState.h"
#include "Quillfen/VideoEditor/Project/VideoEditorLanes.h"
#include "platform/Video/VideoPictureMoves.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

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

// Four floats worked on at once: a pixel's red, green and blue (and alpha, or the next pixel's first
// channel, which a store of a three-float pixel writes over and the next pixel's store writes again).
// Every lane does the same arithmetic as the scalar form, so results are the same to the bit.
using Float4 = float __attribute__((vector_size(16)));
// Which lanes of two Float4s a shuffle takes (0-3 the first's, 4-7 the second's).
using Lanes4 = std::int32_t __attribute__((vector_size(16)));
// Floats after a row that a four-float load or store of its last pixel reaches.
constexpr std::size_t rowPadding = 1;
// Pixels of a graded source shown whole that are graded at once: the grade's own block.
constexpr int gradedStretch = static_cast<int>(VideoEditorColorRenderer::blockPixels);

void computeTaps(
    std::vector<Tap>& taps, int count, double scale, double offset, int sourceLength, int stride, bool blackOutside)
{
    taps.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double position = scale * (i + 0.5) + offset;
        Tap& tap = taps[static_cast<std::size_t>(i)];
        tap.inside = !blackOutside || (position >= 0 && position <= sourceLength);
        // A position a rounding error off a pixel's centre (the map's scalings undone in double, as for a
        // clip turned into its turned size at 720p) is that centre.
        double centre = position - 0.5;
        if (std::fabs(centre - std::round(centre)) < 1e-9)
            centre = std::round(centre);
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

// How a source pixel becomes linear light: the 8-bit decode, then, when `correct`, the corrections and
// fade folded into one 3 × 3 matrix and an offset. With the correction, `columns` holds for each channel
// and code the matrix's column times the code's linear light (four floats, the last 0): a pixel is the
// sum of its three channels' entries and the offset, the products the matrix would make, to the bit.
struct Decoder {
    const SrgbByteTables* tables = nullptr;
    bool correct = false;
    float m[9] = {};
    float offset = 0;
    // Four floats for each of a channel's 256 codes.
    static constexpr std::size_t columnFloats = 256 * 4;
    const float* columns = nullptr;

    Decoder(const Corrections& c, double fade, bool correcting, std::vector<float>& columnStore)
        : tables(&SrgbByteTables::shared())
        , correct(correcting)
    {
        const float s = static_cast<float>(c.saturation);
        const float gain = static_cast<float>(std::exp2(c.exposure) * fade);
        // out = gain · (s·in + (1 − s)·luma(in) + brightness)
        const float rest = 1 - s;
        const float matrix[9] = {gain * (s + rest * lumaRed), gain * rest * lumaGreen, gain * rest * lumaBlue,
            gain * rest * lumaRed, gain * (s + rest * lumaGreen), gain * rest * lumaBlue, gain * rest * lumaRed,
            gain * rest * lumaGreen, gain * (s + rest * lumaBlue)};
        std::copy(std::begin(matrix), std::end(matrix), m);
        offset = gain * static_cast<float>(c.brightness);
        if (!correct)
            return;
        columnStore.resize(3 * columnFloats);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            float* column = columnStore.data() + channel * columnFloats;
            for (std::size_t code = 0; code < 256; ++code, column += 4) {
                const float v = tables->toLinear[code];
                column[0] = m[channel] * v;
                column[1] = m[3 + channel] * v;
                column[2] = m[6 + channel] * v;
                column[3] = 0;
            }
        }
        columns = columnStore.data();
    }

    // Whether the correction changes each channel by itself and all alike (the saturation left as it
    // is): a channel in linear light is then m[0] × its value + offset, to the bit, as the rows below
    // work it out (the other channels' terms add zeros).
    bool changesChannelsApart() const
    {
        return correct && m[1] == 0 && m[2] == 0 && m[3] == 0 && m[5] == 0 && m[6] == 0 && m[7] == 0 && m[4] == m[0]
            && m[8] == m[0] && std::isfinite(m[0]) && std::isfinite(offset);
    }
    // Whether every code decodes to a finite value: no term is infinite or NaN, nor can their sum overflow
    // (every code's linear light is within 0 … 1).
    bool isFinite() const
    {
        if (!correct)
            return true;
        double bound = std::fabs(offset);
        for (const float v : m)
            bound += std::fabs(v);
        return bound < std::numeric_limits<float>::max() / 2;
    }
    // The code each code becomes under such a correction.
    void codeMap(std::vector<std::uint8_t>& map) const
    {
        map.resize(256);
        for (std::size_t code = 0; code < map.size(); ++code)
            map[code] = tables->encode(m[0] * tables->toLinear[code] + offset);
    }
};

// `count` pixels with each channel's code replaced by its entry in `map`, opaque.
void mapCodes(const std::vector<std::uint8_t>& map, const std::uint32_t* in, std::uint32_t* out, int count)
{
    const std::uint8_t* code = map.data();
    for (int x = 0; x < count; ++x) {
        const std::uint32_t p = in[x];
        out[x] = 0xff000000u | (static_cast<std::uint32_t>(code[(p >> 16) & 0xff]) << 16)
            | (static_cast<std::uint32_t>(code[(p >> 8) & 0xff]) << 8) | code[p & 0xff];
    }
}

using OverlayPlacement = VideoEditorCompositorWorkspace::OverlayPlacement;
using OverlayColumn = VideoEditorCompositorWorkspace::OverlayColumn;

// Places `image`, scaled by `scale` with its top-left corner at (left, top), over a picture of `width` ×
// `height`, its alpha multiplied by `alpha`: the rows and columns it covers and where each column
// samples the image. Nothing when it covers no pixel.
void placeOverlay(VideoEditorCompositorWorkspace& workspace, int width, int height,
    const VideoEditorOverlayImage& image, double scale, double left, double top, float alpha)
{
    if (image.isEmpty() || !(scale > 0) || alpha <= 0)
        return;
    const double right = left + image.width * scale;
    const double bottom = top + image.height * scale;
    OverlayPlacement placement;
    placement.image = &image;
    placement.x0 = std::max(0, static_cast<int>(std::floor(left)));
    placement.x1 = std::min(width, static_cast<int>(std::ceil(right)));
    placement.y0 = std::max(0, static_cast<int>(std::floor(top)));
    placement.y1 = std::min(height, static_cast<int>(std::ceil(bottom)));
    if (placement.x0 >= placement.x1 || placement.y0 >= placement.y1)
        return;
    placement.top = top;
    placement.inverse = 1 / scale;
    placement.alpha = alpha;
    placement.firstColumn = workspace.overlayColumns.size();
    // Outside the image is transparent: a sample beside it reads the nearest column and counts for 0.
    for (int x = placement.x0; x < placement.x1; ++x) {
        const double u = (x + 0.5 - left) * placement.inverse - 0.5;
        const int ix = static_cast<int>(std::floor(u));
        OverlayColumn column;
        column.first = std::clamp(ix, 0, image.width - 1) * 4;
        column.second = std::clamp(ix + 1, 0, image.width - 1) * 4;
        column.firstWeight = ix >= 0 && ix < image.width ? 1.0f : 0.0f;
        column.secondWeight = ix + 1 >= 0 && ix + 1 < image.width ? 1.0f : 0.0f;
        column.fraction = static_cast<float>(u - ix);
        workspace.overlayColumns.push_back(column);
    }
    workspace.overlays.push_back(placement);
    if (workspace.transparentRow.size() < static_cast<std::size_t>(image.width) * 4)
        workspace.transparentRow.assign(static_cast<std::size_t>(image.width) * 4, 0.0f);
}

// `image` halved again and again, each pixel the mean of two by two of the level above (transparent
// past its edge), until a side would be under 8 pixels.
std::vector<VideoEditorOverlayImage> overlayHalvings(const VideoEditorOverlayImage& image)
{
    std::vector<VideoEditorOverlayImage> halvings;
    const VideoEditorOverlayImage* above = &image;
    while (!above->isEmpty() && above->width >= 16 && above->height >= 16) {
        VideoEditorOverlayImage half;
        half.width = (above->width + 1) / 2;
        half.height = (above->height + 1) / 2;
        half.rgba.assign(static_cast<std::size_t>(half.width) * half.height * 4, 0.0f);
        for (int y = 0; y < above->height; ++y) {
            const float* in = above->rgba.data() + static_cast<std::size_t>(y) * above->width * 4;
            float* out = half.rgba.data() + static_cast<std::size_t>(y / 2) * half.width * 4;
            for (int x = 0; x < above->width; ++x) {
                for (int ch = 0; ch < 4; ++ch)
                    out[(x / 2) * 4 + ch] += in[x * 4 + ch] * 0.25f;
            }
        }
        halvings.push_back(std::move(half));
        above = &halvings.back();
    }
    return halvings;
}

// Places `image` (with its `halvings`) drawn at `scale` as `placeOverlay` does: at half its size or more
// the image itself, smaller the halving nearest above that size. A halving's pixel covers two by two of
// the level above, from the same corner, so the top-left corner stays where it is.
void placeOverlayLevel(VideoEditorCompositorWorkspace& workspace, int width, int height,
    const VideoEditorOverlayImage& image, const std::vector<VideoEditorOverlayImage>& halvings, double scale,
    double left, double top, float alpha)
{
    const VideoEditorOverlayImage* level = &image;
    for (const VideoEditorOverlayImage& half : halvings) {
        if (scale >= 0.5)
            break;
        level = &half;
        scale *= 2;
    }
    placeOverlay(workspace, width, height, *level, scale, left, top, alpha);
}

// The row work (a source in planes into pixels, decoding, resampling, blending, overlays, encoding) for
// each instruction set; the variants do the same arithmetic in the same order, so their pictures are the
// same to the bit. The wide one is AVX2 without FMA: a fused multiply-add rounds once where the portable
// code rounds twice.
namespace frame_rows_baseline {
__attribute__((always_inline)) inline void yuvRowPair(const std::uint32_t* upper, const std::uint32_t* lower, int width,
    std::uint8_t* lumaUpper, std::uint8_t* lumaLower, std::uint8_t* cb, std::uint8_t* cr)
{
    videoYuvRowPair(upper, lower, width, lumaUpper, lumaLower, cb, cr);
}
// `SrgbByteTables::encodeIndex` of `count` floats.
__attribute__((always_inline)) inline void encodeIndices(const float* values, int* indices, int count)
{
    for (int i = 0; i < count; ++i)
        indices[i] = SrgbByteTables::encodeIndex(values[i]);
}
// `count` opaque pixels from the codes at `indices` (three a pixel, red first) of `code`.
__attribute__((always_inline)) inline void pixelsOfCodes(
    const int* indices, const std::uint8_t* code, std::uint32_t* out, int count)
{
    for (int x = 0; x < count; ++x, indices += 3) {
        out[x] = 0xff000000u | (static_cast<std::uint32_t>(code[indices[0]]) << 16)
            | (static_cast<std::uint32_t>(code[indices[1]]) << 8) | code[indices[2]];
    }
}
// Runs of one colour in a row of pixels, by groups of eight: bit j of a group's mask is set where its
// pixel j starts a run (its colour is not the previous pixel's; the row's first pixel starts one).
// `count` pixels at `p` into `masks` (one a group, the last maybe in part); the number of runs.
__attribute__((always_inline)) inline int runStarts(const std::uint32_t* p, int count, std::uint8_t* masks)
{
    int runs = 0;
    for (int group = 0; group * 8 < count; ++group) {
        unsigned mask = 0;
        for (int j = 0; j < 8 && group * 8 + j < count; ++j) {
            const int i = group * 8 + j;
            mask |= (i == 0 || p[i] != p[i - 1] ? 1u : 0u) << j;
        }
        masks[group] = static_cast<std::uint8_t>(mask);
        runs += std::popcount(mask);
    }
    return runs;
}
// The first pixel of each run of `count` pixels at `p` by their `masks`, into `kept`, which may be
// written up to 8 pixels past them; the number kept.
__attribute__((always_inline)) inline int keepRuns(
    const std::uint32_t* p, int count, const std::uint8_t* masks, std::uint32_t* kept)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if ((masks[i / 8] >> (i % 8) & 1) != 0)
            kept[n++] = p[i];
    }
    return n;
}
// `count` pixels into `out`, each its run's entry of `codes` (one a run, in order), by the `masks`;
// `codes` may be read up to 8 entries past the runs.
__attribute__((always_inline)) inline void spreadRuns(
    const std::uint8_t* masks, int count, const std::uint32_t* codes, std::uint32_t* out)
{
    int run = -1;
    for (int i = 0; i < count; ++i) {
        run += masks[i / 8] >> (i % 8) & 1;
        out[i] = codes[run];
    }
}
// Pixels `first` … `first` + `count` − 1 of row `y` of a source in planes into `out`.
void pixelsFromPlanes(const VideoDecodedPlanes& planes, const VideoYuvToPixels& conversion, int y, int first, int count,
    std::uint32_t* out)
{
    videoPixelsFromDecodedRow(planes, conversion, y, first, count, out);
}
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositorRows.inc"
} // namespace frame_rows_baseline

#pragma GCC push_options
#pragma GCC target("avx2")
namespace frame_rows_avx2 {
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositorYuvRows.inc"
// (The rows below use those above.)
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositorRows.inc"
} // namespace frame_rows_avx2
#pragma GCC pop_options

// Rows into planes (source rows straight, and rows made in linear light) for processors with AVX-512
// byte permutes; the rest of their row work is AVX2's. AVX-512 brings fused multiply-adds, which the
// compiler would put in place of a multiplication and an addition: they are kept apart, so that the
// arithmetic stays the same.
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")
#pragma GCC optimize("fp-contract=off")
// GCC 12's AVX-512 intrinsics start from a deliberately undefined register and then warn about it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
namespace frame_rows_vbmi {
#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositorSourceRows.inc"
} // namespace frame_rows_vbmi
#pragma GCC diagnostic pop
#pragma GCC pop_options

// The row work of one instruction set.
struct RowWork {
    decltype(&frame_rows_baseline::decodeRow) decode;
    decltype(&frame_rows_baseline::resampleAcross) resampleAcross;
    decltype(&frame_rows_baseline::blendDown) blendDown;
    decltype(&frame_rows_baseline::compositeOverlayRow) compositeOverlayRow;
    decltype(&frame_rows_baseline::encodeRow) encodeRow;
    decltype(&frame_rows_baseline::encodeRowPair) encodeRowPair;
    decltype(&frame_rows_baseline::pixelsFromPlanes) pixelsFromPlanes;
    decltype(&frame_rows_baseline::yuvRowPair) yuvRowPair;
    // Corrected source rows shown as they are into planes in one pass.
    decltype(&frame_rows_vbmi::encodeSourceRowPair) encodeSourceRowPair = nullptr;
};

// Whether the processor has AVX-512 with byte permutes and their code spans hold; worked out once.
bool bytePermutesUsable()
{
    static const bool usable = [] {
        using Set = VideoEditorColorRenderer::InstructionSet;
        __builtin_cpu_init();
        return VideoEditorColorRenderer::widestInstructionSet() == Set::avx512 && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")
            && frame_rows_vbmi::codeSpans().usable;
    }();
    return usable;
}

// The row work for `set`, or for the widest set the processor runs when that is narrower; with AVX-512
// byte permutes, AVX2's but for the rows into planes.
RowWork rowWork(VideoEditorColorRenderer::InstructionSet set)
{
    using Set = VideoEditorColorRenderer::InstructionSet;
    if (set != Set::baseline && VideoEditorColorRenderer::widestInstructionSet() != Set::baseline) {
        using namespace frame_rows_avx2;
        RowWork work{decodeRow, resampleAcross, blendDown, compositeOverlayRow, encodeRow, encodeRowPair,
            pixelsFromPlanes, yuvRowPair, encodeSourceRowPair};
        if (set == Set::avx512 && bytePermutesUsable()) {
            work.encodeRowPair = frame_rows_vbmi::encodeLinearRowPair;
            work.encodeSourceRowPair = frame_rows_vbmi::encodeSourceRowPair;
        }
        return work;
    }
    using namespace frame_rows_baseline;
    return {decodeRow, resampleAcross, blendDown, compositeOverlayRow, encodeRow, encodeRowPair, pixelsFromPlanes,
        yuvRowPair, encodeSourceRowPair};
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

VideoEditorOverlayLevels videoEditorOverlayLevels(VideoEditorOverlayImage image)
{
    VideoEditorOverlayLevels levels{std::move(image), {}};
    levels.halvings = overlayHalvings(levels.image);
    return levels;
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
    const std::vector<VideoEditorTrack>& tracks, std::vector<VideoEditorCompositedText> texts, bool burnsCaptions)
{
    Settings made;
    made.segments = videoEditorVisualSegments(clips, tracks);
    for (const VideoEditorClip& clip : clips)
        made.clipPaths[clip.id] = clip.mediaPath();
    made.texts = std::move(texts);
    made.burnsCaptions = burnsCaptions;
    return made;
}

VideoEditorFrameCompositor::VideoEditorFrameCompositor(Settings settings)
    : m_settings(std::move(settings))
{
    if (!m_settings.colors)
        m_settings.colors = std::make_shared<VideoEditorColorRenderer>();
    for (const VideoEditorCompositedText& text : m_settings.texts)
        m_textHalvings.push_back(overlayHalvings(text.image));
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

double VideoEditorFrameCompositor::zoomAt(double t) const
{
    const VideoEditorVisualSegment* segment = visibleSegment(t);
    if (!segment)
        return 1;
    if (m_settings.cropState) {
        if (const auto live = m_settings.cropState->crop(segment->clipID))
            return live->scale;
    }
    return segment->cropScale;
}

void VideoEditorFrameCompositor::render(
    double t, const VideoImage& source, VideoImage& output, VideoEditorCompositorWorkspace& workspace) const
{
    (void)renderRows(t, &source, nullptr, &output, nullptr, workspace);
}

bool VideoEditorFrameCompositor::render(
    double t, const VideoImage& source, const VideoYuvPlanes& planes, VideoEditorCompositorWorkspace& workspace) const
{
    return renderRows(t, &source, nullptr, nullptr, &planes, workspace);
}

void VideoEditorFrameCompositor::render(
    double t, const VideoEditorSourceFrame& source, VideoImage& output, VideoEditorCompositorWorkspace& workspace) const
{
    (void)renderRows(t, &source.image, source.hasPlanes() ? &source.planes : nullptr, &output, nullptr, workspace);
}

bool VideoEditorFrameCompositor::render(double t, const VideoEditorSourceFrame& source, const VideoYuvPlanes& planes,
    VideoEditorCompositorWorkspace& workspace) const
{
    return renderRows(t, &source.image, source.hasPlanes() ? &source.planes : nullptr, nullptr, &planes, workspace);
}

bool VideoEditorFrameCompositor::renderRows(double t, const VideoImage* image, const VideoDecodedPlanes* yuv,
    VideoImage* output, const VideoYuvPlanes* planes, VideoEditorCompositorWorkspace& workspace) const
{
    const Settings& s = m_settings;
    const VideoImage& source = *image;
    const bool hasSource = yuv != nullptr
        || (!source.isEmpty() && source.pixels.size() == static_cast<std::size_t>(source.width) * source.height);
    int sourceWidth = yuv != nullptr ? yuv->width : source.width;
    int sourceHeight = yuv != nullptr ? yuv->height : source.height;
    if (!hasSource) {
        if (!s.applyingCrop || s.outputWidth <= 0 || s.outputHeight <= 0) {
            if (output != nullptr)
                *output = VideoImage{};
            return false;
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
        grade = s.colors->prepare(*corrections.color, workspace.grade);
    }

    // 3-4. Corrections and fade, then the grade, on the source in linear light: row by row as the output
    // rows need them, or for a turned picture the whole frame first.
    const Decoder decoder(corrections, fade, correct, workspace.decodeColumns);
    const RowWork work = rowWork(workspace.instructionSet);
    // A source in planes is read a row at a time into pixels, in one of three kept rows (`slot`); the
    // pointer is to the pixel at `first`.
    const VideoYuvToPixels conversion
        = yuv != nullptr ? VideoYuvToPixels::of(yuv->matrix, yuv->fullRange) : VideoYuvToPixels{};
    if (yuv != nullptr)
        workspace.sourcePixels.resize(static_cast<std::size_t>(sourceWidth) * 3);
    // The source's pixels, unless in planes (a moved source's own, below).
    const std::uint32_t* sourceData = source.pixels.data();
    const auto sourcePixels = [&](int row, int first, int count, int slot) -> const std::uint32_t* {
        if (yuv == nullptr)
            return sourceData + static_cast<std::size_t>(row) * sourceWidth + first;
        std::uint32_t* out = workspace.sourcePixels.data() + static_cast<std::size_t>(slot) * sourceWidth + first;
        work.pixelsFromPlanes(*yuv, conversion, row, first, count, out);
        return out;
    };
    const auto decodeSpan = [&](int row, int first, int count, float* dst) {
        work.decode(decoder, sourcePixels(row, first, count, 2), dst, static_cast<std::size_t>(count));
        if (grade)
            VideoEditorColorRenderer::apply(workspace.grade, dst, static_cast<std::size_t>(count));
    };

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
    // Planes take a picture of their own size, whose sides are even.
    if (planes != nullptr
        && (outWidth != planes->width || outHeight != planes->height || outWidth % 2 != 0 || outHeight % 2 != 0))
        return false;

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

    bool identity = map.a == 1 && map.b == 0 && map.c == 0 && map.d == 0 && map.e == 1 && map.f == 0
        && outWidth == sourceWidth && outHeight == sourceHeight;
    // Every map here keeps the axes or swaps them (quarter turns only), so each output column and each
    // output row has its own source position along one source axis.
    const bool swapped = map.a == 0 && map.e == 0;
    int rowStride = sourceWidth * 3;
    std::vector<Tap>& columns = workspace.columns;
    std::vector<Tap>& rows = workspace.rows;
    if (!identity) {
        if (!swapped) {
            computeTaps(columns, outWidth, map.a, map.c, sourceWidth, 3, oriented);
            computeTaps(rows, outHeight, map.e, map.f, sourceHeight, rowStride, oriented);
        } else {
            computeTaps(columns, outWidth, map.d, map.f, sourceHeight, rowStride, oriented);
            computeTaps(rows, outHeight, map.b, map.c, sourceWidth, 3, oriented);
        }
    }
    // Where each output pixel lands on one source pixel's centre (a clip turned or mirrored into a picture
    // of its own size, or cut at its own scale), the picture only moves the source's pixels: a blend with a weight of 0
    // of two finite values is the first. The source is then moved into place first (its pixels, or its planes where
    // each two by two block of pixels comes from one block of the source, with its chroma samples) and drawn as a
    // picture shown whole. A grade is left to the blends.
    const auto onCentres = [](const std::vector<Tap>& taps) {
        return std::all_of(taps.begin(), taps.end(), [](const Tap& tap) { return tap.inside && tap.weight == 0; });
    };
    // The source row or column (by `stride`) of each output column or row, and whether each pair of them
    // from an even one comes from one pair of the source's.
    const auto sourceIndices = [](const std::vector<Tap>& taps, int stride, std::vector<int>& indices) {
        indices.resize(taps.size());
        bool paired = taps.size() % 2 == 0;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            indices[i] = taps[i].first / stride;
            paired = paired && (i % 2 == 0 || indices[i] / 2 == indices[i - 1] / 2);
        }
        return paired;
    };
    VideoDecodedPlanes movedPlanes;
    if (hasSource && !identity && !grade && decoder.isFinite() && onCentres(columns) && onCentres(rows)) {
        // Output column x takes source row or column `fromX`[x], output row y `fromY`[y].
        std::vector<int>& fromX = workspace.movedFromColumns;
        std::vector<int>& fromY = workspace.movedFromRows;
        const bool pairedX = sourceIndices(columns, swapped ? rowStride : 3, fromX);
        const bool pairedY = sourceIndices(rows, swapped ? 3 : rowStride, fromY);
        // The offsets in a plane `shift` times halved, of rows `stride` elements apart.
        const auto offsets = [&](int shift, std::ptrdiff_t stride) {
            std::vector<std::ptrdiff_t>& across = workspace.movedAcross;
            std::vector<std::ptrdiff_t>& down = workspace.movedDown;
            across.resize(fromX.size() >> shift);
            down.resize(fromY.size() >> shift);
            for (std::size_t x = 0; x < across.size(); ++x)
                across[x] = (fromX[x << shift] >> shift) * (swapped ? stride : 1);
            for (std::size_t y = 0; y < down.size(); ++y)
                down[y] = (fromY[y << shift] >> shift) * (swapped ? 1 : stride);
        };
        if (yuv == nullptr) {
            workspace.movedPixels.resize(static_cast<std::size_t>(outWidth) * outHeight);
            offsets(0, sourceWidth);
            gatherMoved(sourceData, workspace.movedAcross, workspace.movedDown, workspace.movedPixels.data(), outWidth);
            sourceData = workspace.movedPixels.data();
            identity = true;
        } else if (pairedX && pairedY) {
            const std::size_t lumaSize = static_cast<std::size_t>(outWidth) * outHeight;
            const std::size_t chromaSize = lumaSize / 4;
            workspace.movedPlanes.resize(lumaSize + 2 * chromaSize);
            std::uint8_t* luma = workspace.movedPlanes.data();
            offsets(0, yuv->lumaStride);
            gatherMoved(yuv->luma, workspace.movedAcross, workspace.movedDown, luma, outWidth);
            offsets(1, yuv->cbStride);
            gatherMoved(yuv->cb, workspace.movedAcross, workspace.movedDown, luma + lumaSize, outWidth / 2);
            offsets(1, yuv->crStride);
            gatherMoved(
                yuv->cr, workspace.movedAcross, workspace.movedDown, luma + lumaSize + chromaSize, outWidth / 2);
            movedPlanes = {outWidth, outHeight, luma, luma + lumaSize, luma + lumaSize + chromaSize, outWidth,
                outWidth / 2, outWidth / 2, yuv->matrix, yuv->fullRange, nullptr};
            yuv = &movedPlanes;
            workspace.sourcePixels.resize(static_cast<std::size_t>(outWidth) * 3);
            identity = true;
        }
        if (identity) {
            sourceWidth = outWidth;
            sourceHeight = outHeight;
            rowStride = sourceWidth * 3;
        }
    }

    // 10-11. Where the text clips, in order, and the caption over them land.
    workspace.overlays.clear();
    workspace.overlayColumns.clear();
    const double height = outHeight;
    const double width = outWidth;
    for (std::size_t index = 0; index < s.texts.size(); ++index) {
        const VideoEditorCompositedText& text = s.texts[index];
        if (!(text.start <= t && t < text.end))
            continue;
        const double g = videoEditorFadeRamps(text.start, text.end, text.fadeIn, text.fadeOut, t);
        const double k = height / 1080;
        const double left = text.position.x * width - text.image.width * k / 2;
        const double top = text.position.y * height - text.image.height * k / 2;
        placeOverlayLevel(workspace, outWidth, outHeight, text.image, m_textHalvings[index], k, left, top,
            g < 0.999 ? static_cast<float>(g) : 1.0f);
    }
    // Held to the end of the frame: the caption cache may drop the image meanwhile.
    std::shared_ptr<const VideoEditorOverlayLevels> caption;
    if (s.burnsCaptions && s.captions) {
        caption = s.captions->captionImage(t);
        if (caption && !caption->image.isEmpty()) {
            const double w = caption->image.width;
            const double h = caption->image.height;
            const double k
                = std::min({height / 1080, 0.88 * width / std::max(w, 1.0), h < 1 ? 0.5 * height : 0.5 * height / h});
            const double left = width / 2 - w * k / 2;
            const double top = height - 0.06 * height - h * k;
            placeOverlayLevel(workspace, outWidth, outHeight, caption->image, caption->halvings, k, left, top, 1.0f);
        }
    }

    // A turned picture samples source columns for each output row: decode the whole frame first.
    std::vector<float>& colour = workspace.colour;
    const bool wholeFrame = hasSource && !identity && swapped;
    if (wholeFrame) {
        colour.resize(static_cast<std::size_t>(sourceWidth) * sourceHeight * 3 + rowPadding);
        for (int y = 0; y < sourceHeight; ++y)
            decodeSpan(y, 0, sourceWidth, colour.data() + static_cast<std::size_t>(y) * rowStride);
    }

    // Otherwise each output row blends two source rows, each decoded once over the columns the output
    // reads and resampled across once, kept while the next output rows still need it.
    int firstColumn = 0;
    int lastColumn = sourceWidth - 1;
    if (hasSource && !identity && !swapped) {
        colour.resize(static_cast<std::size_t>(rowStride) + rowPadding);
        firstColumn = sourceWidth;
        lastColumn = 0;
        for (const Tap& column : columns) {
            firstColumn = std::min({firstColumn, column.first / 3, column.second / 3});
            lastColumn = std::max({lastColumn, column.first / 3, column.second / 3});
        }
    }
    const std::size_t rowFloats = static_cast<std::size_t>(outWidth) * 3;
    const std::size_t slotFloats = rowFloats + rowPadding;
    workspace.resampled.resize(2 * slotFloats);
    int held[2] = {-1, -1};
    // Source row `index` resampled across: one of the two kept rows, else decoded in place of the kept
    // row that is not `other` (the row the same output row needs too).
    const auto resampledRow = [&](int index, int other) -> const float* {
        for (int slot = 0; slot < 2; ++slot) {
            if (held[slot] == index)
                return workspace.resampled.data() + slot * slotFloats;
        }
        const int slot = held[0] == other ? 1 : 0;
        held[slot] = index;
        float* dst = workspace.resampled.data() + slot * slotFloats;
        float* decoded = colour.data();
        decodeSpan(index, firstColumn, lastColumn - firstColumn + 1, decoded + firstColumn * 3);
        work.resampleAcross(columns.data(), outWidth, decoded, dst);
        return dst;
    };

    // 6-12. Each output row: sampled from the source, the overlays over it, back to sRGB.
    std::vector<float>& picture = workspace.picture;
    picture.resize(rowFloats + rowPadding);
    // Into planes, each pair of rows is made in linear light, then encoded and converted to the planes'
    // format together while it is still in the cache.
    if (output != nullptr) {
        output->width = outWidth;
        output->height = outHeight;
        output->pixels.resize(static_cast<std::size_t>(outWidth) * outHeight);
    } else {
        picture.resize(2 * slotFloats);
    }
    // The overlays on output row `y`, over `line` (the row in linear light).
    const auto compositeOverlays = [&](int y, float* line) {
        for (const OverlayPlacement& placement : workspace.overlays) {
            if (y >= placement.y0 && y < placement.y1)
                work.compositeOverlayRow(placement, workspace.overlayColumns.data() + placement.firstColumn,
                    workspace.transparentRow.data(), y, line);
        }
    };
    // The columns the overlays on output rows `first` … `last` − 1 cover: `from` … `to` − 1, none when
    // `from` ≥ `to`.
    const auto coveredColumns = [&](int first, int last, int& from, int& to) {
        from = outWidth;
        to = 0;
        for (const OverlayPlacement& placement : workspace.overlays) {
            if (placement.y0 < last && first < placement.y1) {
                from = std::min(from, placement.x0);
                to = std::max(to, placement.x1);
            }
        }
    };
    // A source shown as it is and left as it is keeps its codes (each code decoded to linear light encodes
    // to itself); one corrected channel by channel alike turns each code into one code, a table of them
    // made for the frame. Such rows are copied or mapped, and so converted into the planes, without the
    // trip through linear light; corrected ones go into the planes a pair of rows at a time, decoded and
    // encoded together (with AVX-512 byte permutes in one pass). The columns an overlay covers are made in
    // linear light as below.
    const bool shownWhole = hasSource && identity && !grade;
    const bool keptAsItIs = shownWhole && !correct;
    const bool mappedByCode = shownWhole && decoder.changesChannelsApart();
    const bool byCode = keptAsItIs || mappedByCode;
    if (mappedByCode)
        decoder.codeMap(workspace.codeMap);
    const bool direct = planes != nullptr && shownWhole;
    if (direct && mappedByCode)
        workspace.mappedPixels.resize(static_cast<std::size_t>(sourceWidth) * 2);
    // A graded source shown whole is graded straight into 8-bit pixels where no overlay covers it (the
    // grade encodes its values as encodeRow would), a stretch at a time; the columns an overlay covers
    // are made in linear light as below.
    const bool gradedWhole = hasSource && identity && grade;
    if (gradedWhole) {
        workspace.gradedSpan.resize(gradedStretch * 3 + rowPadding);
        if (planes != nullptr)
            workspace.gradedPixels.resize(static_cast<std::size_t>(outWidth) * 2);
    }
    // The columns `from` … `to` − 1 of a source row's pixels `in` made in linear light (and graded), the
    // overlays on output row `y` over them, and back to 8-bit pixels in `out` (`line` the row's floats).
    const auto inLinearLight = [&](int y, const std::uint32_t* in, float* line, std::uint32_t* out, int from, int to) {
        if (from >= to)
            return;
        const auto count = static_cast<std::size_t>(to - from);
        work.decode(decoder, in + from, line + from * 3, count);
        if (grade)
            VideoEditorColorRenderer::apply(workspace.grade, line + from * 3, count);
        compositeOverlays(y, line);
        work.encodeRow(line + from * 3, out + from, to - from);
    };
    // A source row's pixels `in` graded into `out`, and the overlays on output row `y` over the columns
    // they cover, `coveredFrom` … `coveredTo` − 1.
    const auto gradeRow = [&](int y, const std::uint32_t* in, std::uint32_t* out, int coveredFrom, int coveredTo) {
        const auto graded = [&](int from, int to) {
            for (int first = from; first < to; first += gradedStretch) {
                const int n = std::min(gradedStretch, to - first);
                float* span = workspace.gradedSpan.data();
                work.decode(decoder, in + first, span, static_cast<std::size_t>(n));
                VideoEditorColorRenderer::applyEncoded(workspace.grade, span, static_cast<std::size_t>(n), out + first);
            }
        };
        if (coveredFrom >= coveredTo) {
            graded(0, outWidth);
            return;
        }
        graded(0, coveredFrom);
        graded(coveredTo, outWidth);
        inLinearLight(y, in, picture.data(), out, coveredFrom, coveredTo);
    };
    for (int y = 0; y < outHeight; ++y) {
        if (gradedWhole) {
            int coveredFrom = 0;
            int coveredTo = 0;
            if (output != nullptr) {
                coveredColumns(y, y + 1, coveredFrom, coveredTo);
                gradeRow(y, sourcePixels(y, 0, sourceWidth, 0),
                    output->pixels.data() + static_cast<std::size_t>(y) * outWidth, coveredFrom, coveredTo);
                continue;
            }
            std::uint32_t* pair[2] = {workspace.gradedPixels.data(), workspace.gradedPixels.data() + outWidth};
            for (int row = 0; row < 2; ++row) {
                coveredColumns(y + row, y + row + 1, coveredFrom, coveredTo);
                gradeRow(y + row, sourcePixels(y + row, 0, sourceWidth, row), pair[row], coveredFrom, coveredTo);
            }
            std::uint8_t* luma = planes->luma + static_cast<std::ptrdiff_t>(y) * planes->lumaStride;
            work.yuvRowPair(pair[0], pair[1], outWidth, luma, luma + planes->lumaStride,
                planes->cb + static_cast<std::ptrdiff_t>(y / 2) * planes->cbStride,
                planes->cr + static_cast<std::ptrdiff_t>(y / 2) * planes->crStride);
            ++y;
            continue;
        }
        if (direct && (y & 1) == 0) {
            // The covered columns widened to whole two by two blocks.
            int coveredFrom = 0;
            int coveredTo = 0;
            coveredColumns(y, y + 2, coveredFrom, coveredTo);
            coveredFrom &= ~1;
            coveredTo = std::min(outWidth, (coveredTo + 1) & ~1);
            const std::uint32_t* upper = sourcePixels(y, 0, sourceWidth, 0);
            const std::uint32_t* lower = sourcePixels(y + 1, 0, sourceWidth, 1);
            std::uint8_t* luma = planes->luma + static_cast<std::ptrdiff_t>(y) * planes->lumaStride;
            std::uint8_t* cb = planes->cb + static_cast<std::ptrdiff_t>(y / 2) * planes->cbStride;
            std::uint8_t* cr = planes->cr + static_cast<std::ptrdiff_t>(y / 2) * planes->crStride;
            const auto directColumns = [&](int from, int to) {
                if (from >= to)
                    return;
                if (byCode) {
                    const std::uint32_t* pair[2] = {upper, lower};
                    if (mappedByCode) {
                        for (int row = 0; row < 2; ++row) {
                            std::uint32_t* mapped = workspace.mappedPixels.data() + row * sourceWidth;
                            mapCodes(workspace.codeMap, pair[row] + from, mapped + from, to - from);
                            pair[row] = mapped;
                        }
                    }
                    work.yuvRowPair(pair[0] + from, pair[1] + from, to - from, luma + from,
                        luma + planes->lumaStride + from, cb + from / 2, cr + from / 2);
                } else {
                    work.encodeSourceRowPair(decoder, upper + from, lower + from, to - from, luma + from,
                        luma + planes->lumaStride + from, cb + from / 2, cr + from / 2);
                }
            };
            if (coveredFrom >= coveredTo) {
                directColumns(0, outWidth);
            } else {
                directColumns(0, coveredFrom);
                directColumns(coveredTo, outWidth);
                float* pair[2] = {picture.data(), picture.data() + slotFloats};
                for (int row = 0; row < 2; ++row) {
                    work.decode(decoder, (row == 0 ? upper : lower) + coveredFrom, pair[row] + coveredFrom * 3,
                        static_cast<std::size_t>(coveredTo - coveredFrom));
                    compositeOverlays(y + row, pair[row]);
                }
                work.encodeRowPair(pair[0] + coveredFrom * 3, pair[1] + coveredFrom * 3, coveredTo - coveredFrom,
                    luma + coveredFrom, luma + planes->lumaStride + coveredFrom, cb + coveredFrom / 2,
                    cr + coveredFrom / 2);
            }
            ++y;
            continue;
        }
        float* line = picture.data() + (output != nullptr ? 0 : static_cast<std::size_t>(y & 1) * slotFloats);
        if (byCode && output != nullptr) {
            // The row copied (a source in planes converted straight into it) or mapped, opaque; the columns
            // the overlays on it cover made in linear light from the source's codes.
            std::uint32_t* out = output->pixels.data() + static_cast<std::size_t>(y) * outWidth;
            const std::uint32_t* in = out;
            if (keptAsItIs && yuv != nullptr) {
                work.pixelsFromPlanes(*yuv, conversion, y, 0, sourceWidth, out);
            } else {
                in = sourcePixels(y, 0, sourceWidth, 0);
                if (mappedByCode) {
                    mapCodes(workspace.codeMap, in, out, outWidth);
                } else {
                    for (int x = 0; x < outWidth; ++x)
                        out[x] = in[x] | 0xff000000u;
                }
            }
            int coveredFrom = 0;
            int coveredTo = 0;
            coveredColumns(y, y + 1, coveredFrom, coveredTo);
            inLinearLight(y, in, line, out, coveredFrom, coveredTo);
            continue;
        }
        if (!hasSource) {
            std::fill(line, line + rowFloats, 0.0f);
        } else if (identity) {
            decodeSpan(y, 0, sourceWidth, line);
        } else {
            const Tap& row = rows[static_cast<std::size_t>(y)];
            if (!row.inside) {
                std::fill(line, line + rowFloats, 0.0f);
            } else if (!swapped) {
                const int upperIndex = row.first / rowStride;
                const int lowerIndex = row.second / rowStride;
                const float* upper = resampledRow(upperIndex, lowerIndex);
                const float* lower = resampledRow(lowerIndex, upperIndex);
                work.blendDown(upper, lower, row.weight, line, rowFloats);
            } else {
                const float* upper = colour.data() + row.first;
                const float* lower = colour.data() + row.second;
                const float wy = row.weight;
                for (int x = 0; x < outWidth; ++x) {
                    const Tap& column = columns[static_cast<std::size_t>(x)];
                    float* px = line + static_cast<std::size_t>(x) * 3;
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
        compositeOverlays(y, line);
        if (output != nullptr) {
            work.encodeRow(line, output->pixels.data() + static_cast<std::size_t>(y) * outWidth, outWidth);
            continue;
        }
        if ((y & 1) != 0) {
            std::uint8_t* luma = planes->luma + static_cast<std::ptrdiff_t>(y - 1) * planes->lumaStride;
            work.encodeRowPair(line - slotFloats, line, outWidth, luma, luma + planes->lumaStride,
                planes->cb + static_cast<std::ptrdiff_t>(y / 2) * planes->cbStride,
                planes->cr + static_cast<std::ptrdiff_t>(y / 2) * planes->crStride);
        }
    }
    return true;
}

} // namespace quillfen
