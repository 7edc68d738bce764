// The image editor with a full recipe (crop, straighten, contrast, vibrance, shadows and highlights,
// temperature and tint, exposure, sharpening and four annotations) on a 24-megapixel photograph:
// - the preview as the model renders it: the worker's bounded thumbnail through the worker's render, at
//   most 1600 pixels; goal: within the 60-millisecond debounce, so a slider drag keeps up;
// - the full-size JPEG export through the worker's export path, against ImageMagick's `convert` doing the
//   same operations as far as it can (see convertCommand) on the same file in the same run, alternating,
//   median of several, wall and processor time; goal: at most 1x. Untimed, both pictures are decoded and
//   compared (PSNR over the whole picture): the full recipe, and the recipe without its grade and
//   annotations, which both sides work out with the same arithmetic (threshold 38 dB). A picture of
//   another size, or far below either floor, fails the benchmark: it is not the same work.
// The 6000 × 4000 JPEG is made at run time in a private temporary folder, removed at the end. The heap is
// set up as the program sets it up at start.

#include "Quillfen/ImageEditor/ImageEditRecipe.h"
#include "Quillfen/ImageEditor/ImageEditorWorker.h"
#include "Quillfen/VideoEditor/Model/VideoEditorColorRenderer.h"
#include "bench/BenchSupport.h"
#include "core/FreedMemory.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace quillfen;
namespace fs = std::filesystem;

[[maybe_unused]] const bool heapSetUp = [] {
    keepHeapHeadroom();
    return true;
}();
using Clock = std::chrono::steady_clock;

constexpr int sourceWidth = 6000;
constexpr int sourceHeight = 4000;
constexpr int previewRuns = 9;
constexpr int exportRuns = 5;
constexpr double exportQuality = 0.9;
// How close convert's picture must come to ours, in PSNR over the whole picture. The recipe without the
// grade and the annotations is the same arithmetic on both sides: expected above the threshold, and below
// the floor it is plainly other work. The full recipe's grade is approximate, so only a floor applies.
constexpr double matchedPsnrThreshold = 38;
constexpr double matchedPsnrFloor = 30;
constexpr double fullPsnrFloor = 20;

// A photograph-like picture: smooth colour fields, fine stripes, hard-edged blocks and grain, so the
// encoder, the sharpening and the resampling all have real work.
bool writePhotograph(const fs::path& file)
{
    QImage image(sourceWidth, sourceHeight, QImage::Format_RGB888);
    if (image.isNull())
        return false;
    unsigned noise = 12345;
    for (int y = 0; y < sourceHeight; ++y) {
        uchar* line = image.scanLine(y);
        const double v = static_cast<double>(y) / sourceHeight;
        for (int x = 0; x < sourceWidth; ++x) {
            const double u = static_cast<double>(x) / sourceWidth;
            noise = noise * 1664525u + 1013904223u;
            const double grain = static_cast<double>((noise >> 24) & 31) - 16;
            const double stripes = 24 * std::sin(x * 0.21 + 7 * std::sin(y * 0.013));
            const bool block = ((x / 375) + (y / 250)) % 3 == 0;
            const double r = 110 + 90 * std::sin(u * 5.1 + v * 2.3) + stripes + grain + (block ? 40 : 0);
            const double g = 120 + 80 * std::cos(u * 3.7 - v * 4.1) + grain - (block ? 30 : 0);
            const double b = 100 + 100 * std::sin(v * 6.2 + u * 1.4) - stripes + grain;
            line[3 * x] = static_cast<uchar>(std::clamp(r, 0.0, 255.0));
            line[3 * x + 1] = static_cast<uchar>(std::clamp(g, 0.0, 255.0));
            line[3 * x + 2] = static_cast<uchar>(std::clamp(b, 0.0, 255.0));
        }
    }
    QImageWriter writer(QString::fromStdString(file.string()), "jpeg");
    writer.setQuality(92);
    return writer.write(image);
}

