#pragma once

#include "Quillfen/VideoEditor/Model/VideoEditorColorRenderer.h"
#include "Quillfen/VideoEditor/Model/VideoEditorComposition.h"
#include "Quillfen/VideoEditor/Model/VideoEditorTypes.h"
#include "platform/Video/VideoMedia.h"
#include "platform/Video/VideoYuvPlanes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillfen {

class VideoEditorPreviewColorState;
class VideoEditorPreviewCropState;

// An overlay picture (a text clip or a caption) in linear light: premultiplied red, green, blue and
// alpha floats per pixel, rows from the top.
struct VideoEditorOverlayImage {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};
// `image` (premultiplied 0xAARRGGBB in sRGB) as an overlay in linear light.
VideoEditorOverlayImage videoEditorOverlayImage(const VideoImage& image);

// An overlay with its halvings: the image halved again and again, each pixel the mean of two by two of
// the level above, until a side would be under 8 pixels. An overlay drawn at less than half its size
// is sampled from the halving nearest above that size, so that its thin strokes keep their weight.
struct VideoEditorOverlayLevels {
    VideoEditorOverlayImage image;
    std::vector<VideoEditorOverlayImage> halvings;
};
VideoEditorOverlayLevels videoEditorOverlayLevels(VideoEditorOverlayImage image);

// A text clip ready to be composited: when it shows, how it fades, where its centre lies (fractions of
// the picture from the top left) and its image as drawn for a picture 1080 pixels high.
struct VideoEditorCompositedText {
    double start = 0; // shows for start ≤ t < end
    double end = 0;
    double fadeIn = 0;
    double fadeOut = 0;
    VideoEditorTextPosition position;
    VideoEditorOverlayImage image;
};

// The caption shown at a timeline time and its image (the project's captions drawn by the caption
// renderer). Called concurrently from the threads that render frames.
class VideoEditorCaptionSource {
public:
    virtual ~VideoEditorCaptionSource() = default;
    // The image of the caption shown at timeline second `t`, drawn for a picture 1080 pixels high, with
    // its halvings; none when no caption shows or its image cannot be made. The caller's share keeps
    // the image alive while the source's cache moves on.
    virtual std::shared_ptr<const VideoEditorOverlayLevels> captionImage(double t) const = 0;
};

// The visual segments of the clips of `clips` on the video tracks of `tracks`: the position of a track
// among the video tracks is its layer; on a track each clip starts at its `timelineStart` when that
// is not before the end of the previous clip, else at that end, and lasts its time map's length. The
// list is ordered by layer, then by clip order; clips on no video track yield nothing.
std::vector<VideoEditorVisualSegment> videoEditorVisualSegments(
    const std::vector<VideoEditorClip>& clips, const std::vector<VideoEditorTrack>& tracks);

// The lesser of the fade-in and fade-out ramps of something shown for start ≤ t < end at second `t`:
// rising from 0 at `start` over `fadeIn` seconds, falling to 0 at `end` over `fadeOut`, 1 between them
// and throughout where a fade is 0.
double videoEditorFadeRamps(double start, double end, double fadeIn, double fadeOut, double t);

// The fade and opacity factor of a segment at timeline second `t`: opacity × the lesser of the
// fade-in and fade-out ramps.
double videoEditorFadeFactor(const VideoEditorVisualSegment& segment, double t);

// The frame the compositor needs decoded for timeline second `t`: which clip's file and which second
// of it, through the clip's time map.
struct VideoEditorFrameSource {
    Uuid clipID;
    std::string path; // the clip's rendered movie for a still image, else its file
    double sourceTime = 0;
};

// A decoded source frame: an image, or the decoder's planes read as they are, each row converted to
// pixels as the compositor reads it (no picture of the whole frame is made). Either gives the picture
// the image `videoImageFromPlanes` makes of the planes gives.
struct VideoEditorSourceFrame {
    VideoImage image;
    VideoDecodedPlanes planes; // used where not empty

