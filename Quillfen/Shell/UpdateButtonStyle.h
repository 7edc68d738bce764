#pragma once

namespace quillfen {

// The relative luminance of an sRGB colour (components 0 to 1).
double relativeLuminance(double red, double green, double blue);
// Above 0.179 the update button's text is black, else white.
bool luminanceTakesBlackText(double luminance);
bool updateButtonUsesBlackText(double red, double green, double blue);

} // namespace quillfen
