// Text overlays of the video editor: each text clip becomes a transparent image once per composition
// build, and the compositor places, fades and scales those images over the frames.

#include "Quillfen/VideoEditor/Render/VideoEditorTextRendering.h"

#include "Quillfen/VideoEditor/Render/VideoEditorFrameCompositor.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace quillfen {

namespace {

// Font sizes, margin and shadow are all measured in pixels of a picture this high;
// textSegmentFrame scales the result to the real one.
constexpr double referencePictureHeight = 1080;
constexpr int margin = 12;
constexpr double shadowAlpha = 0.72;
constexpr double shadowBlurRadius = 5;
// The blur reaches three radii beyond the text.
constexpr int shadowReach = 15;
constexpr int shadowOffset = 4; // right and down

// A null image, which the callers test for, means that it could not be allocated. The fill is
// needed because new pixels are undefined.
QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

QFont textFont(const VideoEditorTextClip& clip)
{
    const QString name = QString::fromStdString(clip.fontName);
    QFont font;
    // The family is looked up first because Qt would otherwise silently substitute a font of its
    // own choice for a missing one.
    if (clip.fontName != "System" && QFontDatabase::families().contains(name)) {
        font = QFont(name);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setWeight(QFont::DemiBold);
    }
    // A point of the 1080-pixel picture is a pixel of the image. (Sizes are whole pixels: metrics taken
    // for a paint device lose the letter spacing.)
    const double size = std::isfinite(clip.fontSize) && clip.fontSize >= 1 ? clip.fontSize : 72;
    // A size that is not finite or is below 1 has become 72 by now, and larger ones stop at 4096,
    // which bounds the image. Rounding makes 36.6 into 37.
    font.setPixelSize(static_cast<int>(std::lround(std::min(size, 4096.0))));
    font.setLetterSpacing(QFont::AbsoluteSpacing, std::isfinite(clip.characterSpacing) ? clip.characterSpacing : 0);
    font.setKerning(true);
    return font;
}

// The text on transparency at its natural size: one line per line of the text, left-aligned.
QImage textImage(const VideoEditorTextClip& clip)
{
    QString text = QString::fromStdString(clip.text);
    // Gives an empty text the width of a space rather than a column one pixel wide.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    // The pair \r\n stands first in the pattern so that it counts as one line break, not two.
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}]"));
    const QStringList lines = text.split(lineBreaks);
    const QFont font = textFont(clip);
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // The first line takes the full font height and each further one a line spacing: with 80 and
    // 84, three lines need 80 + 2 × 84 = 248.
    const double height = metrics.height() + (lines.size() - 1) * metrics.lineSpacing();
    // Rounding up keeps the last partial pixel. The minimum of 1 matters for a text of line breaks
    // alone: a width of 0 would give a null image, which means failure here.
    QImage image = transparentImage(
        std::max(1, static_cast<int>(std::ceil(width))), std::max(1, static_cast<int>(std::ceil(height))));
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(videoEditorColor(clip.colorHex));
    // drawText takes the baseline, so the ascent moves the first line down into the image.
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(0, metrics.ascent() + static_cast<double>(i) * metrics.lineSpacing()), lines[i]);
    return image;
}

// A Gaussian kernel of standard deviation `radius`, reaching `reach` each way, summing to 1.
std::vector<float> gaussianKernel(double radius, int reach)
{
    std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        // With a radius of 5 the weight is 1 at the centre, about 0.61 at 5 and 0.011 at 15, where
        // the kernel is cut off.
        const double weight = std::exp(-(i * i) / (2 * radius * radius));
        kernel[static_cast<std::size_t>(i + reach)] = static_cast<float>(weight);
        sum += weight;
    }
    // Dividing by the sum makes up for the cut tails, so a wide solid area keeps its opacity
    // through the blur.
    for (float& weight : kernel)
        weight = static_cast<float>(weight / sum);
    return kernel;
}

