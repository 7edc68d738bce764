#include "Quillfen/ImageEditor/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace quillfen {

float srgbToLinear(float encoded)
{
    return encoded <= 0.04045f ? encoded / 12.92f : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float linear)
{
    if (linear <= 0.0031308f) {
        return linear * 12.92f;
    }
    return 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

namespace {

float luma(const float* p)
{
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

template <typename F> void forEachPixel(RgbaImage& image, F&& f)
{
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        f(image.pixels.data() + i);
    }
}

// Gains in linear light on the three channels.
void applyLinearGains(RgbaImage& image, float red, float green, float blue)
{
    const float gains[3] = {red, green, blue};
    forEachPixel(image, [&](float* p) {
        for (int c = 0; c < 3; ++c) {
            p[c] = linearToSrgb(std::max(srgbToLinear(std::max(p[c], 0.0f)) * gains[c], 0.0f));
        }
    });
}

} // namespace

RgbaImage warpAndCrop(
    const RgbaImage& source, const ImageTransform& transform, const ImageRect& crop, int width, int height)
{
    RgbaImage output(width, height);
    const ImageTransform inverse = transform.inverted();
    const double stepX = crop.width / width;
    const double stepY = crop.height / height;
    const auto sample = [&](int x, int y, float weight, float* sum) {
        if (x < 0 || y < 0 || x >= source.width || y >= source.height || weight == 0) {
            return;
        }
        const float* p = source.at(x, y);
        const float a = p[3] * weight;
        sum[0] += p[0] * a;
        sum[1] += p[1] * a;
        sum[2] += p[2] * a;
        sum[3] += a;
    };
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const ImagePoint s = inverse.apply({crop.minX() + (i + 0.5) * stepX, crop.maxY() - (j + 0.5) * stepY});
            const double u = s.x - 0.5;
            const double v = (source.height - s.y) - 0.5;
            const double fu = std::floor(u);
            const double fv = std::floor(v);
            if (fu < -2 || fv < -2 || fu > source.width + 1 || fv > source.height + 1) {
                continue;
            }
            const int x0 = static_cast<int>(fu);
            const int y0 = static_cast<int>(fv);
            const auto tx = static_cast<float>(u - fu);
            const auto ty = static_cast<float>(v - fv);
            float sum[4] = {0, 0, 0, 0};
            sample(x0, y0, (1 - tx) * (1 - ty), sum);
            sample(x0 + 1, y0, tx * (1 - ty), sum);
            sample(x0, y0 + 1, (1 - tx) * ty, sum);
            sample(x0 + 1, y0 + 1, tx * ty, sum);
            float* out = output.at(i, j);
            if (sum[3] > 0) {
                out[0] = sum[0] / sum[3];
                out[1] = sum[1] / sum[3];
                out[2] = sum[2] / sum[3];
                out[3] = std::min(sum[3], 1.0f);
            }
        }
    }
    return output;
}

double VideoEditorColorRenderer::curveSlope(const VideoEditorColor::Curve& curve, int index)
{
    if (index <= 0) {
        return curve[1] - curve[0];
    }
    if (index >= 4) {
        return curve[4] - curve[3];
    }
    const double a = curve[index] - curve[index - 1];
    const double b = curve[index + 1] - curve[index];
    if (a * b <= 0) {
        return 0;
    }
    return 2 * a * b / (a + b);
}

double VideoEditorColorRenderer::curveValue(const VideoEditorColor::Curve& curve, double x)
{
    if (curve.size() != 5) {
        return std::clamp(std::isnan(x) ? 0.0 : x, 0.0, 1.0);
    }
    x = std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
    const double s = 4 * x;
    const int k = std::min(static_cast<int>(std::floor(s)), 3);
    const double t = s - k;
    const double m0 = curveSlope(curve, k);
    const double m1 = curveSlope(curve, k + 1);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double v = (2 * t3 - 3 * t2 + 1) * curve[k] + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * curve[k + 1]
        + (t3 - t2) * m1;
    return std::clamp(v, 0.0, 1.0);
}

