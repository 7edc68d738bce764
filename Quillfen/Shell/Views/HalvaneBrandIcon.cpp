/*
 * Renders the brand symbol once into a shared 256-pixel image and derives the other pictures from
 * it by scaling and tinting. The symbol's alpha is its shape, so tintedTemplate() can give it any
 * colour. statusItemIcon() returns a tinted copy when there is no dot and otherwise paints through
 * drawStatusItemIcon(); the widget draws the tinted image itself, centred in its area.
 */
#include "Quillfen/Shell/Views/HalvaneBrandIcon.h"

#include <QFile>

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>

namespace quillfen {

namespace {

constexpr int brandImageSize = 256;

// The stand-in when the symbol is missing: a ring of dots.
QImage dottedCircle()
{
    QImage image(brandImageSize, brandImageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const QPointF centre(brandImageSize / 2.0, brandImageSize / 2.0);
    const double radius = brandImageSize * 0.4;
    for (int i = 0; i < 12; ++i) {
        // Twelve steps of 30 degrees; i = 3 gives 90 degrees, which is the bottom dot because y
        // points down.
        const double angle = i * 3.14159265358979323846 / 6;
        painter.drawEllipse(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)), 12.0, 12.0);
    }
    return image;
}

struct BrandImage {
    QImage image;
    bool fromSymbol = false;
};

const BrandImage& brandImage()
{
    // Built on the first call and kept until the program ends; image() and hasBrandSymbol() read
    // the same result.
    static const BrandImage brand = [] {
        QSvgRenderer renderer(QStringLiteral(":/halvane/HalvaneSymbol.svg"));
        if (!renderer.isValid()) {
            return BrandImage{dottedCircle(), false};
        }
        QImage image(brandImageSize, brandImageSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, brandImageSize, brandImageSize));
        painter.end();
        return BrandImage{image, true};
    }();
    return brand;
}

} // namespace

QImage tintedTemplate(const QImage& image, const QColor& color)
{
    // When the format already matches, painting detaches this copy, so the caller's image keeps
    // its colours.
    QImage tinted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tinted);
    // SourceIn keeps the destination's alpha and replaces its colour: a black pixel at alpha 128
    // filled with opaque white becomes white at alpha 128.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), color);
    return tinted;
}

HalvaneBrandIcon::HalvaneBrandIcon(QWidget* parent)
    : QWidget(parent)
    , m_color(palette().color(QPalette::WindowText))
{
}

const QImage& HalvaneBrandIcon::image()
{
    return brandImage().image;
}

bool HalvaneBrandIcon::hasBrandSymbol()
{
    return brandImage().fromSymbol;
}

QImage HalvaneBrandIcon::statusItemImage(qreal devicePixelRatio)
{
    // At a ratio of 1.5 this gives 24 pixels, and setting the ratio below makes them draw as 16.
    const int pixels = qRound(statusItemSize * devicePixelRatio);
    QImage scaled = image().scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
}

bool HalvaneBrandIcon::drawStatusItemIcon(
    QPainter& painter, const QRectF& rect, bool darkAppearance, std::optional<QColor> dotColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol, coloured for the bar: only its own pixels take the colour.
    QImage symbol = statusItemImage(painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0);
    symbol = tintedTemplate(symbol, darkAppearance ? Qt::white : Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(rect, symbol);
    // For a 16 x 16 rectangle at the origin the dot covers 11 to 16 on both axes.
    if (dotColor) {
        // Qt's y axis points down: the lower right corner is at the rectangle's bottom.
        const QRectF dot(rect.right() - 5, rect.bottom() - 5, 5, 5);
        QColor outline = darkAppearance ? QColor(Qt::black) : QColor(Qt::white);
        outline.setAlphaF(0.62F);
        painter.setBrush(*dotColor);
        painter.setPen(QPen(outline, 0.6));
        painter.drawEllipse(dot);
    }
    painter.restore();
    return true;
}

QImage HalvaneBrandIcon::statusItemIcon(bool darkAppearance, std::optional<QColor> dotColor, qreal devicePixelRatio)
{
    if (!dotColor) {
        return tintedTemplate(statusItemImage(devicePixelRatio), darkAppearance ? Qt::white : Qt::black);
    }
    const int pixels = qRound(statusItemSize * devicePixelRatio);
    QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter starts, so its coordinates run from 0 to 16 whatever the
    // pixel count; the fill clears the uninitialised pixels.
    icon.setDevicePixelRatio(devicePixelRatio);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    drawStatusItemIcon(painter, QRectF(0, 0, statusItemSize, statusItemSize), darkAppearance, dotColor);
    return icon;
}

void HalvaneBrandIcon::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void HalvaneBrandIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The square image keeps its proportions: in a 100 x 40 widget it becomes 40 x 40, placed at x
    // = 30.
    const QSize size = image().size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, tintedTemplate(image(), m_color));
}

} // namespace quillfen
