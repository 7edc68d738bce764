/*
 * Turns a source picture's 8-bit rows into graded, sharpened float rows, and scales finished float
 * pictures. renderRows looks up a source position for each output pixel, runs the PixelStep list
 * on the row, sharpens it and hands it to the sink. The grade and exposure builders supply those
 * steps, and scaling is a separate pass over a whole RgbaImage. Row loops are shared out through
 * forEachRowBand, so steps and sinks run on several threads at once and may write only to their
 * own row or to per-thread storage.
 */
#include "Quillfen/ImageEditor/ImagePixels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

namespace quillfen {

namespace {

// The weights add up to 1, so a grey pixel's luma equals its channel value. It is taken from the
// encoded channels as they stand, and alpha plays no part.
float luma(const float* p)
{
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

// A step that runs `f` on each pixel of the run.
template <typename F> PixelStep perPixel(F f)
{
    return [f](float* pixels, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            f(pixels + i * 4);
        }
    };
}

// Gains in linear light on the three channels.
PixelStep linearGains(float red, float green, float blue)
{
    // The step keeps a reference to these shared tables, not a copy, so they must outlive it.
    const SrgbCurveTables& tables = SrgbCurveTables::shared();
    return perPixel([&tables, gains = std::array<float, 3>{red, green, blue}](float* p) {
        for (int c = 0; c < 3; ++c) {
            p[c] = tables.encode(std::max(tables.decode(std::max(p[c], 0.0f)) * gains[c], 0.0f));
        }
    });
}

void runSteps(const std::vector<PixelStep>& steps, float* row, int width)
{
    for (const PixelStep& step : steps) {
        step(row, static_cast<std::size_t>(width));
    }
}

} // namespace

int rowBandWorkers(int rows, int minimumRows)
{
    // Keeps the division below from dividing by zero.
    minimumRows = std::max(minimumRows, 1);
    // hardware_concurrency() may return 0 when the count is unknown; the clamp then gives one
    // worker.
    const int cores = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
    // Rounds up: 20 rows with a minimum of 8 give 27 / 8 = 3 workers, if there are that many
    // cores. No rows still give 1.
    return std::clamp((rows + minimumRows - 1) / minimumRows, 1, cores);
}

void forEachRowBand(int rows, const std::function<void(int first, int last, int worker)>& body, int minimumRows)
{
    if (rows <= 0) {
        return;
    }
    const int workers = rowBandWorkers(rows, minimumRows);
    if (workers == 1) {
        body(0, rows, 0);
        return;
    }
    // Small bands handed out in turn, so a core that other work slows down holds up no one.
    const int band = std::max(std::max(minimumRows, 1), rows / (workers * 8));
    // Each fetch_add hands out one band start exactly once. With 100 rows, a minimum of 8 and 4
    // workers, the band is max(8, 100 / 32) = 8 and the starts are 0, 8 ... 96; the last band is
    // cut to 96 ... 100, so it can be shorter than the minimum.
    std::atomic<int> next{0};
    const auto work = [&](int worker) {
        for (int first = next.fetch_add(band); first < rows; first = next.fetch_add(band)) {
            body(first, std::min(first + band, rows), worker);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers - 1));
    for (int i = 1; i < workers; ++i) {
        threads.emplace_back(work, i);
    }
    // The calling thread is worker 0, which is why only workers - 1 threads are started. The joins
    // must come before the return, because the threads use `next`, `work` and `body` by reference.
    work(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void applySteps(const std::vector<PixelStep>& steps, RgbaImage& image)
{
    if (steps.empty()) {
        return;
    }
    // All the steps finish one row before the next row starts, so a step sees a whole row but must
    // not rely on rows coming in order.
    forEachRowBand(image.height, [&](int first, int last, int) {
        for (int y = first; y < last; ++y) {
            runSteps(steps, image.at(0, y), image.width);
        }
    });
}

void renderRows(const Rgba8Pixels& source, const ImageTransform& transform, const ImageRect& crop, int width,
    int height, const std::vector<PixelStep>& steps, double sharpness,
    const std::function<void(int y, const float* row)>& sink)
{
    if (width < 1 || height < 1) {
        return;
    }
    // Works backwards from output to source, so every output pixel gets a value and rotation
    // leaves no holes.
    const ImageTransform inverse = transform.inverted();
    const double stepX = crop.width / width;
    const double stepY = crop.height / height;
    std::array<float, 256> unit{};
    for (std::size_t i = 0; i < unit.size(); ++i) {
        unit[i] = static_cast<float>(i) / 255.0f;
    }
    const auto [red, green, blue, alpha] = source.order;
    // Adds one neighbour, its colour weighted by alpha. Neighbours outside the source add nothing:
    // a point halfway across the edge of an opaque picture ends with alpha 0.5 and its colour
    // undimmed, since the sum is later divided by that alpha.
    const auto sample = [&](int x, int y, float weight, float* sum) {
        if (x < 0 || y < 0 || x >= source.width || y >= source.height || weight == 0) {
            return;
        }
        const unsigned char* p = source.bits + y * source.bytesPerLine + static_cast<std::ptrdiff_t>(x) * 4;
        const float a = (source.opaque ? 1.0f : unit[p[alpha]]) * weight;
        sum[0] += unit[p[red]] * a;
        sum[1] += unit[p[green]] * a;
        sum[2] += unit[p[blue]] * a;
        sum[3] += a;
    };
    // Row `j` of the output, sampled and graded.
    const auto makeRow = [&](int j, float* row) {
        for (int i = 0; i < width; ++i) {
            // Samples at pixel centres. Output rows count down from the top while the crop's y
            // points up, hence the subtraction from maxY.
            const ImagePoint s = inverse.apply({crop.minX() + (i + 0.5) * stepX, crop.maxY() - (j + 0.5) * stepY});
            // Shifts from positions to pixel indices: s.x = 3.0 gives u = 2.5, so columns 2 and 3
            // count half each.
            const double u = s.x - 0.5;
            const double v = (source.height - s.y) - 0.5;
            const double fu = std::floor(u);
            const double fv = std::floor(v);
            float* out = row + static_cast<std::ptrdiff_t>(i) * 4;
            float sum[4] = {0, 0, 0, 0};
            // Tested as doubles because converting a huge or NaN value to int is undefined; NaN
            // fails the test and leaves the pixel transparent. The margin is loose, as `sample`
            // checks the exact bounds.
            if (fu >= -2 && fv >= -2 && fu <= source.width + 1 && fv <= source.height + 1) {
                const int x0 = static_cast<int>(fu);
                const int y0 = static_cast<int>(fv);
                const auto tx = static_cast<float>(u - fu);
                const auto ty = static_cast<float>(v - fv);
                sample(x0, y0, (1 - tx) * (1 - ty), sum);
                sample(x0 + 1, y0, tx * (1 - ty), sum);
                sample(x0, y0 + 1, (1 - tx) * ty, sum);
                sample(x0 + 1, y0 + 1, tx * ty, sum);
            }
            if (sum[3] > 0) {
                out[0] = sum[0] / sum[3];
                out[1] = sum[1] / sum[3];
                out[2] = sum[2] / sum[3];
                out[3] = std::min(sum[3], 1.0f);
            } else {
                std::fill(out, out + 4, 0.0f);
            }
        }
        runSteps(steps, row, width);
    };

    // Each thread keeps its last three rows and their luminances (rows y - 1, y and y + 1, repeated at
    // the picture's edges), in a ring.
    const auto rowFloats = static_cast<std::size_t>(width) * 4;
    // Must use the same minimum band size as the forEachRowBand call below, since worker numbers
    // index into `scratch`. Each worker owns three pixel rows followed by three luma rows.
    const int workers = rowBandWorkers(height);
    std::vector<float, UnsetAllocator<float>> scratch(static_cast<std::size_t>(workers) * 3 * (rowFloats + width));
    const auto k = static_cast<float>(sharpness);
    forEachRowBand(height, [&](int first, int last, int worker) {
        float* rows = scratch.data() + static_cast<std::size_t>(worker) * 3 * (rowFloats + width);
        float* lumas = rows + 3 * rowFloats;
        const auto rowOf = [&](int y) { return rows + static_cast<std::size_t>(y % 3) * rowFloats; };
        const auto lumasOf
            = [&](int y) { return lumas + static_cast<std::size_t>(std::clamp(y, 0, height - 1) % 3) * width; };
        // Without sharpening no neighbours are needed, so one row buffer is reused. The sink must
        // therefore be done with the row when it returns.
        if (sharpness == 0) {
            for (int y = first; y < last; ++y) {
                makeRow(y, rows);
                sink(y, rows);
            }
            return;
        }
        // Starts two rows back so that the loop also makes the row above the band: first = 8 gives
        // made = 6, and rows 7, 8 and 9 are made for y = 8. Rows at band borders are made by both
        // neighbouring bands, so no band depends on another.
        int made = std::max(first - 1, 0) - 1; // the last row made
        for (int y = first; y < last; ++y) {
            // Row y + 1 takes the slot of row y - 2, which is no longer needed.
            while (made < std::min(y + 1, height - 1)) {
                ++made;
                float* row = rowOf(made);
                makeRow(made, row);
                float* l = lumasOf(made);
                for (int x = 0; x < width; ++x) {
                    l[x] = luma(row + static_cast<std::ptrdiff_t>(x) * 4);
                }
            }
            const float* around[3] = {lumasOf(y - 1), lumasOf(y), lumasOf(y + 1)};
            // The row is sharpened in place. That does not disturb the next row, because the blur
            // reads the lumas stored before sharpening.
            float* p = rowOf(y);
            for (int x = 0; x < width; ++x) {
                const int columns[3] = {std::max(x - 1, 0), x, std::min(x + 1, width - 1)};
                float blur = 0;
                for (int dy = 0; dy < 3; ++dy) {
                    for (int dx = 0; dx < 3; ++dx) {
                        // Weights are 4 for the centre, 2 for the sides and 1 for the corners, 16
                        // in total.
                        blur += around[dy][columns[dx]] * static_cast<float>((dx == 1 ? 2 : 1) * (dy == 1 ? 2 : 1));
                    }
                }
                blur /= 16;
                // A luma of 0.8 among neighbours of 0.4 blurs to (3.2 + 4.8) / 16 = 0.5, so k =
                // 0.5 adds 0.15 to each channel; a flat area adds 0. Results may leave 0 ... 1 and
                // are not clamped here.
                const float delta = k * (around[1][x] - blur);
                float* q = p + static_cast<std::ptrdiff_t>(x) * 4;
                for (int c = 0; c < 3; ++c) {
                    q[c] += delta;
                }
            }
            sink(y, p);
        }
    });
}

std::vector<PixelStep> imageGradeSteps(VideoEditorColorRenderer& colors, const VideoEditorColor& color)
{
    std::vector<PixelStep> steps;
    // The video editor's grade, in linear light: the same grade gives the same pixels in both editors.
    VideoEditorColor normalised = color;
    normalised.normalize();
    // Shared because a std::function can be copied: all copies of the step use this one plan and
    // keep it alive.
    auto plan = std::make_shared<VideoEditorColorRenderer::Plan>();
    if (!colors.prepare(normalised, *plan)) {
        return steps;
    }
    const SrgbCurveTables& tables = SrgbCurveTables::shared();
    steps.push_back([plan, &tables](float* pixels, std::size_t count) {
        // The run's red, green and blue in linear light, in a buffer of the thread's own.
        thread_local std::vector<float> linear;
        // Keeps its capacity between rows, so it seldom allocates.
        linear.resize(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                linear[i * 3 + c] = tables.decode(std::max(pixels[i * 4 + c], 0.0f));
            }
        }
        VideoEditorColorRenderer::apply(*plan, linear.data(), count);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                pixels[i * 4 + c] = tables.encode(std::max(linear[i * 3 + c], 0.0f));
            }
        }
    });
    return steps;
}