VideoEditorColorRenderer::CurveTable VideoEditorColorRenderer::curveTable(
    const std::vector<VideoEditorColor::Curve>& curves)
{
    {
        const std::lock_guard lock(m_lock);
        for (const auto& [key, table] : m_tables) {
            if (key == curves) {
                return table;
            }
        }
    }
    CurveTable table{};
    for (int i = 0; i <= 32; ++i) {
        const double m = curveValue(curves[0], i / 32.0);
        for (int c = 0; c < 3; ++c) {
            table[static_cast<std::size_t>(i * 3 + c)] = static_cast<float>(curveValue(curves[1 + c], m));
        }
    }
    const std::lock_guard lock(m_lock);
    for (const auto& entry : m_tables) {
        if (entry.first == curves) {
            return table;
        }
    }
    if (m_tables.size() >= cacheSize) {
        m_tables.erase(m_tables.begin());
    }
    m_tables.emplace_back(curves, table);
    return table;
}

bool VideoEditorColorRenderer::holdsTable(const std::vector<VideoEditorColor::Curve>& curves)
{
    const std::lock_guard lock(m_lock);
    return std::any_of(m_tables.begin(), m_tables.end(), [&](const auto& entry) { return entry.first == curves; });
}

void VideoEditorColorRenderer::apply(const VideoEditorColor& color, RgbaImage& image)
{
    if (color == VideoEditorColor()) {
        return;
    }
    if (color.contrast != 1) {
        const auto k = static_cast<float>(color.contrast);
        forEachPixel(image, [k](float* p) {
            for (int c = 0; c < 3; ++c) {
                p[c] = (p[c] - 0.5f) * k + 0.5f;
            }
        });
    }
    if (color.shadows != 0 || color.highlights != 1) {
        const auto shadows = static_cast<float>(color.shadows);
        const float compress = 0.5f * static_cast<float>(1 - color.highlights);
        forEachPixel(image, [&](float* p) {
            const float l = std::clamp(luma(p), 0.0f, 1.0f);
            float adjusted = l + shadows * l * (1 - l) * (1 - l);
            adjusted -= compress * adjusted * adjusted;
            if (l > 1e-6f) {
                const float gain = adjusted / l;
                for (int c = 0; c < 3; ++c) {
                    p[c] *= gain;
                }
            }
        });
    }
    if (color.vibrance != 0) {
        const auto amount = static_cast<float>(color.vibrance);
        forEachPixel(image, [amount](float* p) {
            const float l = luma(p);
            const float saturation
                = std::clamp(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 0.0f, 1.0f);
            const float factor = std::max(1 + amount * (1 - saturation), 0.0f);
            for (int c = 0; c < 3; ++c) {
                p[c] = l + (p[c] - l) * factor;
            }
        });
    }
    if (color.temperature != 0 || color.tint != 0) {
        // Positive temperatures warm the picture, positive tints move it towards magenta.
        const auto warmth = static_cast<float>(color.temperature / 4000.0);
        const auto tint = static_cast<float>(color.tint / 150.0);
        applyLinearGains(image, 1 + 0.25f * warmth, 1 - 0.15f * tint, 1 - 0.25f * warmth);
    }
    if (color.curves != VideoEditorColor::identityCurves() && color.curves.size() == 4) {
        const CurveTable table = curveTable(color.curves);
        forEachPixel(image, [&table](float* p) {
            for (int c = 0; c < 3; ++c) {
                const float position = std::clamp(p[c], 0.0f, 1.0f) * 32;
                const int i = std::min(static_cast<int>(position), 31);
                const float t = position - static_cast<float>(i);
                const float low = table[static_cast<std::size_t>(i * 3 + c)];
                const float high = table[static_cast<std::size_t>((i + 1) * 3 + c)];
                p[c] = low + (high - low) * t;
            }
        });
    }
    if (color.neutralRed != 1 || color.neutralGreen != 1 || color.neutralBlue != 1) {
        applyLinearGains(image, static_cast<float>(color.neutralRed), static_cast<float>(color.neutralGreen),
            static_cast<float>(color.neutralBlue));
    }
}

