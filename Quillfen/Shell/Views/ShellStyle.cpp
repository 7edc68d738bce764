#include "Quillfen/Shell/Views/ShellStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWidget>

namespace quillfen {

QColor inkColor(const QPalette& palette, double opacity)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor cardColor(CardColor color, const QPalette& palette)
{
    switch (color) {
    case CardColor::primary:
        return palette.color(QPalette::WindowText);
    case CardColor::secondary:
        return inkColor(palette, 0.55);
    case CardColor::orange:
        return SystemColor::orange;
    case CardColor::red:
        return SystemColor::red;
    }
    return palette.color(QPalette::WindowText);
}

QColor themeColor(const HalvaneThemeColor& color)
{
    return QColor::fromRgbF(
        static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue), 1.0F);
}

void applyAppFontSize(QWidget& root, AppFontSize size)
{
    root.setProperty("appFontScale", scale(size));
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale(size));
    root.setFont(font);
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        const QVariant pointSize = widget->property("shellPointSize");
        if (pointSize.isValid()) {
            setScaledFont(*widget, pointSize.toDouble(),
                static_cast<QFont::Weight>(widget->property("shellFontWeight").toInt()),
                widget->property("shellLetterSpacing").toDouble());
        }
    }
}

void setScaledFont(QWidget& widget, double pointSize, QFont::Weight weight, double letterSpacing)
{
    widget.setProperty("shellPointSize", pointSize);
    widget.setProperty("shellFontWeight", static_cast<int>(weight));
    widget.setProperty("shellLetterSpacing", letterSpacing);
    QFont font = scaledFont(widget, pointSize, weight);
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    widget.setFont(font);
}

QFont scaledFont(const QWidget& widget, double pointSize, QFont::Weight weight)
{
    double factor = defaultAppFontScale;
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property("appFontScale");
        if (value.isValid()) {
            factor = value.toDouble();
            break;
        }
    }
    QFont font = QApplication::font();
    font.setPointSizeF(appScaledPointSize(pointSize, factor));
    font.setWeight(weight);
    return font;
}

ShellCard::ShellCard(QWidget* parent, double radius, double fillOpacity, double strokeOpacity)
    : QFrame(parent)
    , m_radius(radius)
    , m_fillOpacity(fillOpacity)
    , m_strokeOpacity(strokeOpacity)
{
}

void ShellCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    painter.fillPath(path, inkColor(palette(), m_fillOpacity));
    if (m_strokeOpacity > 0) {
        painter.setPen(QPen(inkColor(palette(), m_strokeOpacity), 0.5));
        painter.drawPath(path);
    }
}

} // namespace quillfen