// The shadow of `text`: black with 72 % of its alpha, blurred, on an image `shadowReach` larger on
// every side (the text's top left at (shadowReach, shadowReach)).
QImage shadowImage(const QImage& text)
{
    const int width = text.width() + 2 * shadowReach;
    const int height = text.height() + 2 * shadowReach;
    QImage shadow = transparentImage(width, height);
    if (shadow.isNull())
        return shadow;
    std::vector<float> alpha(static_cast<std::size_t>(width) * height, 0.0f);
    // Copies the alpha alone, moved in by the reach on both axes; an opaque pixel becomes 255 ×
    // 0.72 = 183.6. Floats keep the fraction through both passes.
    for (int y = 0; y < text.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(text.constScanLine(y));
        for (int x = 0; x < text.width(); ++x)
            alpha[static_cast<std::size_t>(y + shadowReach) * width + x + shadowReach]
                = static_cast<float>(qAlpha(row[x]) * shadowAlpha);
    }
    const std::vector<float> kernel = gaussianKernel(shadowBlurRadius, shadowReach);
    // A Gaussian blur splits into a horizontal and a vertical pass, so each pixel needs 31 + 31
    // samples instead of 31 × 31. This buffer holds the result of the first pass.
    std::vector<float> pass(alpha.size(), 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            // Samples beyond the edge count as transparent. Because the border is as wide as the
            // kernel's reach, no part of the blurred text is cut off.
            for (int k = -shadowReach; k <= shadowReach; ++k)
                if (x + k >= 0 && x + k < width)
                    sum += kernel[static_cast<std::size_t>(k + shadowReach)]
                        * alpha[static_cast<std::size_t>(y) * width + x + k];
            pass[static_cast<std::size_t>(y) * width + x] = sum;
        }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            float sum = 0;
            for (int k = -shadowReach; k <= shadowReach; ++k)
                if (y + k >= 0 && y + k < height)
                    sum += kernel[static_cast<std::size_t>(k + shadowReach)]
                        * pass[static_cast<std::size_t>(y + k) * width + x];
            // The image is premultiplied, but black has zero colour channels at any alpha, so the
            // value can be stored as it is. Rounding happens once, here: 183.6 becomes 184.
            row[x] = qRgba(0, 0, 0, std::clamp(static_cast<int>(std::lround(sum)), 0, 255));
        }
    }
    return shadow;
}

// Goes by Unicode, not ASCII: an accented letter at either end is not trimmed, and the colour then
// falls back to white.
bool isLetterOrDigit(QChar c)
{
    return c.isLetterOrNumber();
}

} // namespace

