// The image editor with a full recipe (crop, straighten, contrast, vibrance, shadows and highlights,
// temperature and tint, exposure, sharpening and four annotations) on a 24-megapixel photograph:
// - the preview as the model renders it: the worker's bounded thumbnail through the worker's render, at
//   most 1600 pixels; goal: within the 60-millisecond debounce, so a slider drag keeps up;
// - the full-size JPEG export through the worker's export path, against ImageMagick's `convert` doing the
//   nearest operations (-rotate, -crop, -brightness-contrast, -level, -modulate, channel gains, -evaluate,
//   -unsharp, -draw, -quality) on the same file in the same run, alternating, median of several; goal: at
//   most 1x.
// The 6000 × 4000 JPEG is made at run time in a private temporary folder, removed at the end. The heap is
// set up as the program sets it up at start.

#include "Quillfen/ImageEditor/ImageEditRecipe.h"
#include "Quillfen/ImageEditor/ImageEditorWorker.h"
#include "bench/BenchSupport.h"
#include "core/FreedMemory.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// The nearest ImageMagick operations to the recipe on the full image: the straighten (ImageMagick turns
// clockwise), the crop of the turned image, the grade's contrast and shadows/highlights as a level and a
// contrast, vibrance as saturation, temperature and tint as channel gains, exposure as a gain of 2^EV,
// luminance sharpening as an unsharp mask, the annotations as drawn shapes and text, JPEG at the same quality.
std::string convertCommand(const ImageEditRecipe& recipe, const fs::path& source, const fs::path& output)
{
    const ImageGeometry geometry = recipe.geometry(sourceWidth, sourceHeight);
    const int cropX = static_cast<int>(std::lround(recipe.crop.x * geometry.width));
    const int cropY = static_cast<int>(std::lround(recipe.crop.y * geometry.height));
    const int cropW = static_cast<int>(std::floor(geometry.crop.width));
    const int cropH = static_cast<int>(std::floor(geometry.crop.height));
    const auto px = [&](ImagePoint p) {
        return std::to_string(static_cast<int>(std::lround(p.x * cropW))) + ","
            + std::to_string(static_cast<int>(std::lround(p.y * cropH)));
    };
    const int stroke = std::max(static_cast<int>(std::lround(0.004 * cropW)), 1);
    std::string draw = " -fill none -stroke red -strokewidth " + std::to_string(stroke);
    for (const ImageMarkup& m : recipe.marks) {
        if (m.kind == "Rectangle") {
            draw += " -draw 'rectangle " + px(m.points.front()) + " " + px(m.points.back()) + "'";
        } else if (m.kind == "Pen" || m.kind == "Arrow") {
            std::string points;
            for (const ImagePoint& p : m.points) {
                points += ' ';
                points += px(p);
            }
            draw += " -draw 'polyline" + points + "'";
        } else if (m.kind == "Text") {
            draw += " -stroke none -fill red -pointsize " + std::to_string(stroke * 7) + " -draw 'text "
                + px(m.points.front()) + " \"" + m.text + "\"'";
        }
    }
    const double gain = std::pow(2.0, recipe.exposure);
    std::string command = convertProgram();
    command += " '" + source.string() + "' -background white -rotate " + std::to_string(-recipe.angle);
    command += " -crop " + std::to_string(cropW) + "x" + std::to_string(cropH) + "+" + std::to_string(cropX) + "+"
        + std::to_string(cropY) + " +repage";
    command += " -level 0%,105% -brightness-contrast 0x15 -modulate 100,120";
    command += " -channel R -evaluate multiply 1.06 -channel B -evaluate multiply 0.94 +channel";
    command += " -evaluate multiply " + std::to_string(gain) + " -unsharp 0x1+0.5";
    command += draw;
    command += " -quality " + std::to_string(static_cast<int>(std::lround(exportQuality * 100)));
    command += " '" + output.string() + "'";
    return command;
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
        for (int run = 0; run < exportRuns; ++run) {
            start = Clock::now();
            const auto result = worker.exportImage(recipe, exported.string(), exportWidth, true, exportQuality);
            ours.push_back(bench::seconds(Clock::now() - start));
            if (!result) {
                state.SkipWithError(result.error().description().c_str());
                return;
            }
            start = Clock::now();
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError("convert failed (imagemagick, from tools/install-deps)");
                return;
            }
            theirs.push_back(bench::seconds(Clock::now() - start));
        }
        oursS = bench::median(ours);
        theirsS = bench::median(theirs);
        state.SetIterationTime(oursS);
    }
    state.counters["open_ms"] = openMs;
    state.counters["preview_w"] = previewWidth;
    state.counters["preview_h"] = previewHeight;
    state.counters["preview_ms"] = previewMs; // goal: at most 60
    state.counters["export_w"] = exportWidth;
    state.counters["export_s"] = oursS;
    state.counters["convert_s"] = theirsS;
    state.counters["ratio_to_convert"] = theirsS > 0 ? oursS / theirsS : 0; // goal: at most 1
}

BENCHMARK(imageEditorPreviewAndExport)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
