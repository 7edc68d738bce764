// One 1080p preview frame of the video editor through the whole picture pipeline on one core: a clip
// with brightness, exposure and saturation, a fade, a 1.5× crop zoom panned by keyframes, a text clip
// and a burned-in caption, without a colour grade and with every operation of the grade at work.
// Reports the median time of a frame; goal at most 12 ms. And one frame of an export on one core: a
// clip with its brightness and saturation changed and a title, shown whole or zoomed and graded, into
// the movie's planes, as the export's drawing threads make each frame (no goal of its own: it is the part of the
// export's processor time that is the editor's, beside the decoder and the encoder), from a source given
// as an image or as the decoder's planes (each row converted to pixels as it is read); and beside it, the
// conversion of a whole frame from planes into an image alone, the work the planes take off the decoding
// thread.

#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"
#include "platform/Video/VideoYuvPlanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace quillfen;

constexpr int width = 1920;
constexpr int height = 1080;

// A frame with detail everywhere: colour ramps across and down with a grid.
VideoImage sourceFrame(int shift, bool grainy = false)
{
    VideoImage frame{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Grain of up to 7 codes in red, different at any two neighbours in a row.
            const auto grain = grainy ? static_cast<std::uint32_t>((x * 5 + y * 3) % 8) : 0;
            const auto r = std::min(255u, static_cast<std::uint32_t>((x + shift) * 255 / width) + grain);
            const auto g = static_cast<std::uint32_t>(y * 255 / height);
            const auto b = static_cast<std::uint32_t>(((x / 40 + y / 40) % 2) * 160 + 40);
            frame.pixels[static_cast<std::size_t>(y) * width + x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    }
    return frame;
}

// `frame` as a decoder leaves it: BT.709 planes in limited range (kept alive by the planes' owner).
VideoDecodedPlanes decodedPlanes(const VideoImage& frame)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 3 / 2);
    const VideoYuvPlanes writable{width, height, bytes->data(), bytes->data() + width * height,
        bytes->data() + width * height * 5 / 4, width, width / 2, width / 2};
    videoYuvFromPixels(frame.pixels.data(), writable);
    return {width, height, writable.luma, writable.cb, writable.cr, width, width / 2, width / 2, VideoYuvMatrix::bt709,
        false, std::move(bytes)};
}

// A text-like overlay: opaque glyph blocks with soft edges over transparency.
VideoEditorOverlayImage overlay(int w, int h)
{
    VideoImage image{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, 0)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool ink = (x / 12) % 3 != 2 && y > h / 5 && y < h * 4 / 5;
            const std::uint32_t alpha = ink ? 255 : ((x + y) % 7 == 0 ? 90 : 0);
            image.pixels[static_cast<std::size_t>(y) * w + x] = alpha << 24 | alpha << 16 | alpha << 8 | alpha;
        }
    }
    return videoEditorOverlayImage(image);
}

class FixedCaption final : public VideoEditorCaptionSource {
public:
    FixedCaption()
        : m_image(std::make_shared<const VideoEditorOverlayLevels>(videoEditorOverlayLevels(overlay(1400, 120))))
    {
    }
    std::shared_ptr<const VideoEditorOverlayLevels> captionImage(double) const override { return m_image; }

private:
    std::shared_ptr<const VideoEditorOverlayLevels> m_image;
};

// A clip shown for the minute the benches' frames are drawn from.
VideoEditorVisualSegment minuteClip()
{
    VideoEditorVisualSegment clip;
    clip.clipID = Uuid::random();
    clip.start = 0;
    clip.end = 60;
    return clip;
}

// Times `draw(t)` for each frame of the run, 30 frames a second through the minute, and reports the
// median.
template <typename Draw> void timeFrames(benchmark::State& state, Draw draw)
{
    std::vector<double> milliseconds;
    double t = 0.25;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        draw(t);
        const auto end = std::chrono::steady_clock::now();
        milliseconds.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
        t = std::fmod(t + 1.0 / 30, 60);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    if (!milliseconds.empty())
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    // The instruction set of the row work and the grade (see QUILLFEN_INSTRUCTION_SET).
    constexpr const char* sets[] = {"baseline", "avx2", "avx512"};
    state.SetLabel(sets[static_cast<int>(VideoEditorColorRenderer::widestInstructionSet())]);
}

