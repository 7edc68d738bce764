#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

namespace quillfen {

// The brand symbol: a template image (black shape on transparent, tinted by whoever shows it), its
// 16 x 16 copy for the status item, and the drawing of the status item's coloured variant.
class HalvaneBrandIcon final : public QWidget {
    Q_OBJECT

public:
    // The edge of the status item's image, in device-independent pixels.
    static constexpr int statusItemSize = 16;

    explicit HalvaneBrandIcon(QWidget* parent = nullptr);

    // The brand image, rendered once from the symbol carried in the program; a dotted circle when the
    // symbol cannot be read.
    static const QImage& image();
    // The template copy for the status item: 16 x 16 at `devicePixelRatio`.
    static QImage statusItemImage(qreal devicePixelRatio = 1.0);
    // Draws the status item's symbol into `rect`: white on a dark bar, black on a light one, with a
    // 5 x 5 dot in the lower right corner when `dotColor` is given, outlined at 62 % opacity in the
    // bar's opposite colour. Returns true.
    static bool drawStatusItemIcon(
        QPainter& painter, const QRectF& rect, bool darkAppearance, std::optional<QColor> dotColor);
    // A finished status-item icon for a state: the template image in `templateColor` when no dot is
    // given, otherwise the drawn variant.
    static QImage statusItemIcon(bool darkAppearance, std::optional<QColor> dotColor, qreal devicePixelRatio = 1.0);

    // Whether the symbol could be read (false means the dotted-circle stand-in is used).
    static bool hasBrandSymbol();

    // The colour the view tints the template with.
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The template image (any colour, alpha only) filled with `color`.
QImage tintedTemplate(const QImage& image, const QColor& color);

} // namespace quillfen