// For example, "#1E90FF" is trimmed to "1E90FF" and gives red 30, green 144 and blue 255, while
// "#FFF" has too few digits and gives white.
QColor videoEditorColor(std::string_view hex)
{
    const QString text = QString::fromUtf8(hex.data(), static_cast<qsizetype>(hex.size()));
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && !isLetterOrDigit(text[first]))
        ++first;
    while (last > first && !isLetterOrDigit(text[last - 1]))
        --last;
    const QString digits = text.mid(first, last - first);
    static const QRegularExpression sixHexDigits(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    // Checked before the conversion, so toUInt below cannot fail and its success flag is not
    // needed.
    if (!sixHexDigits.match(digits).hasMatch())
        return QColor(Qt::white);
    const uint value = digits.toUInt(nullptr, 16);
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::vector<std::string> videoEditorFontNames(const QStringList& installedFamilies)
{
    static constexpr std::array<const char*, 8> offered{"Helvetica Neue", "Avenir Next", "Futura", "Georgia",
        "Hiragino Sans", "Hiragino Mincho ProN", "YuGothic", "YuMincho"};
    std::vector<std::string> names{"System"};
    for (const char* name : offered)
        if (installedFamilies.contains(QString::fromUtf8(name)))
            names.emplace_back(name);
    return names;
}

const std::vector<std::string>& videoEditorAvailableFontNames()
{
    // A font installed while the application runs is not offered until the next start.
    static const std::vector<std::string> names = videoEditorFontNames(QFontDatabase::families());
    return names;
}

// Everything is laid out with the text's top left as the origin; the extent grows around it to
// negative coordinates, and the painter is shifted to match at the end.
std::optional<QImage> renderTextImage(const VideoEditorTextClip& clip)
{
    const QImage text = textImage(clip);
    if (text.isNull())
        return std::nullopt;
    // The extent of the text, and of the moved shadow where there is one, in the text's coordinates.
    QRect extent(0, 0, text.width(), text.height());
    QImage shadow;
    if (clip.dropShadow) {
        shadow = shadowImage(text);
        if (shadow.isNull())
            return std::nullopt;
        // For a text of 200 × 80 the shadow is 230 × 110 at (-11, -11). With the margin the image
        // becomes 254 × 134, and the text starts 23 pixels in from the left and top.
        extent = extent.united(
            QRect(shadowOffset - shadowReach, shadowOffset - shadowReach, shadow.width(), shadow.height()));
    }
    extent.adjust(-margin, -margin, margin, margin);
    QImage image = transparentImage(extent.width(), extent.height());
    if (image.isNull())
        return std::nullopt;
    QPainter painter(&image);
    // Moves the extent's corner to the image's (0, 0), so the drawing below can keep using text
    // coordinates.
    painter.translate(-extent.left(), -extent.top());
    // The shadow goes first so that the text covers it.
    if (clip.dropShadow)
        painter.drawImage(QPoint(shadowOffset - shadowReach, shadowOffset - shadowReach), shadow);
    painter.drawImage(QPoint(0, 0), text);
    painter.end();
    return image;
}

std::vector<VideoEditorRenderedTextSegment> renderTextSegments(const std::vector<VideoEditorTextClip>& clips)
{
    std::vector<VideoEditorRenderedTextSegment> segments;
    for (const VideoEditorTextClip& clip : clips) {
        std::optional<QImage> image = renderTextImage(clip);
        // One clip that fails does not stop the others.
        if (!image)
            continue;
        segments.push_back({clip.timelineStart, clip.timelineStart + clip.duration, clip.fadeIn, clip.fadeOut,
            clip.position, std::move(*image)});
    }
    return segments;
}

std::optional<double> textSegmentOpacity(const VideoEditorRenderedTextSegment& segment, double t)
{
    // The end is exclusive, so of two clips that meet at a moment only the later one shows there.
    // The negated form also gives nothing when a time is NaN.
    if (!(segment.start <= t && t < segment.end))
        return std::nullopt;
    return videoEditorFadeRamps(segment.start, segment.end, segment.fadeIn, segment.fadeOut, t);
}

QRectF textSegmentFrame(const VideoEditorRenderedTextSegment& segment, const QRectF& picture)
{
    // In a picture of 1280 × 720 the scale is 2/3, so an image of 300 × 90 covers 200 × 60. At
    // position (0.5, 0.9) its centre is (640, 648) and its top left (540, 618).
    const double scale = picture.height() / referencePictureHeight;
    const QSizeF size(segment.image.width() * scale, segment.image.height() * scale);
    const QPointF centre(
        picture.left() + segment.position.x * picture.width(), picture.top() + segment.position.y * picture.height());
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

void drawTextSegments(
    QPainter& painter, const std::vector<VideoEditorRenderedTextSegment>& segments, const QRectF& picture, double t)
{
    // Saved and restored so that the opacity and the render hint do not leak into the caller's
    // later drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const VideoEditorRenderedTextSegment& segment : segments) {
        const std::optional<double> opacity = textSegmentOpacity(segment, t);
        if (!opacity)
            continue;
        // Set for each segment that shows, since the painter would otherwise keep the previous
        // one's opacity. From 0.999 up it counts as fully opaque.
        painter.setOpacity(*opacity < 0.999 ? *opacity : 1.0);
        painter.drawImage(textSegmentFrame(segment, picture), segment.image);
    }
    painter.restore();
}

} // namespace quillfen
