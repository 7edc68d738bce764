#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quillfen {

// The look of the tour's and the setup's pieces: white text at an opacity, fonts by point size and
// weight, and the glyph that stands for a symbol name.
QLabel* tourLabel(const QString& text, QWidget* parent, double pointSize, int weight = 400, double opacity = 1.0);
// A rounded box filled white (or `rgb`) at `opacity`.
void setRoundedFill(QWidget* widget, int radius, double opacity, const char* rgb = "255,255,255");
QString symbolGlyph(const char* symbol);
// A see-through scroll area whose vertical bar is the panels' thin white handle on no groove.
QString tourScrollAreaStyle();
// The system's Reduce Motion setting: the desktop's wish for less motion, as it is now (or the
// QUILLFEN_REDUCE_MOTION override).
bool tourReducesMotion();

// How a widget comes in: fading in, and with `dropsIn` also moving down into its place from its own top
// edge, over `milliseconds` along the easing curve `easing` (a QEasingCurve::Type). Nothing moves when the
// widget is not on screen or Reduce Motion is on; hiding the widget ends the animation at its last frame,
// and once ended nothing of it is left. The animation is the widget's child named "entrance".
void animateEntrance(QWidget* widget, int milliseconds, int easing, bool dropsIn = false);

} // namespace quillfen
