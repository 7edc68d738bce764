#pragma once

#include <QString>

namespace quillfen {

// The stand-in glyph of a symbol the visualizer's controls name ("speaker.wave.2.fill", ...).
QString audioVisualizerSymbolGlyph(const QString& name);

} // namespace quillfen
