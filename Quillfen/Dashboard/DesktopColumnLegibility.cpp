#include "Quillfen/Dashboard/DesktopColumnLegibility.h"

#include "Quillfen/Dashboard/DesktopDashboardPalette.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The contrast the margin keeps above the minimum: the compositor's and the text renderer's rounding.
constexpr double contrastMargin = 0.15;

// The least opacity, at least `atLeast`, that is `legible` (which grows with the opacity), rounded up to
// a hundredth; 1 when none is.
template <typename Legible> double leastLegibleOpacity(double atLeast, const Legible& legible)
{
    const double floor = std::clamp(atLeast, 0.0, 1.0);
    if (legible(floor)) {
        return floor;
    }
    if (!legible(1)) {
        return 1;
    }
    // Halve the interval to a hundredth.
    double low = floor;
    double high = 1;
    while (high - low > 0.005) {
        const double middle = (low + high) / 2;
        (legible(middle) ? high : low) = middle;
    }
    return std::ceil(high * 100) / 100;
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

namespace {

// `colour` shaded toward the palette's ink, keeping its hue, until it keeps `contrast` as the
// secondary ink at `opacity` does on the hardest card ground: at least `minimumTextContrast`.
// `leastContrast`, when above what the ink at `opacity` has, is the contrast asked for.
QColor shadeAsLegibleAs(
    const QColor& colour, const DesktopDashboardPalette& palette, double opacity, double leastContrast = 0)
{
    const QColor opaque = colour.toRgb();
    const bool darkInk = relativeLuminance(palette.ink) < relativeLuminance(palette.surface);
    // The hardest card ground the glass allows: the surface shaded toward the ink as far as the dimmest
    // text still keeps its contrast there.
    const auto groundAt = [&](double towardInk) { return blendedOver(palette.ink, towardInk, palette.surface); };
    const auto dimmestReads = [&](const QColor& ground) {
        return contrastRatio(blendedOver(palette.ink, dimmestTextOpacity, ground), ground)
            >= minimumTextContrast + contrastMargin;
    };
    double near = 0;
    double far = 1;
    for (int step = 0; step < 20; ++step) {
        const double middle = (near + far) / 2;
        (dimmestReads(groundAt(middle)) ? near : far) = middle;
    }
    const QColor hardest = groundAt(near);
    const double needed = std::max({minimumTextContrast + contrastMargin,
        contrastRatio(blendedOver(palette.ink, opacity, hardest), hardest), leastContrast});
    const auto legible = [&](const QColor& shade) { return contrastRatio(shade, hardest) >= needed; };
    // Toward black keeps the hue exactly; toward white gives a lighter tint of the same hue.
    const auto shaded = [&](double amount) {
        const auto channel
            = [&](double value) { return darkInk ? value * (1 - amount) : value + (1 - value) * amount; };
        return QColor::fromRgbF(static_cast<float>(channel(opaque.redF())),
            static_cast<float>(channel(opaque.greenF())), static_cast<float>(channel(opaque.blueF())));
    };
    if (legible(opaque)) {
        return opaque;
    }
    double low = 0;
    double high = 1;
    for (int step = 0; step < 20; ++step) {
        const double middle = (low + high) / 2;
        (legible(shaded(middle)) ? high : low) = middle;
    }
    return shaded(high);
}

} // namespace

QColor legibleCardShade(const QColor& colour, const DesktopDashboardPalette& palette)
{
    return shadeAsLegibleAs(colour, palette, 0);
}

QColor smallLegibleCardShade(const QColor& colour, const DesktopDashboardPalette& palette)
{
    return shadeAsLegibleAs(colour, palette, smallSecondaryTextOpacity);
}

QColor smallestLegibleCardShade(const QColor& colour, const DesktopDashboardPalette& palette)
{
    // The faintest words of such a message measure about two thirds of the line's contrast.
    constexpr double smallWordsContrast = 7.0;
    return shadeAsLegibleAs(colour, palette, 0, smallWordsContrast);
}

QColor legibleBackdropShade(const QColor& backdrop, const QColor& text)
{
    const QColor opaque = backdrop.toRgb();
    const QColor ink = text.toRgb();
    const auto legible
        = [&](const QColor& shade) { return contrastRatio(ink, shade) >= minimumTextContrast + contrastMargin; };
    if (legible(opaque)) {
        return opaque;
    }
    const QColor away = relativeLuminance(ink) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    const double opacity
        = leastLegibleOpacity(0, [&](double share) { return legible(blendedOver(away, share, opaque)); });
    return blendedOver(away, opacity, opaque);
}

QColor blendedOver(const QColor& over, double opacity, const QColor& under)
{
    const double a = std::clamp(opacity, 0.0, 1.0);
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mix(over.redF(), under.redF())),
        static_cast<float>(mix(over.greenF(), under.greenF())), static_cast<float>(mix(over.blueF(), under.blueF())));
}