VideoEditorFrameCompositor::Settings previewSettings(bool graded)
{
    VideoEditorVisualSegment clip = minuteClip();
    clip.fadeIn = 1;
    clip.opacity = 0.9;
    clip.brightness = 0.05;
    clip.exposure = 0.3;
    clip.saturation = 1.2;
    clip.cropScale = 1.5;
    clip.animation.setKeyframes(
        {{Uuid::random(), 0, -0.2, 0.1, {true, 0.33, 0, 0.67, 1}}, {Uuid::random(), 60, 0.2, -0.1, {}}},
        VideoEditorKeyframeProperty::cropPan);
    clip.timeMap = VideoEditorTimeMap(clip.animation, 0, 60);
    if (graded) {
        clip.color.contrast = 1.2;
        clip.color.vibrance = 0.4;
        clip.color.shadows = 0.3;
        clip.color.highlights = 0.7;
        clip.color.temperature = 800;
        clip.color.tint = 20;
        clip.color.neutralRed = 1.05;
        clip.color.neutralBlue = 1.1;
        clip.color.curves[0] = {0, 0.2, 0.5, 0.8, 1};
    }

    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {clip};
    settings.texts = {{0, 60, 0.5, 0.5, {0.5, 0.3}, overlay(900, 160)}};
    settings.captions = std::make_shared<FixedCaption>();
    return settings;
}

void BM_PreviewFrame1080p(benchmark::State& state)
{
    const VideoEditorFrameCompositor compositor(previewSettings(state.range(0) != 0));
    const VideoImage source = sourceFrame(0);
    VideoEditorCompositorWorkspace workspace;
    VideoImage output;
    timeFrames(state, [&](double t) {
        compositor.render(t, source, output, workspace);
        benchmark::DoNotOptimize(output.pixels.data());
    });
    state.counters["goal_ms"] = 12;
}
// Argument 1: the clip's colour grade at work.
BENCHMARK(BM_PreviewFrame1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ExportFrame1080p(benchmark::State& state)
{
    VideoEditorVisualSegment clip = minuteClip();
    // A camera's picture: grain, so that no pixel repeats the one before it.
    const bool grainy = state.range(0) == 7;
    if (state.range(0) != 2)
        clip.brightness = 0.1;
    if (state.range(0) < 2 || grainy)
        clip.saturation = 1.3;
    if (state.range(0) == 1) {
        clip.cropScale = 1.2;
        clip.color.contrast = 1.2;
        clip.color.temperature = 800;
    }
    if (state.range(0) == 5)
        clip.orientation.quarterTurns = 1;
    if (state.range(0) == 4) {
        clip.color.contrast = 1.2;
        clip.color.vibrance = 0.3;
        clip.color.temperature = 800;
        clip.color.curves[0] = {0, 0.2, 0.5, 0.8, 1};
    }
    // A phone's portrait movie (stored on its side) in a portrait project: the picture turned, filling it.
    const bool portrait = state.range(0) == 6;
    if (portrait)
        clip.orientation.quarterTurns = 1;
    const int outWidth = portrait ? height : width;
    const int outHeight = portrait ? width : height;
    VideoEditorFrameCompositor::Settings settings;
    settings.segments = {clip};
    settings.texts = {{0, 60, 0, 0, {0.5, 0.5}, overlay(780, 120)}};
    settings.applyingCrop = true;
    settings.aspect = static_cast<double>(outWidth) / outHeight;
    settings.outputWidth = outWidth;
    settings.outputHeight = outHeight;
    const VideoEditorFrameCompositor compositor(std::move(settings));
    // The source as an image (converted from the decoder's planes before, elsewhere), or as the
    // decoder's planes, converted row by row as they are read.
    VideoEditorSourceFrame source;
    source.image = sourceFrame(0, grainy);
    if (state.range(1) != 0) {
        source.planes = decodedPlanes(source.image);
        source.image = VideoImage{};
    }
    VideoEditorCompositorWorkspace workspace;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 3 / 2);
    const VideoYuvPlanes planes{outWidth, outHeight, bytes.data(), bytes.data() + width * height,
        bytes.data() + width * height * 5 / 4, outWidth, outWidth / 2, outWidth / 2};
    timeFrames(state, [&](double t) {
        if (!compositor.render(t, source, planes, workspace))
            state.SkipWithError("the frame was not made");
        benchmark::DoNotOptimize(bytes.data());
    });
}
// First argument 0: the clip's brightness and saturation changed; 1: as well zoomed in and graded; 2: the
// clip shown as it is; 3: its brightness alone changed; 4: graded as the export's bench grades it
// (contrast, vibrance, a warmer white balance and an S-curve), not zoomed; 5: as 0, turned a quarter in
// the landscape picture (shown smaller); 6: as 0, turned a quarter into a portrait picture of its turned
// size; 7: as 0, the source grainy as a camera's picture is, no pixel the colour of the one before it.
// Second argument 1: the source in the decoder's planes.
BENCHMARK(BM_ExportFrame1080p)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({4, 1})
    ->Args({5, 1})
    ->Args({6, 1})
    ->Args({7, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The conversion of a whole 1080p frame from the decoder's planes into an image on one core: the work
// a frame source in planes moves from the decoding thread into the drawing threads' rows.
void BM_DecodedPlanesToImage1080p(benchmark::State& state)
{
    const VideoDecodedPlanes planes = decodedPlanes(sourceFrame(0));
    timeFrames(state, [&](double) {
        VideoImage image = videoImageFromPlanes(planes);
        benchmark::DoNotOptimize(image.pixels.data());
    });
}
BENCHMARK(BM_DecodedPlanesToImage1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