    bool hasPlanes() const { return !planes.isEmpty(); }
    int width() const { return hasPlanes() ? planes.width : image.width; }
    int height() const { return hasPlanes() ? planes.height : image.height; }
    // Gives the decoder's buffers back; the size stays (with no pixels), for a black frame in its shape.
    void releasePlanes()
    {
        if (!hasPlanes())
            return;
        image.width = planes.width;
        image.height = planes.height;
        image.pixels.clear();
        planes = {};
    }
};

// Per-thread scratch memory of the compositor: each rendering thread keeps one and passes it to every
// frame it renders, so that frames after the first allocate nothing.
struct VideoEditorCompositorWorkspace {
    // One output column's or row's sample along the source axis it maps to: the offsets of the two
    // neighbouring source positions, the weight of the second, and whether it lies on the picture.
    struct Tap {
        int first = 0;
        int second = 0;
        float weight = 0;
        bool inside = true;
    };
    // Where one output column samples an overlay: the offsets of the two neighbouring image columns,
    // each with a weight of 1, or 0 where it lies beside the image, and the fraction between them.
    struct OverlayColumn {
        int first = 0;
        int second = 0;
        float firstWeight = 1;
        float secondWeight = 1;
        float fraction = 0;
    };
    // An overlay placed on the frame: the output rows and columns it covers, its columns' samples (from
    // `firstColumn` in `overlayColumns`), and the mapping of output rows to image rows.
    struct OverlayPlacement {
        const VideoEditorOverlayImage* image = nullptr;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        double top = 0;
        double inverse = 1;
        float alpha = 1;
        std::size_t firstColumn = 0;
    };
    std::vector<float> colour; // source pixels in linear light: a row, or a turned frame whole
    std::vector<float> resampled; // two source rows resampled to the output width
    std::vector<float> picture; // the output row being made in linear light (two rows for planes)
    std::vector<Tap> columns;
    std::vector<Tap> rows;
    std::vector<OverlayPlacement> overlays;
    std::vector<OverlayColumn> overlayColumns;
    std::vector<float> transparentRow;
    std::vector<std::uint32_t> sourcePixels; // rows of a source in planes, converted to pixels
    std::vector<std::uint8_t> codeMap; // what each code becomes under a correction of each channel alike
    std::vector<std::uint32_t> mappedPixels; // two source rows through that map
    std::vector<std::uint32_t> gradedPixels; // two rows of a graded source shown whole, encoded
    std::vector<float> gradedSpan; // a stretch of such a row in linear light, before its grade
    std::vector<float> decodeColumns; // per channel and code, its share of each corrected channel
    // A source turned or mirrored so that each output pixel is one source pixel: its pixels or planes
    // moved into place, the source row or column of each output column and row, and their offsets.
    std::vector<std::uint32_t> movedPixels;
    std::vector<std::uint8_t> movedPlanes;
    std::vector<int> movedFromColumns;
    std::vector<int> movedFromRows;
    std::vector<std::ptrdiff_t> movedAcross;
    std::vector<std::ptrdiff_t> movedDown;
    VideoEditorColorRenderer::Plan grade; // the shown clip's grade, prepared for the frame
    // The instruction set of the row work (decoding, resampling, overlays, encoding): the widest the
    // processor runs, or a narrower one. Every set gives the same picture to the bit.
    VideoEditorColorRenderer::InstructionSet instructionSet = VideoEditorColorRenderer::widestInstructionSet();
};