ImageEditRecipe fullRecipe()
{
    ImageEditRecipe recipe;
    recipe.color.contrast = 1.15;
    recipe.color.vibrance = 0.2;
    recipe.color.shadows = 0.25;
    recipe.color.highlights = 0.8;
    recipe.color.temperature = 600;
    recipe.color.tint = 12;
    recipe.exposure = 0.3;
    recipe.sharpness = 0.5;
    recipe.angle = 3;
    recipe.crop = {0.05, 0.06, 0.9, 0.88};
    const auto mark = [](const char* kind, std::vector<ImagePoint> points, std::string text = {}) {
        ImageMarkup m;
        m.kind = kind;
        m.points = std::move(points);
        m.text = std::move(text);
        m.width = 0.004;
        return m;
    };
    recipe.marks = {
        mark("Rectangle", {{0.1, 0.1}, {0.4, 0.35}}),
        mark("Arrow", {{0.6, 0.7}, {0.7, 0.6}, {0.8, 0.45}}),
        mark("Pen", {{0.2, 0.8}, {0.25, 0.82}, {0.3, 0.79}, {0.35, 0.84}, {0.4, 0.8}}),
        mark("Text", {{0.55, 0.15}}, "Harbour, morning"),
    };
    return recipe;
}

// ImageMagick's own program, not a wrapper earlier on the path.
std::string convertProgram()
{
    return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

// ImageMagick's operations for the recipe on the full image, as close to the editor's arithmetic as
// ImageMagick allows without a per-pixel expression (which would time its interpreter, not the work).
// Exact: the straighten and crop (one affine distortion of the same map, bilinear, onto white, the crop's
// fractional size spread over its whole pixels as the editor does, no second resampling), the contrast,
// the white balance of temperature and tint (the colour renderer's own matrix) and exposure (a gain of
// 2^EV), all in linear light, and the sharpening's 3 × 3 binomial kernel as one convolution. Not exact:
// the shadows and highlights gain follows each channel where the editor follows luminance, and comes
// before the white balance as in the editor but vibrance (saturation-weighted in linear light) becomes a
// plain saturation in the encoded values after it; the sharpening works on each channel where the editor
// sharpens luminance; the annotations are ImageMagick's own shapes and text in another font; and the two
// JPEG encoders differ at the same quality. Each part is left out when the recipe leaves it out, so the
// recipe without grade and annotations compares like with like (about 41 dB); the full recipe, grade and
// annotations included, comes to about 23 dB.
std::string convertCommand(const ImageEditRecipe& recipe, const fs::path& source, const fs::path& output)
{
    const ImageGeometry geometry = recipe.geometry(sourceWidth, sourceHeight);
    const ImageRect& crop = geometry.crop;
    const int cropW = static_cast<int>(std::floor(crop.width));
    const int cropH = static_cast<int>(std::floor(crop.height));
    // A source point (y down) in the output's pixels (y down), through the editor's map (y up): the crop's
    // fractional size is spread over its whole pixels.
    const auto place = [&](double x, double y) {
        const ImagePoint q = geometry.transform.apply({x, sourceHeight - y});
        return std::to_string(x) + "," + std::to_string(y) + " "
            + std::to_string((q.x - crop.minX()) * cropW / crop.width) + ","
            + std::to_string((crop.maxY() - q.y) * cropH / crop.height);
    };
    std::string command = convertProgram();
    command += " '" + source.string() + "' -virtual-pixel background -background white -filter point";
    command += " -interpolate bilinear -define distort:viewport=" + std::to_string(cropW) + "x" + std::to_string(cropH)
        + "+0+0";
    command += " -distort Affine '" + place(0, 0) + " " + place(sourceWidth, 0) + " " + place(0, sourceHeight)
        + "' +repage -virtual-pixel edge";
    VideoEditorColor color = recipe.color;
    color.normalize();
    VideoEditorColorRenderer colors;
    VideoEditorColorRenderer::Plan plan;
    const bool graded = colors.prepare(color, plan);
    if (graded || recipe.exposure != 0) {
        command += " -colorspace RGB";
    }
    if (graded) {
        // Contrast about mid-grey, then the shadows and highlights gain, as a table on each channel.
        const std::string tone = "ct=" + std::to_string(color.contrast) + "*u+"
            + std::to_string(0.5 - 0.5 * color.contrast) + "; lu=max(min(ct,1),0); qq=1-sqrt(lu); aa=1+"
            + std::to_string(1.5 * color.shadows) + "*qq*qq; rr=max(aa-" + std::to_string(0.5 * (1 - color.highlights))
            + "*aa*aa*aa*lu,0); ct*rr*rr";
        command += " \\( -size 1x1024 gradient:black-white -set colorspace RGB -fx '" + tone + "' \\) -clut";
        if (plan.steps & VideoEditorColorRenderer::temperatureTintStep) {
            command += " -color-matrix '";
            for (const float m : plan.whiteBalance) {
                command += std::to_string(m) + " ";
            }
            command += "'";
        }
    }
    if (recipe.exposure != 0) {
        command += " -evaluate multiply " + std::to_string(std::exp2(recipe.exposure));
    }
    if (graded || recipe.exposure != 0) {
        command += " -colorspace sRGB";
    }
    if (color.vibrance != 0) {
        command += " -modulate 100," + std::to_string(100 + 125 * color.vibrance);
    }
    if (recipe.sharpness != 0) {
        // out = (1 + k) in - k blur, with blur the binomial [1 2 1] ⊗ [1 2 1] / 16.
        const double k = recipe.sharpness;
        const std::string corner = std::to_string(-k / 16);
        const std::string side = std::to_string(-k * 2 / 16);
        const std::string centre = std::to_string(1 + k - k * 4 / 16);
        command += " -morphology Convolve '3x3: " + corner + "," + side + "," + corner + " " + side + "," + centre + ","
            + side + " " + corner + "," + side + "," + corner + "'";
    }
    const auto px = [&](ImagePoint p) {
        return std::to_string(static_cast<int>(std::lround(p.x * cropW))) + ","
            + std::to_string(static_cast<int>(std::lround(p.y * cropH)));
    };
    const int stroke = std::max(static_cast<int>(std::lround(0.004 * cropW)), 1);
    if (!recipe.marks.empty()) {
        command += " -fill none -stroke red -strokewidth " + std::to_string(stroke);
    }
    for (const ImageMarkup& m : recipe.marks) {
        if (m.kind == "Rectangle") {
            command += " -draw 'rectangle " + px(m.points.front()) + " " + px(m.points.back()) + "'";
        } else if (m.kind == "Pen" || m.kind == "Arrow") {
            std::string points;
            for (const ImagePoint& p : m.points) {
                points += ' ';
                points += px(p);
            }
            command += " -draw 'polyline" + points + "'";
        } else if (m.kind == "Text") {
            command += " -stroke none -fill red -pointsize " + std::to_string(stroke * 7) + " -draw 'text "
                + px(m.points.front()) + " \"" + m.text + "\"'";
        }
    }
    command += " -quality " + std::to_string(static_cast<int>(std::lround(exportQuality * 100)));
    command += " '" + output.string() + "'";
    return command;
}

// The peak signal-to-noise ratio in decibels of `b` against `a` over red, green and blue; -1 when either
// is missing or their sizes differ, 99 when they are the same.
double psnr(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        return -1;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        std::int64_t line = 0;
        for (int i = 0; i < x.width() * 3; ++i) {
            const int d = p[i] - q[i];
            line += d * d;
        }
        sum += static_cast<double>(line);
    }
    return quillfen::bench::psnrDecibels(sum, static_cast<double>(x.width()) * x.height() * 3);
}