void applyExposure(RgbaImage& image, double ev)
{
    const auto gain = static_cast<float>(std::exp2(ev));
    applyLinearGains(image, gain, gain, gain);
}

void sharpenLuminance(RgbaImage& image, double amount)
{
    if (image.width == 0 || image.height == 0) {
        return;
    }
    std::vector<float> lumas(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            lumas[static_cast<std::size_t>(y) * image.width + x] = luma(image.at(x, y));
        }
    }
    const auto lumaAt = [&](int x, int y) {
        x = std::clamp(x, 0, image.width - 1);
        y = std::clamp(y, 0, image.height - 1);
        return lumas[static_cast<std::size_t>(y) * image.width + x];
    };
    const auto k = static_cast<float>(amount);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float blur = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    blur += lumaAt(x + dx, y + dy) * static_cast<float>((dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1));
                }
            }
            blur /= 16;
            const float delta = k * (lumaAt(x, y) - blur);
            float* p = image.at(x, y);
            for (int c = 0; c < 3; ++c) {
                p[c] += delta;
            }
        }
    }
}

namespace {

// One pass of a separable resampling along x (`horizontal`) or y, on premultiplied values.
RgbaImage resampleAxis(
    const RgbaImage& image, int length, bool horizontal, const std::function<double(double)>& kernel, double support)
{
    const int sourceLength = horizontal ? image.width : image.height;
    const double scale = static_cast<double>(length) / sourceLength;
    const double stretch = scale < 1 ? 1 / scale : 1;
    const double reach = support * stretch;
    RgbaImage output(horizontal ? length : image.width, horizontal ? image.height : length);
    const int lines = horizontal ? image.height : image.width;
    std::vector<double> weights;
    for (int o = 0; o < length; ++o) {
        const double centre = (o + 0.5) / scale;
        const int first = std::max(static_cast<int>(std::floor(centre - reach)), 0);
        const int last = std::min(static_cast<int>(std::ceil(centre + reach)), sourceLength - 1);
        weights.assign(static_cast<std::size_t>(std::max(last - first + 1, 0)), 0.0);
        double total = 0;
        for (int s = first; s <= last; ++s) {
            const double w = kernel((s + 0.5 - centre) / stretch);
            weights[static_cast<std::size_t>(s - first)] = w;
            total += w;
        }
        if (total == 0) {
            continue;
        }
        for (int line = 0; line < lines; ++line) {
            double sum[4] = {0, 0, 0, 0};
            for (int s = first; s <= last; ++s) {
                const double w = weights[static_cast<std::size_t>(s - first)] / total;
                const float* p = horizontal ? image.at(s, line) : image.at(line, s);
                const double a = p[3] * w;
                sum[0] += p[0] * a;
                sum[1] += p[1] * a;
                sum[2] += p[2] * a;
                sum[3] += a;
            }
            float* out = horizontal ? output.at(o, line) : output.at(line, o);
            if (sum[3] > 1e-9) {
                for (int c = 0; c < 3; ++c) {
                    out[c] = static_cast<float>(sum[c] / sum[3]);
                }
                out[3] = static_cast<float>(std::clamp(sum[3], 0.0, 1.0));
            }
        }
    }
    return output;
}

RgbaImage resample(
    const RgbaImage& image, int width, int height, const std::function<double(double)>& kernel, double support)
{
    if (width == image.width && height == image.height) {
        return image;
    }
    return resampleAxis(resampleAxis(image, width, true, kernel, support), height, false, kernel, support);
}

} // namespace

RgbaImage scaleByArea(const RgbaImage& image, int width, int height)
{
    return resample(
        image, width, height, [](double x) { return std::abs(x) <= 0.5 ? 1.0 : 0.0; }, 0.5);
}

RgbaImage scaleLanczos(const RgbaImage& image, int width, int height)
{
    const auto lanczos = [](double x) {
        x = std::abs(x);
        if (x < 1e-9) {
            return 1.0;
        }
        if (x >= 3) {
            return 0.0;
        }
        const double px = std::numbers::pi * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    return resample(image, width, height, lanczos, 3);
}

} // namespace quillfen
