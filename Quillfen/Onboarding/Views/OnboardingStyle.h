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
// The system's Reduce Motion setting (QUILLFEN_REDUCE_MOTION=1).
bool tourReducesMotion();

} // namespace quillfen