// Draws the frames of a composition: for timeline second t, from the decoded source frame of the clip
// that shows then, the output picture. Everything is captured when it is built (the live crop and
// colour states of a preview are read for every frame); `render` may run on several threads at once,
// each with its own workspace.
//
// The caller supplies the source frame: `frameSource(t)` names the clip on the top layer at t and the
// second of its file to decode (the clip's time map applied to t − the clip's start); the frame is
// decoded at its full size, upright as stored. When no clip shows at t, the caller passes a black frame
// (for a preview, of the player's picture size).
//
// The steps of a frame, in this order: the clip's brightness and saturation, exposure, fade and
// opacity (towards black), the colour grade, the orientation (turned and mirrored picture fitted into
// the source frame), crop zoom and keyframed pan, for an export the cut to the project's aspect and
// the output size, the text clips in their order and the burned-in caption on top. Colour work and
// compositing happen in linear light; pixels are read and written in sRGB.
class VideoEditorFrameCompositor {
public:
    struct Settings {
        std::vector<VideoEditorVisualSegment> segments;
        std::unordered_map<Uuid, std::string> clipPaths;
        std::vector<VideoEditorCompositedText> texts;
        bool burnsCaptions = true;
        // An export: the frame is cut to `aspect` (width ÷ height) and scaled to the output size.
        bool applyingCrop = false;
        double aspect = 16.0 / 9.0;
        int outputWidth = 0; // 0: the size of the cut itself
        int outputHeight = 0;
        // A preview reads the editor's live states for every frame (they belong to the editor model and
        // must outlive the compositor); an export has none.
        const VideoEditorPreviewCropState* cropState = nullptr;
        const VideoEditorPreviewColorState* colorState = nullptr;
        // The composition's colour renderer, shared by the threads that draw its frames.
        std::shared_ptr<VideoEditorColorRenderer> colors = std::make_shared<VideoEditorColorRenderer>();
        // The captions burned in while `burnsCaptions` is on; none shows none.
        std::shared_ptr<const VideoEditorCaptionSource> captions;
    };

    // The segments and text overlays of a project. Text images are drawn by the caller (they need the
    // GUI's fonts) and passed in the order of the text clips.
    static Settings settings(const std::vector<VideoEditorClip>& clips, const std::vector<VideoEditorTrack>& tracks,
        std::vector<VideoEditorCompositedText> texts, bool burnsCaptions);

    explicit VideoEditorFrameCompositor(Settings settings);

    const Settings& current() const { return m_settings; }

    // The segment that shows at `t`: of those with start ≤ t < end the one of the highest layer, the
    // first of equal layers; none when no clip shows.
    const VideoEditorVisualSegment* visibleSegment(double t) const;
    std::optional<VideoEditorFrameSource> frameSource(double t) const;
    // The crop zoom of the clip that shows at `t` (its live one in a preview); 1 when none shows.
    double zoomAt(double t) const;

    // The output picture at timeline second `t` from `source` (see above) into `output`, whose size
    // becomes the source's (preview) or the output size or the cut's (export). An empty source gives
    // an empty picture in a preview and a black one in an export.
    void render(
        double t, const VideoImage& source, VideoImage& output, VideoEditorCompositorWorkspace& workspace) const;
    // The same picture written straight into a movie's planes, each pair of rows converted as it is made
    // (the bytes `videoYuvFromPixels` makes of the picture above): for an export whose output size is the
    // planes' size. False, with nothing written, when the picture is of another size.
    bool render(double t, const VideoImage& source, const VideoYuvPlanes& planes,
        VideoEditorCompositorWorkspace& workspace) const;
    // Both from a source frame that may be in planes.
    void render(double t, const VideoEditorSourceFrame& source, VideoImage& output,
        VideoEditorCompositorWorkspace& workspace) const;
    bool render(double t, const VideoEditorSourceFrame& source, const VideoYuvPlanes& planes,
        VideoEditorCompositorWorkspace& workspace) const;

private:
    bool renderRows(double t, const VideoImage* image, const VideoDecodedPlanes* yuv, VideoImage* output,
        const VideoYuvPlanes* planes, VideoEditorCompositorWorkspace& workspace) const;

    Settings m_settings;
    // The halvings of each text image (see VideoEditorOverlayLevels).
    std::vector<std::vector<VideoEditorOverlayImage>> m_textHalvings;
};

} // namespace quillfen
