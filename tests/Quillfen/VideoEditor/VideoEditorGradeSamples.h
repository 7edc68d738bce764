#pragma once

// A grade with every operation at work and a row of linear-light pixels to grade, shared by the colour
// grade's tests and its benchmark.

#include "Quillfen/VideoEditor/Model/VideoEditorFinishing.h"

#include <cstddef>
#include <vector>

namespace quillfen::testing {

// Contrast, shadows and highlights, vibrance, temperature and tint, the curves (red, blue and the
// master) and the neutral gains, none of them at its neutral value.
inline VideoEditorColor everyGradeOperation()
{
    VideoEditorColor color;
    color.contrast = 1.2;
    color.shadows = 0.3;
    color.highlights = 0.7;
    color.vibrance = 0.4;
    color.temperature = 800;
    color.tint = 20;
    color.curves[0] = {0, 0.2, 0.5, 0.8, 1};
    color.curves[2] = {0.1, 0.2, 0.6, 0.7, 0.9};
    color.curves[3] = {0.05, 0.27, 0.5, 0.73, 0.95};
    color.neutralRed = 1.05;
    color.neutralGreen = 0.97;
    color.neutralBlue = 1.1;
    return color;
}

// `count` interleaved pixels with distinct values in every channel, a few of them outside 0 ... 1.
inline std::vector<float> scatteredPixels(std::size_t count)
{
    std::vector<float> values(count * 3);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 7919) % 1301) / 1000.0f - 0.15f;
    return values;
}

} // namespace quillfen::testing
