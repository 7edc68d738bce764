/*
 * Works out the shell's colours and fonts and makes them repeatable: what a widget was given is
 * stored on it as dynamic properties, so a later change of palette or text size can walk the tree
 * and apply it again. setInkOpacity writes the opacity that followInk reads back, and
 * setScaledFont writes the size, weight and spacing that applyAppFontSize replays. The text factor
 * itself lives on an ancestor as "appFontScale", where scaledFont finds it. ShellCard paints from
 * its current palette and needs no such record.
 */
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
    // Replaces the alpha instead of multiplying it, so the result has exactly this opacity even if
    // the text colour was already translucent.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

namespace {

constexpr const char* inkOpacityProperty = "shellInkOpacity";

void colourText(QWidget& widget, const QColor& color)
{
    // Works on a copy of the widget's palette, so its other roles stay as they are. Labels draw
    // with WindowText and buttons with ButtonText, hence both.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget.setPalette(palette);
}

} // namespace

void setInkOpacity(QWidget& widget, double opacity)
{
    widget.setProperty(inkOpacityProperty, opacity);
    // The ink is read from the parent, so a colour given to the widget earlier does not feed into
    // the new one. A widget without a parent falls back to its own palette.
    const QWidget* parent = widget.parentWidget();
    colourText(widget, inkColor(parent != nullptr ? parent->palette() : widget.palette(), opacity));
}

void followInk(QWidget& root)
{
    // Visits descendants at every depth, but not `root` itself. All of them take the ink of
    // `root`, even below a parent with a palette of its own.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (const QVariant opacity = widget->property(inkOpacityProperty); opacity.isValid()) {
            colourText(*widget, inkColor(root.palette(), opacity.toDouble()));
        }
    }
}

QPalette shellPalette(bool dark)
{
    if (!dark) {
        return QPalette(); // nothing of its own: the application's, and its later changes
    }
    QPalette palette;
    const QColor ground(0x26, 0x27, 0x2b);
    const QColor field(0x1d, 0x1e, 0x21);
    const QColor button(0x37, 0x38, 0x3d);
    const QColor ink(0xf2, 0xf2, 0xf4);
    const QColor faint(0x8e, 0x8f, 0x94);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled differs from the other two groups just in its text roles, which turn from ink
        // to faint.
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, ground);
        palette.setColor(group, QPalette::WindowText, disabled ? faint : ink);
        palette.setColor(group, QPalette::Base, field);
        palette.setColor(group, QPalette::AlternateBase, ground);
        palette.setColor(group, QPalette::Text, disabled ? faint : ink);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, disabled ? faint : ink);
        palette.setColor(group, QPalette::PlaceholderText, faint);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, field);
        palette.setColor(group, QPalette::ToolTipText, ink);
        palette.setColor(group, QPalette::Light, button.lighter(130));
        palette.setColor(group, QPalette::Midlight, button.lighter(115));
        palette.setColor(group, QPalette::Mid, button.darker(120));
        palette.setColor(group, QPalette::Dark, field.darker(130));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, QColor(0x3d, 0x7e, 0xd6));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    }
    return palette;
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
    // Must be stored before the loop below, because setScaledFont reaches scaledFont, which looks
    // this property up.
    root.setProperty("appFontScale", scale(size));
    // Starts from the application's font, not from the root's current one, so repeated calls do
    // not compound: a factor of 1.2 applied twice stays 1.2 and does not become 1.44.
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
    // The unscaled size is what is kept. Storing the scaled one would multiply the factor in again
    // at each later change.
    widget.setProperty("shellPointSize", pointSize);
    widget.setProperty("shellFontWeight", static_cast<int>(weight));
    widget.setProperty("shellLetterSpacing", letterSpacing);
    QFont font = scaledFont(widget, pointSize, weight);
    // Zero leaves the spacing of the application's font alone.
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    widget.setFont(font);
}

QFont scaledFont(const QWidget& widget, double pointSize, QFont::Weight weight)
{
    double factor = defaultAppFontScale;
    // The search starts at the widget itself and the nearest factor wins. A widget not yet placed
    // under a scaled root gets the default factor until applyAppFontSize runs over it.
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
    // The outline is 0.5 wide and centred on the path, so it reaches 0.25 to either side; the
    // inset of 0.25 keeps it whole inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    painter.fillPath(path, inkColor(palette(), m_fillOpacity));
    if (m_strokeOpacity > 0) {
        painter.setPen(QPen(inkColor(palette(), m_strokeOpacity), 0.5));
        painter.drawPath(path);
    }
}

} // namespace quillfen
