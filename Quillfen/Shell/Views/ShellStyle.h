#pragma once

#include "Quillfen/Dashboard/HalvaneThemeColor.h"
#include "Quillfen/Foundation/AppFontSize.h"
#include "Quillfen/Shell/BatteryThermalCardText.h"

#include <QColor>
#include <QFrame>
#include <QPalette>

class QWidget;

namespace quillfen {

// The system colours the shell uses.
namespace SystemColor {
inline const QColor red{255, 59, 48};
inline const QColor orange{255, 149, 0};
inline const QColor cyan{50, 173, 230};
} // namespace SystemColor

// A card colour on this palette: primary is the text colour, secondary the text colour at 55 %.
QColor cardColor(CardColor color, const QPalette& palette);
// The theme colour at full opacity.
QColor themeColor(const HalvaneThemeColor& color);
// The text colour at `opacity`.
QColor inkColor(const QPalette& palette, double opacity);
// Colours the text of `widget` (and of a button) with its parent's ink at `opacity`, and remembers the
// opacity, so that `followInk` colours it again from a new palette.
void setInkOpacity(QWidget& widget, double opacity);
// Colours again, from `root`'s palette, every widget in `root` that `setInkOpacity` coloured.
void followInk(QWidget& root);
// The palette of the shell's own panels: the application's, or a dark one where the desktop prefers
// dark, as the dashboard's cards follow it.
QPalette shellPalette(bool dark);

// Scales the fonts of `root` and everything in it by the size's factor, from the application's font;
// widgets given a fixed point size through `setScaledFont` are set again at that size times the factor.
void applyAppFontSize(QWidget& root, AppFontSize size);
// Gives `widget` the application's font at `pointSize` (scaled by its root's factor) and `weight`,
// and remembers both so that a later change of the factor scales it again.
void setScaledFont(QWidget& widget, double pointSize, QFont::Weight weight = QFont::Normal, double letterSpacing = 0);
// The application's font scaled by `factor` times the root's scale (its "appFontScale" property),
// with `weight`.
QFont scaledFont(const QWidget& widget, double pointSize, QFont::Weight weight = QFont::Normal);

// A rounded card: the content padded 14 on every side on a faint filled and outlined rectangle.
class ShellCard final : public QFrame {
    Q_OBJECT

public:
    explicit ShellCard(
        QWidget* parent = nullptr, double radius = 14, double fillOpacity = 0.035, double strokeOpacity = 0.075);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    double m_fillOpacity;
    double m_strokeOpacity;
};

} // namespace quillfen
