#pragma once

#include "Quillfen/Visualizer/AudioVisualizerPreset.h"
#include "Quillfen/Visualizer/AudioVisualizerSignal.h"

#include <QBrush>
#include <QColor>

#include <limits>
#include <vector>

class QPainter;

namespace quillfen {

// The colouring of every fill and stroke of the presets: at a position p (a band position 0...1 or a
// fixed one) and an opacity, grayscale draws `color`, monochrome `themeColor` (each with the opacity
// applied to its own), and colours runs the hue from red at 0 to violet at 1.
struct AudioVisualizerColors {
    QColor color;
    AudioVisualizerColorMode mode = AudioVisualizerColorMode::grayscale;
    QColor themeColor;

    QColor at(double position, double opacity) const;
    // The colours at from, from + step, ... up to and including through.
    std::vector<QColor> gradientColors(double from, double through, double step, double opacity) const;
    // The shading of a line or an area across a surface `width` wide: in colours mode a horizontal
    // gradient of six stops from 0 to 1, so that the hue follows the horizontal position; otherwise
    // the plain colour.
    QBrush lineShading(double opacity, double width) const;
};

// What one frame of a preset draws from: the surface size, the signal (its values are the clamped
// levels for the presets that follow the levels and the stabilised levels for the animated ones), the
// time in seconds since 1 January 2001 UTC (0 for the presets that follow the levels) and the beat
// tracker's count and last beat time (read by the star field only).
struct AudioVisualizerFrame {
    double width = 0;
    double height = 0;
    AudioVisualizerSignal signal;
    double time = 0;
    int beatSequence = 0;
    double lastBeatTime = -std::numeric_limits<double>::infinity();
};

// Draws one frame of `preset` into the painter's device, origin top left, within width x height. The
// painter's pen and brush are left changed; nothing else of its state is.
void drawAudioVisualizerPreset(QPainter& painter, AudioVisualizerPreset preset, const AudioVisualizerFrame& frame,
    const AudioVisualizerColors& colors);

} // namespace quillfen