QColor hardestGround(const QImage& behind, const DesktopDashboardPalette& palette)
{
    if (behind.isNull()) {
        return {};
    }
    const QImage pixels = behind.convertToFormat(QImage::Format_RGB32);
    // Pixels by luma (0 to 255), every second one of every second row: cheap and enough for a wallpaper.
    std::array<std::uint32_t, 256> counts{};
    std::array<std::array<std::uint64_t, 3>, 256> sums{};
    std::uint64_t total = 0;
    for (int y = 0; y < pixels.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); x += 2) {
            const QRgb pixel = row[x];
            const int luma = (qRed(pixel) * 54 + qGreen(pixel) * 183 + qBlue(pixel) * 19) >> 8;
            ++counts[static_cast<std::size_t>(luma)];
            auto& sum = sums[static_cast<std::size_t>(luma)];
            sum[0] += static_cast<std::uint64_t>(qRed(pixel));
            sum[1] += static_cast<std::uint64_t>(qGreen(pixel));
            sum[2] += static_cast<std::uint64_t>(qBlue(pixel));
            ++total;
        }
    }
    // Dark ink fears the dark pixels, light ink the light ones: from that end, the first bucket that
    // reaches 1 % of all pixels, and its mean colour: a busy photograph's brightest flowers or darkest
    // leaves lie behind some text of a window, not only its stray pixels.
    const bool fromDarkEnd = !palette.isForDarkWallpaper;
    const std::uint64_t wanted = std::max<std::uint64_t>(1, total / 100);
    std::uint64_t seen = 0;
    for (int step = 0; step < 256; ++step) {
        const auto luma = static_cast<std::size_t>(fromDarkEnd ? step : 255 - step);
        seen += counts[luma];
        if (seen >= wanted && counts[luma] > 0) {
            const auto& sum = sums[luma];
            const double n = counts[luma];
            return QColor(static_cast<int>(std::lround(sum[0] / n)), static_cast<int>(std::lround(sum[1] / n)),
                static_cast<int>(std::lround(sum[2] / n)));
        }
    }
    return {};
}

QColor cardGround(const QColor& ground, const DesktopDashboardPalette& palette, double glassOpacity)
{
    return blendedOver(palette.ink, cardFillOpacity, blendedOver(palette.surface, glassOpacity, ground));
}

double legibleGlassOpacity(const QColor& ground, const DesktopDashboardPalette& palette, double atLeast)
{
    if (!ground.isValid()) {
        return std::clamp(atLeast, 0.0, 1.0);
    }
    return leastLegibleOpacity(atLeast, [&](double opacity) {
        const QColor card = cardGround(ground, palette, opacity);
        const QColor text = blendedOver(palette.ink, dimmestTextOpacity, card);
        return contrastRatio(text, card) >= minimumTextContrast + contrastMargin;
    });
}

double legibleVeilOpacity(const QColor& ground, const QColor& veil, const QColor& ink, double inkOpacity)
{
    if (!ground.isValid()) {
        return 0;
    }
    return leastLegibleOpacity(0, [&](double opacity) {
        const QColor under = blendedOver(veil, opacity, ground);
        return contrastRatio(blendedOver(ink, inkOpacity, under), under) >= minimumTextContrast + contrastMargin;
    });
}

} // namespace quillfen