PixelStep exposureStep(double ev)
{
    // One unit doubles the light: ev = 1 gives a gain of 2, ev = -1 gives 0.5.
    const auto gain = static_cast<float>(std::exp2(ev));
    return linearGains(gain, gain, gain);
}

namespace {

// One pass of a separable resampling along x (`horizontal`) or y, on premultiplied values.
RgbaImage resampleAxis(
    const RgbaImage& image, int length, bool horizontal, const std::function<double(double)>& kernel, double support)
{
    const int sourceLength = horizontal ? image.width : image.height;
    const double scale = static_cast<double>(length) / sourceLength;
    // When shrinking, the kernel is widened to cover all the source pixels behind one output
    // pixel; when enlarging it keeps its own size.
    const double stretch = scale < 1 ? 1 / scale : 1;
    const double reach = support * stretch;
    RgbaImage output(horizontal ? length : image.width, horizontal ? image.height : length);
    const int lines = horizontal ? image.height : image.width;
    // Each output position's first source position and its weights, already divided by their total; no
    // weights where they add up to nothing.
    std::vector<int> firsts(static_cast<std::size_t>(length));
    std::vector<std::vector<double>> weights(static_cast<std::size_t>(length));
    for (int o = 0; o < length; ++o) {
        // For 100 to 25 pixels with the area kernel, scale is 0.25, stretch 4 and reach 2. Output
        // 0 has its centre at 2 and looks at sources 0 ... 4; the kernel accepts 0 ... 3, which
        // get a quarter each.
        const double centre = (o + 0.5) / scale;
        const int first = std::max(static_cast<int>(std::floor(centre - reach)), 0);
        const int last = std::min(static_cast<int>(std::ceil(centre + reach)), sourceLength - 1);
        std::vector<double>& w = weights[static_cast<std::size_t>(o)];
        w.assign(static_cast<std::size_t>(std::max(last - first + 1, 0)), 0.0);
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double value = kernel((s + 0.5 - centre) / stretch);
            w[static_cast<std::size_t>(s - first)] = value;
            total += value;
        }
        // Clearing the weights avoids a division by zero, and the output pixel becomes
        // transparent.
        if (total == 0) {
            w.clear();
        }
        for (double& value : w) {
            // Also makes up for the part of the kernel cut off at the picture's edges, which would
            // otherwise fade.
            value /= total;
        }
        firsts[static_cast<std::size_t>(o)] = first;
    }
    const auto resampleOne = [&](int o, int line) {
        const std::vector<double>& w = weights[static_cast<std::size_t>(o)];
        const int first = firsts[static_cast<std::size_t>(o)];
        double sum[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < w.size(); ++k) {
            const int s = first + static_cast<int>(k);
            const float* p = horizontal ? image.at(s, line) : image.at(line, s);
            const double a = p[3] * w[k];
            sum[0] += p[0] * a;
            sum[1] += p[1] * a;
            sum[2] += p[2] * a;
            sum[3] += a;
        }
        float* out = horizontal ? output.at(o, line) : output.at(line, o);
        // Negative kernel weights can bring the alpha sum to zero or below, where dividing would
        // give meaningless colours. They can also push colours outside 0 ... 1; only alpha is
        // clamped here.
        if (sum[3] > 1e-9) {
            for (int c = 0; c < 3; ++c) {
                out[c] = static_cast<float>(sum[c] / sum[3]);
            }
            out[3] = static_cast<float>(std::clamp(sum[3], 0.0, 1.0));
        } else {
            std::fill(out, out + 4, 0.0f);
        }
    };
    // Output rows in parallel: a row is a line for the horizontal pass and an output position for the
    // vertical one.
    forEachRowBand(output.height, [&](int firstRow, int lastRow, int) {
        for (int row = firstRow; row < lastRow; ++row) {
            if (horizontal) {
                for (int o = 0; o < length; ++o) {
                    resampleOne(o, row);
                }
            } else {
                for (int line = 0; line < lines; ++line) {
                    resampleOne(row, line);
                }
            }
        }
    });
    return output;
}

RgbaImage resample(
    const RgbaImage& image, int width, int height, const std::function<double(double)>& kernel, double support)
{
    if (width == image.width && height == image.height) {
        return image;
    }
    // The second pass works on the picture already resized in x, so its lines are `width` columns.
    return resampleAxis(resampleAxis(image, width, true, kernel, support), height, false, kernel, support);
}

} // namespace

RgbaImage scaleByArea(const RgbaImage& image, int width, int height)
{
    // A source pixel counts fully or not at all, by whether its centre lies within the output
    // pixel's span.
    return resample(
        image, width, height, [](double x) { return std::abs(x) <= 0.5 ? 1.0 : 0.0; }, 0.5);
}

RgbaImage scaleLanczos(const RgbaImage& image, int width, int height)
{
    const auto lanczos = [](double x) {
        x = std::abs(x);
        // The formula would be 0 / 0 at the centre, where its limit is 1.
        if (x < 1e-9) {
            return 1.0;
        }
        if (x >= 3) {
            return 0.0;
        }
        const double px = std::numbers::pi * x;
        // Goes negative between the lobes, about -0.135 at x = 1.5, which keeps edges crisp but
        // can overshoot beside them.
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    return resample(image, width, height, lanczos, 3);
}

} // namespace quillfen