void imageEditorPreviewAndExport(benchmark::State& state)
{
    bench::ScratchFolder scratch("image-editor-bench");
    if (scratch.path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The annotations' text needs fonts, which need a GUI application (off screen here).
    bench::ensureOffscreenApplication<QGuiApplication>("ImageEditorBench", scratch.path());
    const fs::path photograph = scratch.path() / "photograph.jpg";
    if (!writePhotograph(photograph)) {
        state.SkipWithError("the test photograph could not be written");
        return;
    }
    fs::create_directories(scratch.path() / "work");
    fs::create_directories(scratch.path() / "out");
    ImageEditorWorker worker((scratch.path() / "work").string());
    const ImageEditRecipe recipe = fullRecipe();
    const ImageGeometry geometry = recipe.geometry(sourceWidth, sourceHeight);
    const int exportWidth = static_cast<int>(std::floor(geometry.crop.width));

    double openMs = 0;
    double previewMs = 0;
    double oursS = 0;
    double theirsS = 0;
    double oursCpuS = 0;
    double theirsCpuS = 0;
    double fullPsnr = -1;
    double matchedPsnr = -1;
    int previewWidth = 0;
    int previewHeight = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto opened = worker.open(photograph.string(), true);
        openMs = bench::seconds(Clock::now() - start) * 1000;
        if (!opened) {
            state.SkipWithError(opened.error().description().c_str());
            return;
        }

        std::vector<double> previews;
        for (int run = 0; run < previewRuns; ++run) {
            start = Clock::now();
            const auto preview = worker.render(worker.thumbnail(), recipe, 0, true, false);
            previews.push_back(bench::seconds(Clock::now() - start) * 1000);
            if (!preview) {
                state.SkipWithError(message(preview.error()));
                return;
            }
            previewWidth = preview.value().width();
            previewHeight = preview.value().height();
            benchmark::DoNotOptimize(preview.value().constBits());
        }
        previewMs = bench::median(previews);

        std::vector<double> ours;
        std::vector<double> theirs;
        const fs::path exported = scratch.path() / "out" / "exported.jpg";
        const fs::path converted = scratch.path() / "out" / "converted.jpg";
        const std::string command = convertCommand(recipe, photograph, converted);
        std::vector<double> oursCpu;
        std::vector<double> theirsCpu;
        for (int run = 0; run < exportRuns; ++run) {
            double cpu = bench::processorSeconds(RUSAGE_SELF);
            start = Clock::now();
            const auto result = worker.exportImage(recipe, exported.string(), exportWidth, true, exportQuality);
            ours.push_back(bench::seconds(Clock::now() - start));
            oursCpu.push_back(bench::processorSeconds(RUSAGE_SELF) - cpu);
            if (!result) {
                state.SkipWithError(result.error().description().c_str());
                return;
            }
            cpu = bench::processorSeconds(RUSAGE_CHILDREN);
            start = Clock::now();
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError("convert failed (imagemagick, from tools/install-deps)");
                return;
            }
            theirs.push_back(bench::seconds(Clock::now() - start));
            theirsCpu.push_back(bench::processorSeconds(RUSAGE_CHILDREN) - cpu);
        }
        oursS = bench::median(ours);
        theirsS = bench::median(theirs);
        oursCpuS = bench::median(oursCpu);
        theirsCpuS = bench::median(theirsCpu);
        state.SetIterationTime(oursS);

        // Untimed: the two pictures of the full recipe, then of the recipe without its inexact parts.
        fullPsnr = psnr(
            QImage(QString::fromStdString(exported.string())), QImage(QString::fromStdString(converted.string())));
        ImageEditRecipe matched = recipe;
        matched.color = {};
        matched.marks.clear();
        const auto result = worker.exportImage(matched, exported.string(), exportWidth, true, exportQuality);
        if (!result || std::system(convertCommand(matched, photograph, converted).c_str()) != 0) {
            state.SkipWithError("the matched recipe could not be exported by both");
            return;
        }
        matchedPsnr = psnr(
            QImage(QString::fromStdString(exported.string())), QImage(QString::fromStdString(converted.string())));
    }
    if (fullPsnr < fullPsnrFloor || matchedPsnr < matchedPsnrFloor) {
        state.SkipWithError("convert's picture is not the same work as ours (size or PSNR below the floor)");
    }
    state.counters["open_ms"] = openMs;
    state.counters["preview_w"] = previewWidth;
    state.counters["preview_h"] = previewHeight;
    state.counters["preview_ms"] = previewMs; // goal: at most 60
    state.counters["export_w"] = exportWidth;
    state.counters["export_s"] = oursS;
    state.counters["convert_s"] = theirsS;
    state.counters["ratio_to_convert"] = theirsS > 0 ? oursS / theirsS : 0; // goal: at most 1
    state.counters["export_cpu_s"] = oursCpuS;
    state.counters["convert_cpu_s"] = theirsCpuS;
    state.counters["cpu_ratio_to_convert"] = theirsCpuS > 0 ? oursCpuS / theirsCpuS : 0;
    state.counters["psnr_full_db"] = fullPsnr; // floor: fullPsnrFloor (the grade is approximate)
    state.counters["psnr_matched_db"] = matchedPsnr; // at least psnr_matched_goal_db
    state.counters["psnr_matched_goal_db"] = matchedPsnrThreshold;
}

BENCHMARK(imageEditorPreviewAndExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
